// kivrel-cli slow: a slower (or faster) copy of a sound at the same pitch.
#include <sys/stat.h>

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/parameter_block.h"
#include "cli_options.h"
#include "commands.h"
#include "practice/sound_data.h"
#include "practice/time_stretch.h"

using namespace kivrel;

using namespace kivrel_cli;

namespace {

const char kUsage[] =
    "usage: kivrel-cli slow IN.wav OUT.wav --speed S\n\n"
    "Writes OUT.wav, IN played at S times its pace (0.5 to 1.5; 0.7 is 1/0.7 times as long)\n"
    "with the voice's pitch kept, as a 16-bit PCM WAV of IN's rate and channels. IN - reads\n"
    "standard input, OUT - writes standard output.\n";

int UsageError(const std::string& why) {
  std::fprintf(stderr, "kivrel-cli slow: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// Both names lead to one existing file.
bool SameFile(const std::string& a, const std::string& b) {
  // Device and inode are compared rather than names, so another spelling, a symbolic link or a
  // hard link to IN is caught too. When either name does not exist, as with a new OUT, stat fails
  // and the answer is false.
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int RunSlowCommand(int argc, char** argv) {
  std::string in, out;
  // Lies outside the accepted range, so a value still below zero after the loop means that --speed
  // was not given.
  double speed = -1;
  std::vector<Argument> args;
  std::string parseError;
  if (!SplitArguments(argc, argv, {{"--speed", true}}, &args, &parseError)) return UsageError(parseError);
  for (const Argument& arg : args) {
    if (arg.name == "--help" || arg.name == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.name == "--speed") {
      // Written as a negated range test so that a NaN is refused as well: its comparisons are
      // false, which makes the whole condition true.
      if (!ParseReal(arg.value, &speed) || !(speed >= kSlowestSpeed && speed <= kFastestSpeed))
        return UsageError("bad value for --speed: " + arg.value + " (a decimal number from 0.5 to 1.5)");
      continue;
    }
    if (in.empty()) in = arg.value;
    else if (out.empty()) out = arg.value;
    else return UsageError("more than two files given");
  }
  if (in.empty() || out.empty()) return UsageError("IN.wav and OUT.wav are needed");
  if (speed < 0) return UsageError("--speed is needed");
  // Asked before either file is opened, because writing the copy would replace the sound it is
  // made from.
  if (SameFile(in, out)) return UsageError("OUT.wav must not be IN.wav itself");

  const InputPath input(in, ".wav");
  if (input.Path().empty()) {
    FileError(in, "cannot read the sound", input.Error());
    return 1;
  }
  OutputPath output(out);
  if (output.Path().empty()) {
    FileError(out, "cannot make a temporary folder", std::strerror(errno));
    return 1;
  }
  // Standard output has no folder beside it to tidy.
  if (!IsStdout(out)) RemoveStaleTemporariesBeside(out);
  SoundData sound;
  std::string error;
  if (!ReadSoundFile(input.Path(), &sound, &error)) {
    FileError(in, "cannot read the sound", error);
    return 1;
  }
  SoundData slowed;
  // The rate is copied unchanged, so the new pace shows only in the number of samples: 7 s at
  // speed 0.7 become about 10 s.
  slowed.sampleRate = sound.sampleRate;
  slowed.channels = sound.channels;
  slowed.samples = ChangeSpeed(sound.samples, sound.channels, sound.sampleRate, speed, &error);
  // An empty result is how a failed change of speed is recognised; error then holds the reason.
  if (slowed.samples.empty()) {
    FileError(in, "cannot change the speed", error);
    return 1;
  }
  // Deliver runs only after the whole WAV was written to output.Path(). Either step leaves its
  // reason in the same error text.
  if (!WriteWav16(output.Path(), slowed, &error) || !output.Deliver(&error)) {
    FileError(out, "cannot write the slowed copy", error);
    return 1;
  }
  // With OUT as standard output the summary goes to stderr, since on stdout it would be mixed into
  // the WAV bytes.
  std::fprintf(IsStdout(out) ? stderr : stdout, "%s: %.3f s at speed %.2f -> %s: %.3f s (%d Hz, %d ch)\n", in.c_str(), sound.seconds(), speed,
              out.c_str(), slowed.seconds(), slowed.sampleRate, slowed.channels);
  return 0;
}
