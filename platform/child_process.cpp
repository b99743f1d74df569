/*
 * Starts programs with posix_spawn and turns what waitpid reports into one status number. Spawn is
 * the shared way in: it checks the arguments, gives the child default signals and yields a pid, or
 * 0 with a reason. ChildProcess keeps that pid for a child running alongside; m_running stays true
 * until Poll or Wait has reaped it, and that flag is what lets Kill use the number. RunChildToEnd
 * instead drains both output pipes and then reaps, in one blocking call.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace kivrel {

const char* KillResultText(KillResult result) {
  switch (result) {
    case KillResult::kOk: return "";
    case KillResult::kBadSignal: return "signal not supported";
    case KillResult::kAccessDenied: return "permission denied";
    case KillResult::kNoProcess: return "no such process";
    case KillResult::kError: break;
  }
  return "unspecified error";
}

// Exit code 3 gives 3; a child ended by SIGKILL (9) gives 128 + 9 = 137. A program that itself
// exits with 137 looks the same. The 255 covers a wait status that is neither kind of ending.
int ExitStatusFromWait(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 255;
}

namespace {

// Spawn settings shared by every child: default signal handling and an empty
// signal mask, whatever the parent (a GUI toolkit, a test runner) changed.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&m_attr);
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
      sigaddset(&defaults, sig);
    sigemptyset(&empty);
    // A signal that the parent ignores stays ignored across exec, so without this reset a parent
    // ignoring SIGPIPE would hand that on to the child.
    posix_spawnattr_setsigdefault(&m_attr, &defaults);
    posix_spawnattr_setsigmask(&m_attr, &empty);
    posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&m_attr); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* Get() const { return &m_attr; }

 private:
  posix_spawnattr_t m_attr;
};

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&m_actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* Get() { return &m_actions; }

 private:
  posix_spawn_file_actions_t m_actions;
};

// The pointers borrow the strings' own memory, so argv must stay alive and unchanged until the
// spawn returns. The closing null marks the end of the list for exec.
std::vector<char*> ArgumentPointers(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Starts argv with the given file actions; the pid, or 0 with errno-like
// reason in `error`.
pid_t Spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program given";
    return 0;
  }
  for (const std::string& arg : argv) {
    if (arg.find('\0') != std::string::npos) {
      if (error) *error = "an argument holds a NUL byte";
      return 0;
    }
  }
  SpawnAttributes attributes;
  std::vector<char*> pointers = ArgumentPointers(argv);
  pid_t pid = 0;
  // posix_spawn returns the error number itself and need not set errno, so the reason is taken
  // from rc.
  const int rc = posix_spawn(&pid, argv[0].c_str(), actions, attributes.Get(), pointers.data(), environ);
  if (rc != 0) {
    if (error) *error = argv[0] + ": " + std::strerror(rc);
    return 0;
  }
  return pid;
}

// Moves each finished line out of `pending` and keeps the unfinished rest for the next chunk.
// "a\n\nb" gives "a" and "", and leaves "b"; a later "c\n" completes it as "bc". With `final`, a
// last line without a newline is handed over too, while text that ended in a newline adds no empty
// line.
void SplitLinesInto(std::string& pending, std::vector<std::string>& lines, bool final) {
  size_t begin = 0;
  for (size_t nl; (nl = pending.find('\n', begin)) != std::string::npos; begin = nl + 1)
    lines.push_back(pending.substr(begin, nl - begin));
  pending.erase(0, begin);
  if (final && !pending.empty()) {
    lines.push_back(pending);
    pending.clear();
  }
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (m_running) {
    // The kill comes first, as Wait alone would block for as long as the child cared to run.
    Kill();
    Wait();
  }
}

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string* error, bool quietInput) {
  if (m_running) {
    if (error) *error = "a child is already running";
    return false;
  }
  FileActions actions;
  if (quietInput) posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
  const pid_t pid = Spawn(argv, actions.Get(), error);
  if (pid == 0) return false;
  // The fields change only once the spawn has succeeded, so after a failed start Poll and Wait
  // still report the earlier child, if there was one.
  m_pid = pid;
  m_started = true;
  m_running = true;
  m_status = 0;
  return true;
}

bool ChildProcess::Poll(int* status) {
  if (!m_started) return false;
  if (m_running) {
    int raw = 0;
    pid_t got;
    do {
      got = ::waitpid(m_pid, &raw, WNOHANG);
    } while (got < 0 && errno == EINTR);
    // With WNOHANG, 0 means the child is still running; `status` is left untouched.
    if (got == 0) return false;
    // Someone else reaped it (an unexpected SIGCHLD handler): all we know is
    // that it is gone, and not that it succeeded.
    m_status = got == m_pid ? ExitStatusFromWait(raw) : 255;
    m_running = false;
  }
  if (status) *status = m_status;
  return true;
}

// Returns -1 before any start. A child can be reaped only once, so the result is stored and later
// calls return it without waiting again.
int ChildProcess::Wait() {
  if (!m_started) return -1;
  if (m_running) {
    int raw = 0;
    pid_t got;
    do {
      got = ::waitpid(m_pid, &raw, 0);
    } while (got < 0 && errno == EINTR);
    m_status = got == m_pid ? ExitStatusFromWait(raw) : 255;
    m_running = false;
  }
  return m_status;
}

KillResult ChildProcess::Kill() {
  if (!m_running) return KillResult::kNoProcess;
  if (::kill(m_pid, SIGKILL) == 0) return KillResult::kOk;
  switch (errno) {
    case EINVAL: return KillResult::kBadSignal;
    case EPERM: return KillResult::kAccessDenied;
    case ESRCH: return KillResult::kNoProcess;
    default: return KillResult::kError;
  }
}

// "-a.wav" becomes "./-a.wav", which names the same file; an empty path or one starting otherwise
// is returned as it is.
std::string PathArgument(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

ChildRun RunChildToEnd(const std::vector<std::string>& argv) {
  ChildRun run;
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps the pipe ends themselves out of the child; the copies that dup2 makes on 1
  // and 2 do not carry the flag and so survive the exec.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    run.startError = std::strerror(errno);
    return run;
  }
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    run.startError = std::strerror(errno);
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return run;
  }
  pid_t pid;
  {
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.Get(), outPipe[1], 1);
    posix_spawn_file_actions_adddup2(actions.Get(), errPipe[1], 2);
    pid = Spawn(argv, actions.Get(), &run.startError);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // Our write ends are closed by now, whether or not the start succeeded: while one stayed open
  // here, read would never report the end of the stream.
  if (pid == 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return run;
  }
  run.started = true;

  // Both streams are drained together: a child that fills one pipe while we
  // wait on the other would otherwise never end.
  std::string pendingOut, pendingErr;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A finished stream has fd -1, which poll skips. POLLHUP counts as readable because it can
      // arrive alone, and the read that returns 0 is what closes the stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      std::string& pending = i == 0 ? pendingOut : pendingErr;
      pending.append(buffer, size_t(n));
      SplitLinesInto(pending, i == 0 ? run.output : run.errors, false);
    }
  }
  // Only a failed poll leaves something to close here.
  for (pollfd& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  SplitLinesInto(pendingOut, run.output, true);
  SplitLinesInto(pendingErr, run.errors, true);

  // Reaping waits until the pipes are drained, as a child blocked on a full pipe could not exit.
  int raw = 0;
  pid_t got;
  do {
    got = ::waitpid(pid, &raw, 0);
  } while (got < 0 && errno == EINTR);
  run.status = got == pid ? ExitStatusFromWait(raw) : 255;
  return run;
}

}  // namespace kivrel
