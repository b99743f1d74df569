// Outside programs run as child processes from an argument vector: no shell
// and no splitting, so a blank, a quote or a semicolon in a path or an
// address stays part of its one argument.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kivrel {

// Results of a kill, in the order of the toolkit's kill results so that the
// window's messages keep their numbers.
enum class KillResult { kOk = 0, kBadSignal = 1, kAccessDenied = 2, kNoProcess = 3, kError = 4 };

// "signal not supported", "permission denied", "no such process",
// "unspecified error"; empty for kOk.
const char* KillResultText(KillResult result);

// How a child ended: its exit code (0 to 255), or 128 + the signal number when
// a signal ended it. Zero only for a clean exit with code 0.
int ExitStatusFromWait(int waitStatus);

// One child that runs beside us. Its standard streams are ours unless the
// caller asks otherwise. A child still running when the object goes away is
// killed and reaped, so no process outlives its owner unnoticed.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (a path; PATH is not searched) with argv as its arguments.
  // `quietInput` gives the child an empty standard input. False, with the
  // reason in `error`, when it could not be started.
  bool Start(const std::vector<std::string>& argv, std::string* error = nullptr, bool quietInput = false);

  // 0 before a start and after the child was reaped.
  pid_t Pid() const { return m_running ? m_pid : 0; }
  bool Started() const { return m_started; }

  // True once the child has ended (then `status` is set); never blocks.
  bool Poll(int* status);
  // Blocks until the child ends.
  int Wait();
  // Sends SIGKILL. A reaped child is never signalled (its number may already
  // belong to another process).
  KillResult Kill();

 private:
  pid_t m_pid = 0;
  bool m_started = false;
  bool m_running = false;
  int m_status = 0;
};

struct ChildRun {
  bool started = false;
  int status = -1;  // as ExitStatusFromWait
  std::vector<std::string> output;  // standard output, one entry per line
  std::vector<std::string> errors;  // standard error, one entry per line
  std::string startError;
};

// A path as a child's argument: one that begins with "-" is written "./-..."
// so that the program cannot take it for an option.
std::string PathArgument(const std::string& path);

// Runs a program to its end with an empty input, collecting both of its
// output streams line by line.
ChildRun RunChildToEnd(const std::vector<std::string>& argv);

}  // namespace kivrel
