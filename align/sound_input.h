// The sound as the aligner hears it: the whole file mixed to one channel and
// resampled in memory to 16 kHz, the rate of the acoustic model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivrel {

inline constexpr int kAlignRate_Hz = 16000;

// Linear-phase low-pass resampling (windowed sinc) of one channel.
std::vector<int16_t> ResampleTo16k(const std::vector<float>& samples, int rate_Hz);

struct AlignSound {
  bool ok = false;
  std::string error;             // why the file could not be read, in English
  std::vector<int16_t> samples;  // 16 kHz, mono
  double seconds = 0;            // length of the original
};

// Reads a sound file (WAV and the other formats libsndfile knows) of at most
// `maxSeconds`.
AlignSound ReadSoundForAlignment(const std::string& path, double maxSeconds = 4 * 3600.0);

}  // namespace kivrel
