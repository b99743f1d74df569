/*
 * Replaces or creates files by filling a hidden temporary in the target's own folder, flushing it
 * to the disk and only then giving it the real name. WriteFileAtomically does this in one call for
 * bytes in memory, while AtomicFileWriter spreads it over Open, writes to its stream, and Commit
 * or Abort. Both rely on CreateTemporaryBeside, which registers the temporary for removal on an
 * interrupt, and on PlaceTemporary, which ends that registration once the file is in place. The
 * process number in the name later lets RemoveStaleTemporaries recognise what a dead process left
 * behind.
 */
#include "platform/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "platform/file_util.h"
#include "platform/interrupt.h"

namespace kivrel {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For syncing a rename: "." when the path has no folder.
std::string FolderToSync(const std::string& path) {
  const std::string folder = FolderOf(path);
  if (folder.empty()) return ".";
  // The trailing slash goes except for the root: "/a/b" gives "/a", but "/b" gives "/".
  return folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
}

// A rename survives a power loss only once the folder holding the name is flushed too. A folder
// that cannot be opened is passed over, because the file is already in place.
void SyncFolderOf(const std::string& path) {
  const int dir = ::open(FolderToSync(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);  // a failure here does not undo the rename
  ::close(dir);
}

std::string RandomSuffix() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  // Both ends of the range count and sizeof includes the closing null: 63 - 2 = 61 is the index of
  // the last character, '9'.
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kChars[pick(generator)];
  return suffix;
}

bool WriteAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    // One write may take only part of the bytes, so the loop goes on from `done`; a call
    // interrupted by a signal is repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

bool AllDigits(std::string_view text) {
  // Ten digits fit a 64-bit long, so std::stol does not throw on text that passed here.
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Empty text passes, so callers check the length themselves.
bool AllAlnum(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

bool AllLower(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < 'a' || c > 'z') return false;
  return true;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Files whose older temporaries had only six random characters after the
// name (".talk.wmo.Ab12Cd"): only these, so that no hidden file of the
// learner's that merely looks alike is ever taken for one.
bool IsKivrelFileName(std::string_view name) {
  for (const char* suffix : {".wmo", ".wmo~", ".txt", ".trn", ".wav", ".mp3", ".csv", ".png"})
    if (EndsWith(name, suffix)) return true;
  return false;
}

// Signal 0 only asks whether the process exists. EPERM means it does, under another user, so only
// ESRCH counts as gone.
bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string WriteTargetOf(const std::string& path) {
  std::string current = path;
  // As the system does: a chain longer than this is a loop, and the write
  // then fails on the link itself.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    // Some links report size 0, hence the 4096. The extra byte reveals a link that grew after
    // lstat: a filled buffer may be cut short, and the link itself is then returned.
    std::string target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length <= 0 || size_t(length) >= target.size()) return current;
    target.resize(size_t(length));
    // A relative target counts from the link's folder: "a/b" pointing to "c" becomes "a/c".
    current = target[0] == '/' ? target : FolderOf(current) + target;
  }
  return current;
}

int CreateTemporaryBeside(const std::string& path, const std::string& tag, std::string* tempPath) {
  const std::string target = WriteTargetOf(path);
  // For "d/talk.wmo", tag "tmp" and process 42 this gives "d/.talk.wmo.tmp-42-" before the random
  // part. Staying in the target's folder matters, since link and rename do not cross file systems.
  const std::string prefix =
      FolderOf(target) + "." + NameOf(target) + "." + tag + "-" + std::to_string(long(::getpid())) + "-";
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    *tempPath = prefix + RandomSuffix();
    if (FileFaultInjected(FileOp::kCreate, *tempPath)) {
      errno = EACCES;
      return -1;
    }
    // 0666: the kernel takes the umask (and a folder's default ACL) off, as
    // for any new file. O_EXCL: an existing name (file, link, FIFO) is never opened.
    fd = ::open(tempPath->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a name already taken is worth another random suffix; any other error would come back
    // each time.
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  // Registered only after O_EXCL has succeeded, so a file that someone else made under that name
  // is not put up for removal.
  RegisterCleanupFile(*tempPath);
  // A replacement keeps what the learner chose for the file it replaces.
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    ::fchmod(fd, st.st_mode & 07777);
    // Possible for a group the learner belongs to; the owner stays ours.
    if (::fchown(fd, uid_t(-1), st.st_gid) != 0) {
    }
  }
  return fd;
}

bool PlaceTemporary(const std::string& temp, const std::string& path, Placement placement) {
  const std::string target = WriteTargetOf(path);
  if (FileFaultInjected(FileOp::kReplace, path)) {
    errno = EIO;
    return false;
  }
  if (placement == Placement::kReplace) {
    if (std::rename(temp.c_str(), target.c_str()) != 0) return false;
    // Forgotten only after the rename: the other way round, an interrupt between the two would
    // leave the temporary behind.
    ForgetCleanupFile(temp);
    SyncFolderOf(target);
    return true;
  }
  // Unlike rename, link fails when the name exists, so kKeepExisting leaves that file alone and
  // reports EEXIST. Other failures, such as a file system without hard links, fall back to rename
  // if lstat finds nothing there.
  bool placed = ::link(temp.c_str(), target.c_str()) == 0;
  if (!placed && errno != EEXIST) {
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0) {
      errno = EEXIST;
    } else {
      placed = std::rename(temp.c_str(), target.c_str()) == 0;
    }
  }
  if (!placed) return false;
  ::unlink(temp.c_str());  // gone already after a rename
  ForgetCleanupFile(temp);
  SyncFolderOf(target);
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, Placement placement, std::string* reason) {
  std::string temp;
  const int fd = CreateTemporaryBeside(path, "tmp", &temp);
  if (fd < 0) {
    if (reason) *reason = std::string("cannot create a file beside it: ") + std::strerror(errno);
    return false;
  }
  const char* step = "cannot write it";
  bool ok = !FileFaultInjected(FileOp::kWrite, temp) && WriteAll(fd, bytes);
  // An injected fault sets no errno, and the message below needs a reason.
  if (!ok && errno == 0) errno = EIO;
  // A file that is not on the disk yet must not replace one that is.
  ok = ok && ::fsync(fd) == 0;
  // Saved now because close may overwrite errno. A failing close counts as the reason only when
  // nothing failed earlier.
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok) {
    step = placement == Placement::kKeepExisting ? "cannot put it in place" : "cannot replace it";
    ok = PlaceTemporary(temp, path, placement);
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    ForgetCleanupFile(temp);
    if (reason) *reason = std::string(step) + ": " + std::strerror(saved);
    errno = saved;
  }
  return ok;
}

