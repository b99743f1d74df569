// A web server on 127.0.0.1 for the download tests, started by the test
// itself on a free port and stopped by its process id, and a scratch folder
// for the files a test makes.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/child_process.h"
#include "platform/program_search.h"

namespace kivrel_test {

// A fresh folder under TMPDIR, removed with everything in it (one level).
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& tag = "net") {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivrel-" + tag + "-XXXXXX";
    // mkdtemp fills in the X's inside pattern itself. On failure the path is empty, and RemoveTree
    // then returns without touching anything.
    m_path = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchFolder() { RemoveTree(m_path); }
  // A second owner would remove the folder while the first still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string Path(const std::string& name) const { return m_path + "/" + name; }
  const std::string& Root() const { return m_path; }

 private:
  // Works from the inside out, since rmdir only takes an empty folder. Subfolders are handled by
  // the same function, however deep they go.
  static void RemoveTree(const std::string& path) {
    if (path.empty()) return;
    if (DIR* dir = ::opendir(path.c_str())) {
      while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string child = path + "/" + name;
        struct stat st;
        // lstat looks at the link itself, so a symbolic link to a folder is removed as a link and
        // its target is not entered.
        if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
          RemoveTree(child);
        else
          std::remove(child.c_str());
      }
      ::closedir(dir);
    }
    ::rmdir(path.c_str());
  }
  std::string m_path;
};

// A file that cannot be opened gives an empty string, just like an empty file. LoopbackServer
// relies on this while the port file does not exist yet.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The flush pushes buffered bytes out before the result is taken, so a failed write is reported.
  return bool(out.flush());
}

inline bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

inline long FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

class LoopbackServer {
 public:
  // Returns once the port is known, the server has ended or 200 waits of 50 ms, about 10 s, have
  // passed. On failure m_port stays 0, which Running() reports.
  explicit LoopbackServer(const std::string& root) : m_portFile(root + "/.port") {
    const std::string python = kivrel::ProgramSearch{}.Find("python3");
    const std::string script = std::string(KIVREL_FIXTURES) + "/../support/loopback_http_server.py";
    if (python.empty() || !m_process.Start({python, "-u", script, root, m_portFile}, &m_error, true)) return;
    for (int i = 0; i < 200 && m_port == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const std::string text = ReadFileBytes(m_portFile);
      if (!text.empty()) m_port = std::atoi(text.c_str());
      int status;
      if (m_process.Poll(&status)) break;
    }
    // The port file lies in the folder handed to the server, so it is removed once it has been
    // read.
    std::remove(m_portFile.c_str());
  }
  // SIGKILL by its process id, then reaped.
  ~LoopbackServer() = default;

  bool Running() const { return m_port != 0; }
  int Port() const { return m_port; }
  std::string Url(const std::string& path) const {
    // The slash is added here, so path is given without one in front.
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path;
  }

 private:
  std::string m_portFile;
  kivrel::ChildProcess m_process;
  std::string m_error;
  int m_port = 0;
};

}  // namespace kivrel_test
