// A small filesystem of a test's own: a tmpfs of a few kilobytes mounted on a
// fresh folder, which can be filled to the last byte or made read-only. Only
// root may mount; elsewhere the folder is an ordinary one and Mounted() says
// so, and the test injects the same refusal through the file layer instead.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kivrel_test {

class SmallFilesystem {
 public:
  explicit SmallFilesystem(size_t bytes, const std::string& tag = "smallfs") {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivrel-" + tag + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return;
    m_root = pattern;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    m_mounted = ::mount("tmpfs", m_root.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallFilesystem() {
    // Lazily: a sound the window still holds open must not keep the mount.
    if (m_mounted) ::umount2(m_root.c_str(), MNT_DETACH);
    std::error_code ignored;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ignored);
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;

  bool Usable() const { return !m_root.empty(); }
  bool Mounted() const { return m_mounted; }
  const std::string& Root() const { return m_root; }
  std::string Path(const std::string& name) const { return m_root + "/" + name; }

  // Takes every free byte with a filler file; false when the disk never
  // reported itself full.
  bool Fill() {
    if (!m_mounted) return false;
    const int fd = ::open((m_root + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'f');
    bool full = false;
    for (int i = 0; i < 1 << 20 && !full; ++i) {
      if (::write(fd, block.data(), block.size()) < 0) full = errno == ENOSPC;
    }
    // Whatever the last block left over, byte by byte.
    while (full && ::write(fd, block.data(), 1) == 1) {
    }
    ::close(fd);
    return full;
  }
  void Free() { std::remove((m_root + "/.filler").c_str()); }

  bool MakeReadOnly() {
    return m_mounted && ::mount(nullptr, m_root.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  bool MakeWritable() { return m_mounted && ::mount(nullptr, m_root.c_str(), nullptr, MS_REMOUNT, nullptr) == 0; }

 private:
  std::string m_root;
  bool m_mounted = false;
};

}  // namespace kivrel_test
