// kivrel-cli import-trn: a transcript turned into a memo file with the
// window's import and the window's writer.
#include <cstdio>
#include <string>

#include "analysis/wav_para.h"
#include "commands.h"
#include "memo_cli_support.h"
#include "memos/memo_file.h"
#include "memos/open_kind.h"
#include "memos/transcript_import.h"

using namespace kivrel;
using namespace kivrel_cli;

namespace {

const char kUsage[] =
    "usage: kivrel-cli import-trn SOUND.trn [--out OUT.wmo] [--force]\n"
    "\n"
    "Imports the transcript against the sound SOUND.wav as Kivrel does when a .trn file is opened,\n"
    "with markers for an overview strip of 1000 x 100 pixels, and writes the memos to OUT.wmo\n"
    "(default SOUND.wmo). An existing memo file is replaced only with --force. The import's log\n"
    "lines go to stderr. A transcript that makes no memo is an error and nothing is written; a\n"
    "label past the end of the sound ends the import there: the memos before it are written and\n"
    "the command ends with status 1.\n";

int UsageError(const std::string& why) {
  std::fprintf(stderr, "kivrel-cli import-trn: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int RunImportTrnCommand(int argc, char** argv) {
  std::string transcript, out;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--force") {
      force = true;
    } else if (arg == "--out") {
      if (i + 1 >= argc) return UsageError("--out needs a file");
      out = argv[++i];
      if (!EndsWith(out, ".wmo")) return UsageError("--out writes a .wmo file");
    } else if (arg.rfind("--", 0) == 0) {
      return UsageError("unknown option " + arg);
    } else if (!transcript.empty()) {
      return UsageError("more than one transcript given");
    } else {
      transcript = arg;
    }
  }
  if (transcript.empty()) return UsageError("no transcript given");
  if (!EndsWith(transcript, ".trn")) return UsageError("a transcript is named .trn");

  const std::string base = transcript.substr(0, transcript.size() - 4);
  const std::string sound = base + ".wav";
  CWavPara wave;
  const int loaded = wave.Load(sound.c_str());
  if (loaded != kResultOk) {
    std::fprintf(stderr, "kivrel-cli import-trn: cannot load %s\n", sound.c_str());
    for (const std::string& line : LoadFailureMessages(loaded, wave.m_loadProblem)) std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
  }

  MemoList list;
  const LogSink log = StderrLog();
  const TranscriptImportResult imported = ImportTranscript(sound, wave, {1000, 100}, list, log);
  if (list.Empty()) {
    std::fprintf(stderr, "kivrel-cli import-trn: no memo made from %s; nothing written\n", transcript.c_str());
    return 1;
  }

  if (out.empty()) out = base + ".wmo";
  int kind = kOpenTranscript;
  CommandLinePrompter prompter(force);
  switch (SaveMemoFile(SoundPathForMemoFile(out), &kind, list, prompter, log)) {
    case SaveOutcome::kSaved:
      if (imported.completed) return 0;
      // A label past the end of the sound ended the import; what came before it is kept.
      std::fprintf(stderr, "kivrel-cli import-trn: the import stopped early; the %zu memo%s before it written to %s\n",
                   list.Count(), list.Count() == 1 ? "" : "s", out.c_str());
      return 1;
    case SaveOutcome::kDeclined:
      std::fprintf(stderr, "kivrel-cli import-trn: %s exists; --force replaces it\n", out.c_str());
      return 1;
    default:
      return 1;
  }
}
