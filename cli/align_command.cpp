// kivrel-cli align: the episode's script aligned to its sound, written as a
// transcript that import-trn reads or as word times in JSON.
#include <chrono>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cerrno>
#include <string>

#include "session/episode_paths.h"
#include "align/alignment_output.h"
#include "align/script_words.h"
#include "align/script_aligner.h"
#include "align/sound_input.h"
#include "align/word_alignment.h"
#include "cli_options.h"
#include "commands.h"
#include "platform/interrupt.h"
#include "platform/temp_file.h"
#include "memo_cli_support.h"
#include "platform/file_util.h"
#include "scripts/script_loader.h"

using namespace kivrel;
using namespace kivrel_cli;

namespace {

// Printed in two places: --help sends it to stdout with exit code 0, and UsageError puts it after
// the reason on stderr with exit code 2.
const char kUsage[] =
    "usage: kivrel-cli align SOUND.wav [--script FILE] [--trn OUT.trn] [--json] [--force] [--verbose]\n"
    "\n"
    "Aligns the episode's script (default SOUND-EditedScript.txt) to the sound and writes a\n"
    "transcript with one label per script line, \"N START-END #LINE\" followed by the line's text\n"
    "(default SOUND.trn; an existing file is replaced only with --force), which 'kivrel-cli\n"
    "import-trn' and the window turn into memos. With --json the lines and word times go to\n"
    "stdout instead (and a transcript only when --trn is given). Lines that could not be placed\n"
    "and words missing from the pronouncing dictionary are listed on stderr; --verbose adds a\n"
    "line there for every stretch of sound decoded. The word times are kept beside the sound\n"
    "in SOUND.words.json either way ('kivrel-cli words' shows them).\n";

int UsageError(const std::string& why) {
  std::fprintf(stderr, "kivrel-cli align: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

// Exit codes: 0 when at least one line was placed and the requested output was written, 1 when the
// work fails or places nothing, 2 for a bad command line. The cheap refusals come first, so
// nothing is read or aligned for a command that cannot succeed.
int RunAlignCommand(int argc, char** argv) {
  std::string sound, script, trn;
  bool json = false, force = false, verbose = false;
  std::vector<Argument> args;
  std::string parseError;
  if (!SplitArguments(argc, argv, {{"--json", false}, {"--force", false}, {"--verbose", false}, {"--script", true}, {"--trn", true}}, &args,
                      &parseError))
    return UsageError(parseError);
  // Help is answered as soon as it is met, before the check that a sound was given, so a bare
  // --help works. An argument that matches no option counts as the sound, and a second one is an
  // error.
  for (const Argument& arg : args) {
    if (arg.name == "--help" || arg.name == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.name == "--json") {
      json = true;
    } else if (arg.name == "--force") {
      force = true;
    } else if (arg.name == "--verbose") {
      verbose = true;
    } else if (arg.name == "--script" || arg.name == "--trn") {
      (arg.name == "--script" ? script : trn) = arg.value;
    } else if (!sound.empty()) {
      return UsageError("more than one sound given");
    } else {
      sound = arg.value;
    }
  }
  if (sound.empty()) return UsageError("no sound given");
  if (!EndsWith(sound, ".wav") && !EndsWith(sound, ".WAV")) return UsageError("the sound is a .wav file");
  if (!trn.empty() && !EndsWith(trn, ".trn")) return UsageError("--trn writes a .trn file");
  const std::string base = EpisodePathsFor(sound)->base;
  if (script.empty()) script = base + kEditedScriptSuffix;
  // With --json and no --trn the name stays empty, and every later step on the transcript is
  // skipped by testing for that. For ep1.wav without options the default is ep1.trn.
  if (trn.empty() && !json) trn = base + ".trn";
  if (!trn.empty() && PathExists(trn) && !force) {
    FileError(trn, "exists; --force replaces it");
    return 1;
  }
  // Before the alignment, which takes a while: a transcript that could not be
  // written is said at once.
  if (!trn.empty()) {
    std::string probe;
    const int fd = CreateTemporaryBeside(trn, "tmp", &probe);
    if (fd < 0) {
      FileError(trn, "cannot write the transcript", std::strerror(errno));
      return 1;
    }
    ::close(fd);
    // The probe has done its work once it could be created, so it goes away at once. The
    // transcript itself is only written near the end, and a failure in between leaves an existing
    // one as it was.
    RemoveFile(probe);
    ForgetCleanupFile(probe);
    RemoveStaleTemporariesBeside(trn);
  }

  std::string bytes;
  if (!ReadWholeFile(script, &bytes)) {
    FileError(script, "cannot read the script");
    return 1;
  }
  // AlignedLine::line is a zero-based index into this vector, so the same unchanged lines must go
  // to the aligner and to the output functions below.
  const std::vector<std::string> lines = ScriptLinesFromBytes(bytes);

  ScriptAligner aligner(FindAlignModel());
  if (!aligner.Ready()) {
    std::fprintf(stderr, "kivrel-cli align: %s\n", aligner.Error().c_str());
    return 1;
  }
  if (verbose) aligner.log = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
  // The clock starts after the aligner is set up, so the reported time covers reading the sound
  // and aligning it, not loading the model.
  const auto started = std::chrono::steady_clock::now();
  const AlignSound input = ReadSoundForAlignment(sound);
  if (!input.ok) {
    FileError(sound, input.error);
    return 1;
  }
  // A non-empty text is the reason for refusing, and it is checked before the slow alignment
  // starts.
  const std::string outOfProportion = ScriptOutOfProportion(lines, input.seconds);
  if (!outOfProportion.empty()) {
    FileError(script, outOfProportion);
    return 1;
  }
  const Alignment alignment = aligner.Align(lines, input.samples);
  if (!alignment.ok) {
    FileError(sound, alignment.error);
    return 1;
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  for (const std::string& note : alignment.notes) std::fprintf(stderr, "%s\n", note.c_str());
  int placed = 0;
  for (const AlignedLine& line : alignment.lines) {
    if (line.placed) {
      ++placed;
    } else {
      std::fprintf(stderr, "not placed: line %d: %s\n", line.line + 1,
                   TrimmedLine(lines[static_cast<size_t>(line.line)]).c_str());
    }
  }
  // The summary also appears without --verbose when nothing was placed, so that exit code 1 does
  // not come without an explanation. The first time is the length of the sound, the second the
  // time spent.
  if (verbose || placed == 0)
    std::fprintf(stderr, "%d of %zu script lines placed in %.1f s of sound (%.1f s)\n", placed,
                 alignment.lines.size(), input.seconds, elapsed);
  // The JSON goes out even when no line was placed; a caller has to look at the exit code as well.
  if (json) std::fputs(AlignmentJson(alignment, lines).c_str(), stdout);
  // A transcript without a single placed line holds nothing of use: the one
  // there (perhaps reviewed by hand) is worth more.
  if (!trn.empty() && placed == 0) {
    // This holds with --force too: the old transcript is replaced only by one that has at least
    // one placed line.
    FileError(trn, PathExists(trn) ? "no line placed; left as it was" : "no line placed; not written");
    return 1;
  }
  // Nor do word times without a placed line: the ones kept (perhaps mended) stay.
  if (placed > 0 && !KeepWordTimes(base, alignment, lines, input.samples, StderrLog(WordTimesPath(base)))) return 1;
  // The word times are kept before this point, so a transcript that fails to be written leaves
  // them in place, while a failure to keep them means no transcript is written.
  if (!trn.empty()) {
    if (!WriteTranscriptFile(trn, alignment, lines, input.seconds, StderrLog(trn))) return 1;
    if (verbose) std::fprintf(stderr, "%s written\n", trn.c_str());
  }
  // Zero placed lines reach this point only with --json and no --trn; with a transcript name the
  // function has already returned above.
  return placed > 0 ? 0 : 1;
}
