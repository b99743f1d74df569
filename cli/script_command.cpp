// kivrel-cli script: the script of a sound, loaded as the window loads it
// after opening the sound, for preparing a season of episodes from a shell.
#include <cstdio>
#include <string>

#include "commands.h"
#include "fetch_cli_support.h"
#include "platform/file_util.h"
#include "scripts/script_loader.h"

using namespace kivrel;
using namespace kivrel_cli;

namespace {

const char kUsage[] =
    "usage: kivrel-cli script SOUND.wav [--yes] [--verbose]\n"
    "\n"
    "Loads the script of SOUND.wav as the window does after opening it: the edited\n"
    "script beside the sound (\"-EditedScript.txt\") when there is one, otherwise the\n"
    "page named in \"-ScriptUrl.txt\" is downloaded, converted to Shift_JIS and cut into\n"
    "\"-EditedScript.txt\". The download question is answered Yes with --yes, No\n"
    "without it. Prints the script lines; --verbose prints the log lines on stderr.\n"
    "Exit status 0 when the sound has a script afterwards, 1 (with the file and the\n"
    "reason on stderr) when not, 2 for a usage error.\n";

int UsageError(const std::string& why) {
  std::fprintf(stderr, "kivrel-cli script: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int RunScriptCommand(int argc, char** argv) {
  std::string sound, basePath;
  bool yes = false, verbose = false;
  // A parsed value of zero or more is the exit status to end with. A negative one means the
  // arguments are complete and the work goes on.
  const int parsed = ParseSoundAndYes(argc, argv, kUsage, UsageError, &sound, &basePath, &yes, &verbose);
  if (parsed >= 0) return parsed;

  FixedAnswerPrompter prompter(yes ? PromptAnswer::kYes : PromptAnswer::kNo);
  ScriptLoader loader(prompter, PrintingLogSink(verbose));
  // LoadScript reports nothing here. Whether it worked is judged further down by the edited script
  // file itself.
  loader.LoadScript(basePath);
  for (const std::string& line : loader.ScriptLines()) {
    std::fputs(line.c_str(), stdout);
    // A line may come with its own newline or without one. The newline is added only when missing,
    // so an empty line still prints as a blank line.
    if (line.empty() || line.back() != '\n') std::fputc('\n', stdout);
  }
  // Flushed before the check, so that the script lines come out ahead of a message on stderr when
  // both go to one place.
  std::fflush(stdout);
  // The test is that the file can be read, not that lines were printed: a readable but empty
  // edited script ends with status 0.
  if (!CanOpenForReading(basePath + kEditedScriptSuffix)) {
    FailureError("script", loader.LastFailure(), basePath + kEditedScriptSuffix, "no script");
    return 1;
  }
  return 0;
}
