// 16-bit copies of sounds that Kivrel cannot analyse as they are: 24- and
// 32-bit or float WAV files, WAV files with three or more channels, and the
// other containers that libsndfile reads (FLAC, AIFF, Ogg Vorbis, ...).
#pragma once

#include <string>

namespace kivrel {

// True when a 16-bit copy of `path` is something Kivrel could analyse where
// `path` itself is not: libsndfile reads it, and it is not already a 16-bit
// PCM WAV of one or two channels. `description` gets what libsndfile makes of
// it, for the log ("FLAC, 24-bit PCM, 2 ch, 48000 Hz").
bool SixteenBitCopyWouldHelp(const std::string& path, std::string* description);

// The name offered for the 16-bit copy of `path`: BASE-16bit.wav beside it,
// or BASE-16bit-2.wav, -3, ... when that name is taken.
std::string SixteenBitCopyPath(const std::string& path);

struct ConvertOutcome {
  bool ok = false;
  std::string error;  // why not, for the log
  std::string file;   // the file the failure concerns (the input or the output)
  std::string what;   // the reason without the file's name
  void Fail(const std::string& concerning, const std::string& reason, const std::string& logLine = std::string()) {
    file = concerning;
    what = reason;
    error = logLine.empty() ? reason : logLine;
  }
  long long frames = 0;
  int channels = 0;
  int sampleRate = 0;
};

// Writes `in` as a canonical 16-bit PCM WAV to `out`: one or two channels as
// in the source, three or more mixed down to one; float and wider samples are
// scaled to 16 bits with clipping. The copy is written to a new temporary file
// beside `out` and put in its place only when complete; an existing `out` is
// left alone unless `overwrite`.
ConvertOutcome ConvertTo16BitWav(const std::string& in, const std::string& out, bool overwrite);

}  // namespace kivrel
