// kivrel-cli convert: a 16-bit PCM WAV copy of a sound Kivrel cannot analyse as
// it is (24/32-bit or float WAV, FLAC, AIFF, Ogg ...), as the window offers.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "sound/sound_convert.h"

using namespace kivrel;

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
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--force") {
      force = true;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      std::fprintf(stderr, "kivrel-cli convert: unknown option '%s'\n%s", arg.c_str(), kUsage);
      return 2;
    } else if (in.empty()) {
      in = arg;
    } else if (out.empty()) {
      out = arg;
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
    std::fprintf(stderr, "kivrel-cli convert: %s%s\n", result.error.c_str(),
                 !force && result.error.find("exists") != std::string::npos ? "; --force replaces it" : "");
    return 1;
  }
  std::printf("%s: %lld frames, %d ch, %d Hz, 16-bit PCM\n", out.c_str(), result.frames, result.channels,
              result.sampleRate);
  return 0;
}
