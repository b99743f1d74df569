// Slower (or faster) copies of a stretch of sound at the same pitch, for
// hearing the model at a learner's pace.
#pragma once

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

}  // namespace kivrel
