// Helpers shared by the memo tests: a scratch folder, whole-file reads and
// writes, CP932 spelled in UTF-8.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/encoding.h"

namespace kivrel_test {

// A fresh folder under TMPDIR, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivrel-memos-XXXXXX";
    m_path = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchDir() {
    if (m_path.empty()) return;
    if (DIR* dir = opendir(m_path.c_str())) {
      while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") {
          const std::string path = m_path + "/" + name;
          chmod(path.c_str(), 0644);
          std::remove(path.c_str());
        }
      }
      closedir(dir);
    }
    rmdir(m_path.c_str());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string Path(const std::string& name) const { return m_path + "/" + name; }
  const std::string& Root() const { return m_path; }

 private:
  std::string m_path;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return bool(out);
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The paths that begin with `prefix` (a folder, "/" and the start of a name), sorted.
inline std::vector<std::string> PathsStartingWith(const std::string& prefix) {
  const size_t slash = prefix.find_last_of('/');
  const std::string folder = prefix.substr(0, slash), start = prefix.substr(slash + 1);
  std::vector<std::string> found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name.compare(0, start.size(), start) == 0) found.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// UTF-8 test text as the CP932 bytes a Windows file holds.
inline std::string Sjis(const std::string& utf8) { return kivrel::Utf8ToCp932(utf8); }

inline std::string Fixture(const std::string& name) { return std::string(KIVREL_FIXTURES) + "/memos/" + name; }

}  // namespace kivrel_test
