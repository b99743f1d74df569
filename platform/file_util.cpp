/*
 * Checks, reads, writes and removes files, refusing anything but regular files where it opens one
 * by path. Reads go through OpenRegularFileForReading. A safe write takes two steps:
 * WriteTemporaryBeside puts the bytes on disk under a temporary name, then ReplaceFile moves that
 * file over the target. One process-wide hook can make chosen operations report failure.
 */
#include "file_util.h"

#include "platform/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kivrel {

namespace {

FileFaultHook& Hook() {
  // A local static exists from the first call on, whatever order other static objects are built
  // in.
  static FileFaultHook hook;
  return hook;
}

bool Injected(FileOp op, const std::string& path) {
  const FileFaultHook& hook = Hook();
  return hook && hook(op, path);
}

// Writes all bytes and flushes them to the disk; false on any failure.
bool WriteAllAndSync(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take only part of the bytes, so the loop goes on from where it stopped.
    done += size_t(n);
  }
  // A file that is not on the disk yet must not replace one that is.
  return ::fsync(fd) == 0;
}

}  // namespace

void SetFileFaultHook(FileFaultHook hook) { Hook() = std::move(hook); }

bool FileFaultInjected(FileOp op, const std::string& path) { return Injected(op, path); }

bool PathExists(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
  // existing.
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
  // Checks the open descriptor, so the answer holds for the very file that will be read even if
  // the path changes meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, which could overwrite errno.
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
  // Neither O_CREAT nor O_TRUNC is given, so the probe creates nothing and leaves the contents
  // alone.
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
  // fread returns 0 both at the end and on an error; ferror tells them apart. After a failure
  // `bytes` may hold the part read so far.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// "a/b.txt" gives "a/.b.txt." and "b.txt" gives ".b.txt.": the same folder, with a hidden name.
std::string TemporaryPrefixFor(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + name + ".";
}

// After kWriteFailed the temporary file remains and *tempPath names it, so the caller can remove
// it; after kCreateFailed *tempPath is empty.
WriteResult WriteTemporaryBeside(const std::string& target, std::string_view bytes, std::string* tempPath) {
  const int fd = CreateTemporaryBeside(target, "tmp", tempPath);
  if (fd < 0) {
    tempPath->clear();
    return WriteResult::kCreateFailed;
  }
  bool ok = !Injected(FileOp::kWrite, *tempPath) && WriteAllAndSync(fd, bytes);
  // Closes after a failed write too, and counts an error that shows up only at the close.
  if (::close(fd) != 0) ok = false;
  return ok ? WriteResult::kOk : WriteResult::kWriteFailed;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  return PlaceTemporary(from, to, Placement::kReplace);
}

bool RemoveFile(const std::string& path) {
  if (Injected(FileOp::kRemove, path)) return false;
  return std::remove(path.c_str()) == 0;
}

}  // namespace kivrel
