// kivrel-cli words: the word times kept beside a sound (SOUND.words.json),
// as a listing or as JSON; --from-trn makes them from the transcript's cues.
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "align/script_aligner.h"
#include "align/sound_input.h"
#include "align/word_alignment.h"
#include "cli_options.h"
#include "commands.h"
#include "memo_cli_support.h"
#include "memos/word_times.h"
#include "platform/file_util.h"

using namespace kivrel;
using namespace kivrel_cli;

namespace {

const char kUsage[] =
    "usage: kivrel-cli words SOUND.wav [--json] [--from-trn [--force]]\n"
    "\n"
    "Prints the word times kept beside the sound in SOUND.words.json (written by\n"
    "'kivrel-cli align', by the window's alignment and by mending in the window): each\n"
    "script line with its time range and the times of its words; lines not found in the\n"
    "sound are listed as not placed, lines a fit left in doubt as uncertain. With --json:\n"
    "{\"lines\": [{\"line\": N, \"text\": ..., \"start\": s, \"end\": s, \"placed\": true|false,\n"
    "\"words\": [{\"word\": ..., \"start\": s, \"end\": s}]}]}, seconds from the start of the\n"
    "sound (null where there is no time). --from-trn first times the words of each label of\n"
    "SOUND.trn within the label's range and keeps them (an existing SOUND.words.json is\n"
    "replaced only with --force).\n";

int UsageError(const std::string& why) {
  std::fprintf(stderr, "kivrel-cli words: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// A time for the JSON output, rounded to whole milliseconds: 1.23456 becomes 1234.56, then 1235,
// then 1.235. Without a placement the number in s is ignored and null is given.
nlohmann::ordered_json Seconds(bool placed, double s) {
  if (!placed) return nullptr;
  return std::round(s * 1000.0) / 1000.0;
}

std::string JsonOf(const WordTimes& times) {
  // Made an array explicitly, so that no lines, or a line without words, gives [] and not null.
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (const TimedLine& line : times.lines) {
    nlohmann::ordered_json words = nlohmann::ordered_json::array();
    for (const TimedWord& w : line.words)
      words.push_back({{"word", w.word}, {"start", Seconds(w.placed, w.start_s)}, {"end", Seconds(w.placed, w.end_s)}});
    // Line numbers are kept from 0 and shown from 1, here and in the listing.
    lines.push_back({{"line", line.line + 1},
                     {"text", line.text},
                     {"start", Seconds(line.placed, line.start_s)},
                     {"end", Seconds(line.placed, line.end_s)},
                     {"placed", line.placed},
                     {"words", std::move(words)}});
  }
  nlohmann::ordered_json out;
  out["lines"] = std::move(lines);
  // Indented by one space, with non-ASCII text left as it is. The replace handler puts a
  // replacement character where a text is not valid UTF-8; the default handler would throw
  // instead.
  return out.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Each script line gives one row of tab-separated columns: number, time range or the reason there
// is none, text. Its words follow on a second row that starts with a tab.
void PrintListing(const WordTimes& times) {
  for (const TimedLine& line : times.lines) {
    if (line.placed)
      std::printf("%d\t%.3f-%.3f%s\t%s\n", line.line + 1, line.start_s, line.end_s,
                  line.uncertain ? " uncertain" : "", line.text.c_str());
    else
      std::printf("%d\t%s\t%s\n", line.line + 1, line.notSpoken ? "not spoken" : "not placed", line.text.c_str());
    std::string words;
    for (const TimedWord& w : line.words) {
      // Only the times pass through the fixed buffer. The word itself is appended to the string,
      // so its length does not matter.
      char buffer[64];
      if (w.placed)
        std::snprintf(buffer, sizeof buffer, " %.3f-%.3f", w.start_s, w.end_s);
      else
        std::snprintf(buffer, sizeof buffer, " -");
      // A placed word followed by one without a time gives a tab, then "hello 0.500-0.812  world
      // -".
      words += (words.empty() ? "\t" : "  ") + w.word + buffer;
    }
    if (!words.empty()) std::printf("%s\n", words.c_str());
  }
}

// The transcript's cues timed word by word, kept in `wordsPath`.
int FromTranscript(const std::string& sound, const std::string& trn, const std::string& wordsPath) {
  // The steps run from the transcript over the model to the sound, and wordsPath is written only
  // in the last one. A failure in an earlier step therefore leaves an existing word times file as
  // it was.
  std::string bytes;
  if (!ReadWholeFile(trn, &bytes)) {
    FileError(trn, "cannot read the transcript");
    return 1;
  }
  const std::vector<Cue> cues = CuesFromTranscript(bytes);
  if (cues.empty()) {
    FileError(trn, "holds no labels");
    return 1;
  }
  ScriptAligner aligner(FindAlignModel());
  if (!aligner.Ready()) {
    // This error belongs to the aligner and not to one of the user's files, so it is printed
    // without a file name.
    std::fprintf(stderr, "kivrel-cli words: %s\n", aligner.Error().c_str());
    return 1;
  }
  const AlignSound input = ReadSoundForAlignment(sound);
  if (!input.ok) {
    FileError(sound, input.error);
    return 1;
  }
  const WordTimes times = WordTimesFromCues(aligner, cues, input.samples);
  if (!WriteWordTimesFile(wordsPath, times)) {
    FileError(wordsPath, "cannot write");
    return 1;
  }
  return 0;
}

}  // namespace

int RunWordsCommand(int argc, char** argv) {
  std::string sound;
  bool json = false, fromTrn = false, force = false;
  std::vector<Argument> args;
  std::string parseError;
  if (!SplitArguments(argc, argv, {{"--json", false}, {"--from-trn", false}, {"--force", false}}, &args, &parseError))
    return UsageError(parseError);
  for (const Argument& arg : args) {
    if (arg.name == "--help" || arg.name == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.name == "--json") {
      json = true;
    } else if (arg.name == "--from-trn") {
      fromTrn = true;
    } else if (arg.name == "--force") {
      force = true;
    } else if (!sound.empty()) {
      return UsageError("more than one sound given");
    } else {
      sound = arg.value;
    }
  }
  if (sound.empty()) return UsageError("no sound given");
  // Both accepted spellings are four characters long, which the cut in the next step relies on:
  // "a/b.wav" becomes "a/b".
  if (!EndsWith(sound, ".wav") && !EndsWith(sound, ".WAV")) return UsageError("the sound is a .wav file");
  const std::string base = sound.substr(0, sound.size() - 4);
  const std::string wordsPath = WordTimesPath(base);
  if (fromTrn) {
    // Checked before the transcript is timed, so a refusal costs no alignment work and replaces
    // nothing.
    if (PathExists(wordsPath) && !force) {
      FileError(wordsPath, "exists; --force replaces it");
      return 1;
    }
    // A nonzero status has already been explained on stderr and is passed on. On success control
    // falls through, and the new file is read back and printed like one that was there before.
    if (const int rc = FromTranscript(sound, base + ".trn", wordsPath)) return rc;
  }
  // Kept apart from the read error below, so that a sound without word times gets advice on how to
  // make them.
  if (!PathExists(wordsPath)) {
    FileError(wordsPath, "no word times yet; 'kivrel-cli align' (or 'words --from-trn') makes them");
    return 1;
  }
  const WordTimesRead read = ReadWordTimesFile(wordsPath);
  if (!read.ok) {
    FileError(wordsPath, "cannot be read", read.error);
    return 1;
  }
  if (json)
    std::fputs(JsonOf(read.times).c_str(), stdout);
  else
    PrintListing(read.times);
  return 0;
}
