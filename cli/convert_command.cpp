// kivrel-cli convert: a 16-bit PCM WAV copy of a sound Kivrel cannot analyse as
// it is (24/32-bit or float WAV, FLAC, AIFF, Ogg ...), as the window offers.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli_options.h"
#include "commands.h"
#include "sound/sound_convert.h"

using namespace kivrel;
using namespace kivrel_cli;

namespace {

// Parses the arguments into IN and OUT, gives the converter a path for each, and delivers the
// result only after the conversion has succeeded. A failure at any step returns 1 with a message
// naming the file as the user typed it, while a usage mistake returns 2 before a file is touched.
const char kUsage[] =
    "usage: kivrel-cli convert IN OUT.wav [--force]\n"
    "Writes IN (any sound file libsndfile reads) as a 16-bit PCM WAV file that Kivrel analyses:\n"
    "one or two channels as in IN, more mixed down to one. OUT is written through a temporary\n"
    "file beside it; an existing OUT is replaced only with --force. IN - reads standard input,\n"
    "OUT - writes standard output.\n";

}  // namespace

int RunConvertCommand(int argc, char** argv) {
  std::string in, out;
  bool force = false;
  std::vector<Argument> args;
  std::string error;
  if (!SplitArguments(argc, argv, {{"--force", false}}, &args, &error)) {
    std::fprintf(stderr, "kivrel-cli convert: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  for (const Argument& a : args) {
    if (a.name == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a.name == "--force") {
      force = true;
    } else if (in.empty()) {
      in = a.value;
    } else if (out.empty()) {
      out = a.value;
    } else {
      return kivrel::ReportUsageError("kivrel-cli convert", "more than two files given", kUsage);
    }
  }
  if (in.empty() || out.empty()) return kivrel::ReportUsageError("kivrel-cli convert", "IN and OUT are needed", kUsage);
  const InputPath input(in, "");
  if (input.Path().empty()) {
    FileError(in, "cannot read the sound", input.Error());
    return 1;
  }
  OutputPath output(out);
  if (output.Path().empty()) {
    FileError(out, "cannot make a temporary folder", std::strerror(errno));
    return 1;
  }
  if (!IsStdout(out)) RemoveStaleTemporariesBeside(out);
  const ConvertOutcome result = ConvertTo16BitWav(input.Path(), output.Path(), force);
  if (!result.ok) {
    // The converter reports the paths it was handed, which need not be the ones typed. Matching
    // them back means that a failure on the output path for OUT "-" is reported as "-".
    const std::string file = result.file == input.Path() ? in : result.file == output.Path() ? out : result.file;
    // The hint depends on the exact text "exists already". If the converter words it differently,
    // the message still appears but without the advice about --force.
    FileError(file, result.what + (!force && result.what == "exists already" ? "; --force replaces it" : ""));
    return 1;
  }
  std::string reason;
  if (!output.Deliver(&reason)) {
    FileError(out, "cannot write", reason);
    return 1;
  }
  // With OUT "-" the sound itself goes to standard output, so the summary must go to stderr to
  // stay out of the WAV data.
  std::fprintf(IsStdout(out) ? stderr : stdout, "%s: %lld frames, %d ch, %d Hz, 16-bit PCM\n", out.c_str(), result.frames, result.channels,
              result.sampleRate);
  return 0;
}
