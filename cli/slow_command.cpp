// kivrel-cli slow: a slower (or faster) copy of a sound at the same pitch.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/parameter_block.h"
#include "commands.h"
#include "practice/sound_data.h"
#include "practice/time_stretch.h"

using namespace kivrel;

namespace {

const char kUsage[] =
    "usage: kivrel-cli slow IN.wav OUT.wav --speed S\n\n"
    "Writes OUT.wav, IN played at S times its pace (0.5 to 1.5; 0.7 is 1/0.7 times as long)\n"
    "with the voice's pitch kept, as a 16-bit PCM WAV of IN's rate and channels.\n";

int UsageError(const std::string& why) {
  std::fprintf(stderr, "kivrel-cli slow: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// Both names lead to one existing file.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int RunSlowCommand(int argc, char** argv) {
  std::string in, out;
  double speed = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--speed") {
      if (i + 1 >= argc) return UsageError("--speed needs a value");
      const std::string value = argv[++i];
      if (!ParseReal(value, &speed) || !(speed >= kSlowestSpeed && speed <= kFastestSpeed))
        return UsageError("bad value for --speed: " + value + " (a decimal number from 0.5 to 1.5)");
      continue;
    }
    if (arg.rfind("--", 0) == 0) return UsageError("unknown option " + arg);
    if (in.empty()) in = arg;
    else if (out.empty()) out = arg;
    else return UsageError("more than two files given");
  }
  if (in.empty() || out.empty()) return UsageError("IN.wav and OUT.wav are needed");
  if (speed < 0) return UsageError("--speed is needed");
  if (SameFile(in, out)) return UsageError("OUT.wav must not be IN.wav itself");

  SoundData sound;
  std::string error;
  if (!ReadSoundFile(in, &sound, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  SoundData slowed;
  slowed.sampleRate = sound.sampleRate;
  slowed.channels = sound.channels;
  slowed.samples = ChangeSpeed(sound.samples, sound.channels, sound.sampleRate, speed, &error);
  if (slowed.samples.empty()) {
    std::fprintf(stderr, "cannot change the speed of %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  if (!WriteWav16(out, slowed, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %.3f s at speed %.2f -> %s: %.3f s (%d Hz, %d ch)\n", in.c_str(), sound.seconds(), speed,
              out.c_str(), slowed.seconds(), slowed.sampleRate, slowed.channels);
  return 0;
}
