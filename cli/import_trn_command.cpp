// kivrel-cli import-trn: a transcript turned into a memo file with the
// window's import and the window's writer.
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <string>
#include <vector>

#include "session/episode_session.h"
#include "analysis/wav_para.h"
#include "cli_options.h"
#include "commands.h"
#include "platform/file_util.h"
#include "memo_cli_support.h"
#include "memos/memo_file.h"
#include "memos/open_kind.h"
#include "memos/transcript_import.h"

using namespace kivrel;
using namespace kivrel_cli;

namespace {

// Finds the sound that belongs to a transcript, loads it, imports the transcript into a memo list
// and saves that list. The order matters: the import needs the loaded sound, and the list is
// checked for memos before the writer may replace a file. An import that stops early still has its
// memos saved but returns 1, so status 0 means that the whole transcript was taken in and written.
const char kUsage[] =
    "usage: kivrel-cli import-trn SOUND.trn [--out OUT.wmo] [--force] [--verbose]\n"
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
  bool force = false, verbose = false;
  std::vector<Argument> args;
  std::string error;
  if (!SplitArguments(argc, argv, {{"--force", false}, {"--out", true}, {"--verbose", false}}, &args, &error))
    return UsageError(error);
  for (const Argument& a : args) {
    if (a.name == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a.name == "--force") {
      force = true;
    } else if (a.name == "--verbose") {
      verbose = true;
    } else if (a.name == "--out") {
      out = a.value;
      // Needed because SoundPathForMemoFile cuts off the last four characters without looking at
      // them: "take.wmo" becomes "take.wav".
      if (!EndsWith(out, ".wmo")) return UsageError("--out writes a .wmo file");
    } else if (!transcript.empty()) {
      return UsageError("more than one transcript given");
    } else {
      transcript = a.value;
    }
  }
  if (transcript.empty()) return UsageError("no transcript given");
  if (!EndsWith(transcript, ".trn")) return UsageError("a transcript is named .trn");

  if (!CanOpenForReading(transcript)) {
    FileError(transcript, "cannot read the transcript", std::strerror(errno == EINVAL ? EINVAL : errno));
    return 1;
  }
  // The episode's sound as the window finds it: "B.trn" goes with "B.WAV".
  EpisodeSession session;
  session.Ask(transcript, nullptr);
  const std::string sound = session.SoundPath();
  CWavPara wave;
  const int loaded = wave.Load(sound.c_str());
  if (loaded != kResultOk) {
    std::string what;
    // Joins the message lines with spaces, so that the failure is reported as one line.
    for (const std::string& line : LoadFailureMessages(loaded)) what += (what.empty() ? "" : " ") + line;
    FileError(sound, what, wave.m_loadProblem);
    return 1;
  }

  MemoList list;
  // Holds back ordinary log lines and prints them when it is destroyed. Every return below that
  // does not call Succeeded() first therefore shows them on stderr.
  CommandLog commandLog(verbose);
  const LogSink log = commandLog.For(transcript);
  const TranscriptImportResult imported = ImportTranscript(sound, wave, {1000, 100}, list, log);
  // Must come before the save, or --force could replace a good memo file with an empty one.
  if (list.Empty()) {
    FileError(transcript, "no memo made; nothing written");
    return 1;
  }

  // Without --out the memo file goes beside the episode, under the name the session derives.
  if (out.empty()) out = session.Paths().Side(".wmo");
  int kind = kOpenTranscript;
  // Answers the writer's overwrite question: yes with --force, otherwise no, which comes back as
  // kDeclined.
  CommandLinePrompter prompter(force);
  // The writer takes a sound path and derives the memo file's name from it, so OUT.wmo is passed
  // as OUT.wav.
  switch (SaveMemoFile(SoundPathForMemoFile(out), &kind, list, prompter, log)) {
    case SaveOutcome::kSaved:
      // The file is written by now in either case; completed decides only the status and the
      // message.
      if (imported.completed) {
        commandLog.Succeeded();
        return 0;
      }
      // A label past the end of the sound ended the import; what came before it is kept.
      FileError(transcript, "the import stopped early; the " + std::to_string(list.Count()) +
                                (list.Count() == 1 ? " memo" : " memos") + " before it written to " + out);
      return 1;
    case SaveOutcome::kDeclined:
      FileError(out, "exists; --force replaces it");
      return 1;
    default:
      // Adds no message of its own: errors were logged at once, and the held lines appear when
      // commandLog is destroyed.
      return 1;
  }
}
