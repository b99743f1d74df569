#include "platform/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kivrel {

int CreateTemporaryBeside(const std::string& path, const std::string& tag, std::string* tempPath) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string pattern = folder + "." + name + "." + tag + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::fchmod(fd, 0644);  // an ordinary file of the learner's, not a private one
  *tempPath = buffer.data();
  return fd;
}

bool WriteThroughTemporary(const std::string& path, std::string_view bytes) {
  std::string temp;
  const int fd = CreateTemporaryBeside(path, "tmp", &temp);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool PlaceWithoutReplacing(const std::string& temp, const std::string& path) {
  bool placed = ::link(temp.c_str(), path.c_str()) == 0;
  if (!placed && errno != EEXIST) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
      errno = EEXIST;
    } else {
      placed = std::rename(temp.c_str(), path.c_str()) == 0;
    }
  }
  if (!placed) return false;
  ::unlink(temp.c_str());  // gone already after a rename
  return true;
}

}  // namespace kivrel
