// kivrel-cli fetch-mp3: gets the missing WAV of a sound as the window does
// when it is opened (download the MP3 with clipfetch, decode it with lame),
// waiting for both; Ctrl-C cancels like the progress dialog's button.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "commands.h"
#include "fetch_cli_support.h"
#include "download/mp3_chain.h"
#include "platform/file_util.h"
#include "platform/interrupt.h"

using namespace kivrel;
using namespace kivrel_cli;

namespace {

const char kUsage[] =
    "usage: kivrel-cli fetch-mp3 SOUND.wav [--yes] [--verbose]\n"
    "\n"
    "When SOUND.wav is missing, decodes SOUND.mp3 with lame, or first downloads it\n"
    "with clipfetch from the [Mp3]= address in \"SOUND-Mp3Url.txt\", as the window\n"
    "does when the sound is opened. Both questions are answered Yes with --yes, No\n"
    "without it. clipfetch and lame are looked for beside kivrel-cli, then on PATH.\n"
    "Quiet when it works; --verbose prints the log lines on stderr. The programs'\n"
    "progress shows only on a terminal. Exit status 0 when SOUND.wav exists\n"
    "afterwards, 1 (with the file and the reason on stderr) when not, 2 for a usage\n"
    "error.\n";

std::atomic<bool> g_cancel{false};

int UsageError(const std::string& why) {
  std::fprintf(stderr, "kivrel-cli fetch-mp3: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// No dialogs here: the progress is the children's own output.
class HeadlessView : public Mp3ChainView {
 public:
  void ShowMp3Progress(Mp3Stage, const std::string&) override {}
  void HideMp3Progress(Mp3Stage) override {}
  void ReopenAfterDecode() override { reopened = true; }
  bool reopened = false;
};

}  // namespace

int RunFetchMp3Command(int argc, char** argv) {
  std::string sound, basePath;
  bool yes = false, verbose = false;
  const int parsed = ParseSoundAndYes(argc, argv, kUsage, UsageError, &sound, &basePath, &yes, &verbose);
  if (parsed >= 0) return parsed;

  // Ctrl-C cancels like the progress dialog's button; once the chain has
  // removed its partial files, the command dies by the signal.
  CancelOnInterrupt(&g_cancel);

  FixedAnswerPrompter prompter(yes ? PromptAnswer::kYes : PromptAnswer::kNo);
  HeadlessView view;
  Mp3Chain chain(view, prompter, PrintingLogSink(verbose));
  if (chain.PrepareMp3Source(basePath)) return 0;
  RunMp3ChainHeadless(chain, &g_cancel);
  DieIfInterrupted();
  if (view.reopened && CanOpenForReading(basePath + ".wav")) return 0;
  FailureError("fetch-mp3", chain.LastFailure(), sound, "still missing");
  return 1;
}
