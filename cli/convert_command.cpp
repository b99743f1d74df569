// kivrel-cli convert: a 16-bit PCM WAV copy of a sound Kivrel cannot analyse as
// it is (24/32-bit or float WAV, FLAC, AIFF, Ogg ...), as the window offers.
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

const char kUsage[] =
    "usage: kivrel-cli convert IN OUT.wav [--force]\n"
    "Writes IN (any sound file libsndfile reads) as a 16-bit PCM WAV file that Kivrel analyses:\n"
    "one or two channels as in IN, more mixed down to one. OUT is written through a temporary\n"
    "file beside it; an existing OUT is replaced only with --force.\n";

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
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (in.empty() || out.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const ConvertOutcome result = ConvertTo16BitWav(in, out, force);
  if (!result.ok) {
    FileError(result.file, result.what + (!force && result.what == "exists already" ? "; --force replaces it" : ""));
    return 1;
  }
  std::printf("%s: %lld frames, %d ch, %d Hz, 16-bit PCM\n", out.c_str(), result.frames, result.channels,
              result.sampleRate);
  return 0;
}
