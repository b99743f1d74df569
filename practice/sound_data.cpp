/*
 * Reads sounds through libsndfile into interleaved floats, cuts or mixes them in memory and turns
 * them into 16-bit WAV files. The readers share OpenedSound, which opens, checks and closes the
 * file; a whole file is read as a stretch from frame 0 with a negative count. Wav16Bytes narrows
 * the data size to 32 bits unchecked, so WriteWav16 tests it beforehand.
 */
#include "sound_data.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/regular_sound_file.h"
#include "platform/temp_file.h"

namespace kivrel {

namespace {

// Callers spell out T, because it fixes the width of the header field.
template <typename T>
void Put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));  // the hosts we build for are little-endian
  out.append(bytes, sizeof(T));
}

}  // namespace

namespace {

// A sound opened for reading, regular files only.
class OpenedSound {
 public:
  OpenedSound(const std::string& path, std::string* error) {
    file = OpenRegularSoundFile(path, &info);
    // Past these checks the readers can divide by the channel count and the sample rate.
    if (!file) {
      *error = "cannot read " + path + ": " + SoundOpenProblem();
    } else if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
      *error = path + ": unusable sound (" + std::to_string(info.channels) + " channels, " +
               std::to_string(info.samplerate) + " Hz)";
      sf_close(file);
      // Null tells the readers that opening failed, and keeps the destructor from closing the file
      // twice.
      file = nullptr;
    }
  }
  ~OpenedSound() {
    if (file) sf_close(file);
  }
  OpenedSound(const OpenedSound&) = delete;
  OpenedSound& operator=(const OpenedSound&) = delete;

  SNDFILE* file = nullptr;
  SF_INFO info;
};

}  // namespace

bool ReadSoundInfo(const std::string& path, SoundFileInfo* out, std::string* error) {
  OpenedSound sound(path, error);
  if (!sound.file) return false;
  out->sampleRate = sound.info.samplerate;
  out->channels = sound.info.channels;
  out->frames = sound.info.frames;
  return true;
}

bool ReadSoundFile(const std::string& path, SoundData* out, std::string* error) {
  return ReadSoundStretch(path, 0, -1, out, error);
}

bool ReadSoundStretch(const std::string& path, long long firstFrame, long long frameCount, SoundData* out,
                      std::string* error) {
  OpenedSound sound(path, error);
  if (!sound.file) return false;
  const SF_INFO& info = sound.info;
  // Of 1000 frames, firstFrame 900 with frameCount 300 gives 100 frames; a start beyond the end
  // gives 0, which ends in the "no samples" error.
  const long long first = std::clamp<long long>(firstFrame, 0, info.frames);
  const long long available = info.frames - first;
  const long long count = frameCount < 0 ? available : std::min(frameCount, available);
  // At most 2^31 samples over all channels, so 2^30 frames in stereo. Dividing the limit avoids a
  // product that could overflow.
  if (count > (1LL << 31) / info.channels) {
    *error = path + ": too long to read at once (" + std::to_string(count / info.samplerate) + " s)";
    return false;
  }
  out->sampleRate = info.samplerate;
  out->channels = info.channels;
  out->samples.assign(size_t(count) * size_t(info.channels), 0.0f);
  sf_count_t got = 0;
  // A failed seek leaves `got` at 0 and is reported as no samples.
  if (count > 0 && (first == 0 || sf_seek(sound.file, first, SEEK_SET) == first))
    got = sf_readf_float(sound.file, out->samples.data(), count);
  // Drops the zero-filled tail when the file delivers fewer frames than its header promised.
  out->samples.resize(size_t(std::max<sf_count_t>(got, 0)) * size_t(info.channels));
  if (out->samples.empty()) {
    *error = path + ": no samples" + (firstFrame > 0 ? " from there" : "");
    return false;
  }
  return true;
}

// With no channels frames() is 0, so the division is never reached.
std::vector<float> MixToMono(const SoundData& sound) {
  const size_t frames = size_t(sound.frames()), channels = size_t(sound.channels);
  std::vector<float> mono(frames);
  for (size_t i = 0; i < frames; ++i) {
    double sum = 0;
    for (size_t c = 0; c < channels; ++c) sum += sound.samples[i * channels + c];
    mono[i] = float(sum / double(channels));
  }
  return mono;
}

SoundData CutSound(const SoundData& sound, double startSeconds, double endSeconds) {
  SoundData cut;
  cut.sampleRate = sound.sampleRate;
  cut.channels = sound.channels;
  const long long frames = sound.frames();
  // Rounds to the nearest frame: 0.5 s at 44100 Hz is frame 22050.
  auto toFrame = [&](double s) {
    return std::clamp<long long>(std::llround(s * sound.sampleRate), 0, frames);
  };
  const long long a = toFrame(startSeconds), b = toFrame(endSeconds);
  // The end frame is excluded, so cuts that share a boundary neither overlap nor leave a gap. A
  // reversed or empty range keeps the format but has no samples.
  if (b > a)
    cut.samples.assign(sound.samples.begin() + a * sound.channels, sound.samples.begin() + b * sound.channels);
  return cut;
}

std::string Wav16Bytes(const SoundData& sound) {
  const uint32_t dataBytes = uint32_t(sound.samples.size() * 2);
  std::string out;
  out.reserve(44 + dataBytes);
  out.append("RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
  Put<uint32_t>(out, 36 + dataBytes);
  out.append("WAVEfmt ");
  Put<uint32_t>(out, 16);
  Put<uint16_t>(out, 1);  // PCM
  Put<uint16_t>(out, uint16_t(sound.channels));
  Put<uint32_t>(out, uint32_t(sound.sampleRate));
  Put<uint32_t>(out, uint32_t(sound.sampleRate) * uint32_t(sound.channels) * 2);
  Put<uint16_t>(out, uint16_t(sound.channels * 2));
  Put<uint16_t>(out, 16);
  out.append("data");
  Put<uint32_t>(out, dataBytes);
  // -1.0 maps to -32768 exactly, while 1.0 would give 32768 and is clipped to 32767.
  for (float v : sound.samples)
    Put<int16_t>(out, int16_t(std::clamp(std::lround(double(v) * 32768.0), -32768L, 32767L)));
  return out;
}

bool WriteWav16(const std::string& path, const SoundData& sound, std::string* error) {
  if (sound.channels < 1 || sound.channels > 0xffff || sound.sampleRate < 1 ||
      sound.samples.size() * 2 > 0xffffffffULL - 36) {
    *error = "cannot write " + path + ": the sound does not fit a WAV file";
    return false;
  }
  if (!WriteThroughTemporary(path, Wav16Bytes(sound))) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace kivrel
