/*
 * Finds the folder of the running program by reading the /proc/self/exe link and cutting the path
 * at its last slash.
 */
#include "sound/program_folder.h"

#include <unistd.h>

#include <vector>

namespace kivrel {

std::optional<std::string> ExecutableFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    // readlink cuts a long path without an error, so a completely filled buffer may hold only part
    // of it and is doubled for another try.
    if (size_t(n) < buffer.size()) {
      const std::string path(buffer.data(), size_t(n));
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos) return std::nullopt;
      return slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace kivrel
