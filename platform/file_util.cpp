#include "file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kivrel {

namespace {

FileFaultHook& Hook() {
  static FileFaultHook hook;
  return hook;
}

bool Injected(FileOp op, const std::string& path) {
  const FileFaultHook& hook = Hook();
  return hook && hook(op, path);
}

// Directory part of a path, for syncing a rename ("." when there is none).
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void SetFileFaultHook(FileFaultHook hook) { Hook() = std::move(hook); }

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool CanOpenForReading(const std::string& path) {
  if (Injected(FileOp::kRead, path)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool CanOpenForWriting(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (Injected(FileOp::kWrite, path)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  if (Injected(FileOp::kRead, path)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, got);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

WriteResult WriteFileDurably(const std::string& path, std::string_view bytes) {
  if (Injected(FileOp::kCreate, path)) return WriteResult::kCreateFailed;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return WriteResult::kCreateFailed;
  bool ok = !Injected(FileOp::kWrite, path);
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else {
      done += size_t(n);
    }
  }
  // A file that is not on the disk yet must not replace one that is.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  return ok ? WriteResult::kOk : WriteResult::kWriteFailed;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  if (Injected(FileOp::kReplace, to)) return false;
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  // Make the new name itself durable; a failure here does not undo the rename.
  const int dir = ::open(DirectoryOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool RemoveFile(const std::string& path) {
  if (Injected(FileOp::kRemove, path)) return false;
  return std::remove(path.c_str()) == 0;
}

}  // namespace kivrel
