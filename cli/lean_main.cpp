// kivrel-cli as it is started from the path. analyze without a picture runs
// here, on the analysis library alone, so that a batch of analyses does not
// load the drawing, sound, download and speech libraries (some eighty shared
// objects) at every start: their loading took longer than the analysis of a
// block. Every other command, analyze --png, --help and --version are handed
// over with their arguments unchanged to kivrel-cli-tools, the same commands
// linked with those libraries (main.cpp).
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "platform/command_line.h"
#include "platform/interrupt.h"

namespace {

// Beside this program (the build tree), else where the package installs it.
std::string ToolsProgram() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    const std::string path(self, size_t(length));
    const std::string beside = path.substr(0, path.rfind('/') + 1) + "kivrel-cli-tools";
    if (access(beside.c_str(), X_OK) == 0) return beside;
  }
  return KIVREL_CLI_TOOLS_INSTALLED;
}

int HandOver(char** argv) {
  const std::string tools = ToolsProgram();
  execv(tools.c_str(), argv);
  std::fprintf(stderr, "kivrel-cli: cannot run %s (%s)\n", tools.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && !std::strcmp(argv[1], "analyze")) {
    kivrel::InstallInterruptHandling();
    const int status = RunAnalyze(argc - 1, argv + 1, nullptr);
    if (status != kAnalyzeNeedsRenderer) return kivrel::FinishStandardOutput("kivrel-cli", status);
    std::fflush(stdout);
  }
  return HandOver(argv);
}
