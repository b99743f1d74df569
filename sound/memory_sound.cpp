/*
 * Plays a 16-bit PCM WAV image held in memory. Create checks the image and takes it over, Play
 * opens an output stream that calls Feed for its samples, and m_nextFrame keeps the place. Feed
 * reads m_image through this object, so the stream is dropped before the image is replaced or the
 * object goes. A registry under one mutex lets StopAll reach the live objects.
 */
#include "sound/memory_sound.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace kivrel {

namespace {

constexpr size_t kHeaderBytes = 44;

std::mutex g_registryMutex;
std::set<MemorySound*>& Registry() {
  static std::set<MemorySound*> sounds;
  return sounds;
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

MemorySound::MemorySound(SoundSystem& system) : m_system(system) {
  std::lock_guard<std::mutex> hold(g_registryMutex);
  Registry().insert(this);
}

MemorySound::~MemorySound() {
  {
    // Leaving the registry first means StopAll can no longer reach this object while its stream is
    // taken down.
    std::lock_guard<std::mutex> hold(g_registryMutex);
    Registry().erase(this);
  }
  m_stream.reset();
}

bool MemorySound::Create(const uint8_t* image, size_t bytes) {
  return Create(std::vector<uint8_t>(image, image + (image ? bytes : 0)));
}

bool MemorySound::Create(std::vector<uint8_t> image) {
  m_stream.reset();
  m_sampleRate = m_channels = 0;
  m_frames = 0;
  m_image.clear();
  if (image.size() < kHeaderBytes) return false;
  const uint8_t* h = image.data();
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 || std::memcmp(h + 12, "fmt ", 4) != 0 ||
      Le32(h + 16) != 16 || Le16(h + 20) != 1 || std::memcmp(h + 36, "data", 4) != 0)
    return false;
  const int channels = Le16(h + 22);
  const uint32_t rate = Le32(h + 24);
  const int bits = Le16(h + 34);
  const uint64_t dataBytes = Le32(h + 40);
  if ((channels != 1 && channels != 2) || bits != 16 || rate == 0 || rate > 1000000) return false;
  // Bytes after the data are allowed, but a size claiming more than the image holds is refused,
  // because Feed would read past the end.
  if (dataBytes > image.size() - kHeaderBytes) return false;
  m_image = std::move(image);
  m_channels = channels;
  m_sampleRate = int(rate);
  // A trailing part of a frame is dropped: 7 bytes of stereo make 1 frame.
  m_frames = size_t(dataBytes / (2u * unsigned(channels)));
  return true;
}

size_t MemorySound::Feed(int16_t* out, size_t frames) {
  const size_t first = m_nextFrame.load();
  // With 1000 frames and 900 already fed, a request for 256 gives 100 and the next gives 0.
  const size_t n = std::min(frames, m_frames - std::min(first, m_frames));
  const uint8_t* p = m_image.data() + kHeaderBytes + first * size_t(m_channels) * 2;
  for (size_t i = 0; i < n * size_t(m_channels); ++i) out[i] = int16_t(Le16(p + 2 * i));
  m_nextFrame = first + n;
  return n;
}

bool MemorySound::Play() {
  if (!IsOk() || m_frames == 0) return false;
  // The old stream goes before m_nextFrame is zeroed, as its feeder could otherwise still move the
  // place on.
  m_stream.reset();
  m_nextFrame = 0;
  m_stream = m_system.OpenOutput(m_sampleRate, m_channels, [this](int16_t* out, size_t frames) {
    return Feed(out, frames);
  });
  if (!m_stream) return false;
  if (!m_stream->Start()) {
    m_stream.reset();
    return false;
  }
  return true;
}

bool MemorySound::IsPlaying() const { return m_stream && m_stream->State() != StreamState::kStopped; }

void MemorySound::Stop() {
  if (m_stream) m_stream->Stop();
}

void MemorySound::StopAll() {
  std::lock_guard<std::mutex> hold(g_registryMutex);
  for (MemorySound* sound : Registry()) sound->Stop();
}

}  // namespace kivrel
