// A short sound held in memory as a canonical WAV image (44-byte header, 16-bit
// PCM, one or two channels) and played asynchronously, once. Every object that
// is playing can be stopped at once with StopAll, which is how the stop
// command silences a short play whichever object started it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/sound_device.h"

namespace kivrel {

class MemorySound {
 public:
  explicit MemorySound(SoundSystem& system = DefaultSoundSystem());
  ~MemorySound();
  MemorySound(const MemorySound&) = delete;
  MemorySound& operator=(const MemorySound&) = delete;

  // Takes the image; false (and not IsOk) when it is not a canonical 16-bit
  // WAV image with one or two channels and a sample rate, or its data
  // does not fit in it.
  bool Create(std::vector<uint8_t> image);
  bool Create(const uint8_t* image, size_t bytes);
  bool IsOk() const { return m_sampleRate > 0; }

  // Starts playing from the beginning and returns at once. False when there is
  // nothing to play or the output device cannot be opened.
  bool Play();
  bool IsPlaying() const;
  void Stop();

  // Stops every MemorySound that is playing.
  static void StopAll();

  int SampleRate() const { return m_sampleRate; }
  int Channels() const { return m_channels; }
  size_t Frames() const { return m_frames; }

 private:
  size_t Feed(int16_t* out, size_t frames);

  SoundSystem& m_system;
  std::vector<uint8_t> m_image;
  int m_sampleRate = 0;
  int m_channels = 0;
  size_t m_frames = 0;
  std::atomic<size_t> m_nextFrame{0};
  // Declared last: the stream's thread reads the members above.
  std::unique_ptr<DeviceStream> m_stream;
};

}  // namespace kivrel