// Abort first drops an unfinished earlier file, so one writer can serve several files in turn.
bool AtomicFileWriter::Open(const std::string& path, const std::string& tag, Placement placement) {
  Abort();
  const int fd = CreateTemporaryBeside(path, tag, &m_temp);
  if (fd < 0) return false;
  m_stream = ::fdopen(fd, "wb");
  // Without a stream nothing else owns the descriptor, so it is closed here by hand.
  if (!m_stream) {
    const int saved = errno;
    ::close(fd);
    ::unlink(m_temp.c_str());
    ForgetCleanupFile(m_temp);
    errno = saved;
    return false;
  }
  m_path = path;
  m_placement = placement;
  return true;
}

bool AtomicFileWriter::Commit() {
  if (!m_stream) {
    errno = EBADF;
    return false;
  }
  // fflush comes before fsync, which covers only what has left the stream's buffer. ferror catches
  // a write that failed earlier and went unnoticed by the caller.
  bool ok = !FileFaultInjected(FileOp::kWrite, m_temp) && std::fflush(m_stream) == 0 && !std::ferror(m_stream);
  int saved = ok ? 0 : (errno ? errno : EIO);
  if (ok && ::fsync(::fileno(m_stream)) != 0) {
    ok = false;
    saved = errno;
  }
  // Runs after a failure too, since the stream must be released either way, and before placing,
  // since closing can still report a write error.
  if (std::fclose(m_stream) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  m_stream = nullptr;
  if (ok && !PlaceTemporary(m_temp, m_path, m_placement)) {
    ok = false;
    saved = errno;
  }
  // After a failed commit the temporary goes, and the writer is empty again whatever the result.
  if (!ok) ::unlink(m_temp.c_str());
  ForgetCleanupFile(m_temp);
  m_temp.clear();
  errno = saved;
  return ok;
}

// Does nothing after a Commit that had a stream, or after an earlier Abort, as both clear the
// stream and the name.
void AtomicFileWriter::Abort() {
  if (m_stream) {
    std::fclose(m_stream);
    m_stream = nullptr;
  }
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    ForgetCleanupFile(m_temp);
    m_temp.clear();
  }
}

