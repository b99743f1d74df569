#include "file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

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

// Writes all bytes and flushes them to the disk; false on any failure.
bool WriteAllAndSync(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  // A file that is not on the disk yet must not replace one that is.
  return ::fsync(fd) == 0;
}

std::string RandomSuffix() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kChars[pick(generator)];
  return suffix;
}

}  // namespace

void SetFileFaultHook(FileFaultHook hook) { Hook() = std::move(hook); }

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool CanOpenForReading(const std::string& path) {
  if (Injected(FileOp::kRead, path)) return false;
  const int fd = OpenRegularFileForReading(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int OpenRegularFileForReading(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::FILE* FopenRegularForReading(const std::string& path) {
  const int fd = OpenRegularFileForReading(path);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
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
  std::FILE* f = FopenRegularForReading(path);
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
  bool ok = !Injected(FileOp::kWrite, path) && WriteAllAndSync(fd, bytes);
  if (::close(fd) != 0) ok = false;
  return ok ? WriteResult::kOk : WriteResult::kWriteFailed;
}

std::string TemporaryPrefixFor(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + name + ".";
}

WriteResult WriteTemporaryBeside(const std::string& target, std::string_view bytes, std::string* tempPath) {
  const std::string prefix = TemporaryPrefixFor(target);
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    *tempPath = prefix + RandomSuffix();
    if (Injected(FileOp::kCreate, *tempPath)) return WriteResult::kCreateFailed;
    // O_EXCL: a name that exists already (a file, a link, a FIFO) is never opened.
    fd = ::open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return WriteResult::kCreateFailed;
  }
  if (fd < 0) return WriteResult::kCreateFailed;
  // The replacement keeps the permissions the learner gave the file it replaces.
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
  bool ok = !Injected(FileOp::kWrite, *tempPath) && WriteAllAndSync(fd, bytes);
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
