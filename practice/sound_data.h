// Whole sound files as interleaved float samples, and 16-bit WAV copies
// written the safe way (complete or not at all).
#pragma once

#include <string>
#include <vector>

namespace kivrel {

struct SoundData {
  int sampleRate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved, -1 .. 1
  long long frames() const { return channels > 0 ? (long long)(samples.size() / size_t(channels)) : 0; }
  double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0; }
};

// Reads any sound libsndfile reads. False with *error (for the user) when not.
bool ReadSoundFile(const std::string& path, SoundData* out, std::string* error);

// One channel: the mean of all channels.
std::vector<float> MixToMono(const SoundData& sound);

// The frames from `startSeconds` to `endSeconds` (clamped to the sound).
SoundData CutSound(const SoundData& sound, double startSeconds, double endSeconds);

// The bytes of a canonical 16-bit PCM WAV file (clipped to 16 bits).
std::string Wav16Bytes(const SoundData& sound);

// Writes `sound` as a 16-bit PCM WAV through a temporary file beside `path`:
// `path` is then either untouched or complete. False with *error when not.
bool WriteWav16(const std::string& path, const SoundData& sound, std::string* error);

}  // namespace kivrel
