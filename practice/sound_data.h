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

// What a sound file's header says.
struct SoundFileInfo {
  int sampleRate = 0;
  int channels = 0;
  long long frames = 0;
  double seconds() const { return sampleRate > 0 ? double(frames) / sampleRate : 0; }
};

// Any sound libsndfile reads, from a regular file only (a FIFO or a device
// named like a sound is refused at once). False with *error (for the user)
// when not.
bool ReadSoundInfo(const std::string& path, SoundFileInfo* info, std::string* error);
bool ReadSoundFile(const std::string& path, SoundData* out, std::string* error);

// Only the frames from `firstFrame` on, `frameCount` of them (negative: to the
// end), clamped to the sound: the rest of the file is skipped, not read, so
// five seconds of a three-hour episode cost five seconds.
bool ReadSoundStretch(const std::string& path, long long firstFrame, long long frameCount, SoundData* out,
                      std::string* error);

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
