// Slower (or faster) copies of a stretch of sound at the same pitch, for
// hearing the model at a learner's pace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kivrel {

// Speeds a play may choose, fastest first; 1.0 plays the sound as it is.
inline constexpr double kPlaySpeeds[] = {1.0, 0.9, 0.8, 0.7, 0.6, 0.5};

// Range of speeds the stretcher accepts.
inline constexpr double kSlowestSpeed = 0.5;
inline constexpr double kFastestSpeed = 1.5;

// Interleaved samples of `channels` channels at `sampleRate`, played at
// `speed` times their own pace (0.7: 1/0.7 times as long) with the pitch
// kept. The result has the same rate and channels and round(frames / speed)
// frames. Speed 1 returns the input unchanged. Empty, with *error set, when
// speed, channels or rate are out of range.
std::vector<float> ChangeSpeed(const std::vector<float>& interleaved, int channels, int sampleRate, double speed,
                               std::string* error = nullptr);

// The same for 16-bit samples, as the window plays them.
std::vector<short> ChangeSpeed16(const std::vector<short>& interleaved, int channels, int sampleRate, double speed,
                                 std::string* error = nullptr);

// A sound slowed (or sped up) as it streams, for plays too long to slow
// beforehand: the continuous play of an episode. Frames are pulled from the
// source as the stretcher asks for them; what comes out has the pitch of the
// source and about round(frames / speed) frames in all. Used by one thread
// at a time (the device's).
class StreamingSpeedChange {
 public:
  // Fills `out` with up to `frames` interleaved frames and returns how many;
  // fewer than asked means the source has ended.
  using Source = std::function<size_t(int16_t* out, size_t frames)>;

  // Not usable (ok() false, *error set) when the speed, channels or rate are
  // out of the ranges ChangeSpeed accepts.
  StreamingSpeedChange(int channels, int sampleRate, double speed, std::string* error = nullptr);
  ~StreamingSpeedChange();
  StreamingSpeedChange(const StreamingSpeedChange&) = delete;
  StreamingSpeedChange& operator=(const StreamingSpeedChange&) = delete;

  bool ok() const { return m_state != nullptr; }
  // Up to `frames` slowed frames into `out`, reading the source as needed.
  // Fewer than asked only once the source has ended and everything it gave
  // has come out; 0 then means the end.
  size_t Pull(int16_t* out, size_t frames, const Source& source);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace kivrel