bool IsOurTemporaryName(const std::string& name, pid_t* pid) {
  *pid = 0;
  if (name.size() < 3 || name[0] != '.') return false;
  const size_t lastDot = name.rfind('.');
  if (lastDot == 0 || lastDot + 1 >= name.size()) return false;
  // The download form is tried first: "part-123456" would otherwise pass as a tag with six random
  // characters and lose its process number.
  const std::string_view tail = std::string_view(name).substr(lastDot + 1);
  // ".NAME.part-PID": a download.
  if (tail.substr(0, 5) == "part-" && AllDigits(tail.substr(5))) {
    *pid = pid_t(std::stol(std::string(tail.substr(5))));
    return true;
  }
  const size_t dash = tail.find('-');
  if (dash == std::string_view::npos) {
    // ".NAME.XXXXXX": a memo file's temporary before the tag was in it.
    return tail.size() == 6 && AllAlnum(tail) && IsKivrelFileName(std::string_view(name).substr(1, lastDot - 1));
  }
  const std::string_view tag = tail.substr(0, dash), rest = tail.substr(dash + 1);
  // A tag given to CreateTemporaryBeside must be lowercase letters only, or its leftovers are not
  // recognised here. In ".talk.wmo.tmp-42-Ab12Cd" the tag is "tmp", the rest "42-Ab12Cd" and *pid
  // becomes 42.
  if (!AllLower(tag)) return false;
  // ".NAME.TAG-XXXXXX": before the process number was in the name.
  if (rest.size() == 6 && AllAlnum(rest)) return true;
  // ".NAME.TAG-PID-XXXXXX".
  const size_t second = rest.find('-');
  if (second == std::string_view::npos || !AllDigits(rest.substr(0, second))) return false;
  const std::string_view random = rest.substr(second + 1);
  if (random.size() != 6 || !AllAlnum(random)) return false;
  *pid = pid_t(std::stol(std::string(rest.substr(0, second))));
  return true;
}

int RemoveStaleTemporaries(const std::string& folder, long safeAge_seconds) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  const time_t now = std::time(nullptr);
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    pid_t pid = 0;
    if (!IsOurTemporaryName(name, &pid)) continue;
    const std::string path = prefix + name;
    struct stat st;
    // Never a link, a FIFO or another user's file.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
    if (pid == ::getpid()) continue;  // being written by this process
    const bool old = now - st.st_mtime > safeAge_seconds;
    const bool orphaned = pid > 0 && ProcessIsGone(pid);
    // Either reason is enough: a dead process's file goes whatever its age, while a name without a
    // process number (pid 0) has to wait until it is older than safeAge_seconds.
    if ((old || orphaned) && ::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

int RemoveStaleTemporariesBeside(const std::string& file) {
  // Links are followed first, because the temporaries lie beside the link's target and not beside
  // the link.
  return RemoveStaleTemporaries(FolderToSync(WriteTargetOf(file)));
}

}  // namespace kivrel
