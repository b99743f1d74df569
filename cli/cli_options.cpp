/*
 * Lets a command treat "-" and an ordinary path alike. Output goes straight to standard output, or
 * through a file writer whose Commit in Close finishes the job. Code that needs a real path gets a
 * file in a private folder instead: standard input is copied there at construction, a finished
 * output is copied out by Deliver, and the destructor removes file and folder. Deliver must
 * therefore run while the object lives, and no path may be used after it is gone.
 */
#include "cli_options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_util.h"

namespace kivrel_cli {

namespace {

// A private folder of ours under $TMPDIR (or /tmp); empty with errno set.
std::string MakePrivateFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // Only an absolute TMPDIR counts; a relative or empty one falls back to /tmp. mkdtemp fills in
  // the XXXXXX inside `pattern` itself.
  std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/kivrel-cli.XXXXXX";
  if (!::mkdtemp(pattern.data())) return "";
  return pattern;
}

// The file goes first, since rmdir removes only an empty folder.
void RemoveFolder(const std::string& folder, const std::string& file) {
  if (!file.empty()) ::unlink(file.c_str());
  if (!folder.empty()) ::rmdir(folder.c_str());
}

bool CopyStream(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    // write may take fewer bytes than asked: after 4096 of 65536 the next round sends the
    // remaining 61440 from buffer + 4096.
    for (ssize_t done = 0; done < got;) {
      const ssize_t n = ::write(to, buffer + done, size_t(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      done += n;
    }
  }
}

}  // namespace

bool OutputFile::Open(const std::string& path, kivrel::Placement placement) {
  m_toStdout = IsStdout(path);
  return m_toStdout || m_file.Open(path, "tmp", placement);
}

bool OutputFile::Close() {
  if (m_toStdout) {
    // ferror also reports a failure from an earlier write, when errno may no longer say why; EIO
    // then stands in, so false always comes with a reason.
    errno = 0;
    const bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!ok && !errno) errno = EIO;
    return ok;
  }
  return m_file.Commit();
}

bool WriteOutput(const std::string& path, const std::string& bytes, std::string* reason,
                 kivrel::Placement placement) {
  if (!IsStdout(path)) return kivrel::WriteFileAtomically(path, bytes, placement, reason);
  errno = 0;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
  if (!ok) *reason = std::strerror(errno ? errno : EIO);
  return ok;
}

OutputPath::OutputPath(const std::string& path) {
  if (!IsStdout(path)) {
    m_path = path;
    return;
  }
  m_folder = MakePrivateFolder();
  if (!m_folder.empty()) m_path = m_folder + "/out.wav";
}

OutputPath::~OutputPath() { RemoveFolder(m_folder, m_folder.empty() ? "" : m_path); }

bool OutputPath::Deliver(std::string* reason) {
  if (m_folder.empty()) return true;
  const int fd = kivrel::OpenRegularFileForReading(m_path);
  // The copy bypasses stdio, so text still buffered in stdout has to leave first to keep its
  // place.
  std::fflush(stdout);
  const bool ok = fd >= 0 && CopyStream(fd, STDOUT_FILENO);
  if (!ok) *reason = std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return ok;
}

InputPath::InputPath(const std::string& path, const std::string& suffix) {
  if (path != "-") {
    m_path = path;
    return;
  }
  m_folder = MakePrivateFolder();
  if (m_folder.empty()) {
    m_error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return;
  }
  const std::string copy = m_folder + "/in" + suffix;
  const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || !CopyStream(STDIN_FILENO, fd)) {
    // The message is built before close and unlink, which may change errno. m_path stays empty
    // here, so the destructor removes just the folder.
    m_error = std::string("cannot copy standard input: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    ::unlink(copy.c_str());
    return;
  }
  ::close(fd);
  m_path = copy;
}

InputPath::~InputPath() { RemoveFolder(m_folder, m_folder.empty() ? "" : m_path); }

void FileError(const std::string& file, const std::string& what, const std::string& reason) {
  std::fprintf(stderr, "kivrel-cli: %s: %s%s%s%s\n", file.c_str(), what.c_str(), reason.empty() ? "" : " (",
               reason.c_str(), reason.empty() ? "" : ")");
}

}  // namespace kivrel_cli
