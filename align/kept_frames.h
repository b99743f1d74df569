// The sound's frames with its long pauses taken out, and the map back to the
// frames of the whole sound. The decoder has no usable silence model in the
// aligner's grammar, so long pauses would be stretched onto words; cutting
// them here (unlike the decoder's own silence removal) keeps every time exact.
#pragma once

#include <vector>

#include "align/frame_energy.h"

namespace kivrel {

inline constexpr int kAlignFramesPerSecond = 100;

class KeptFrames {
 public:
  // `energy` must outlive this.
  explicit KeptFrames(const FrameEnergy& energy);

  long long Count() const { return static_cast<long long>(m_frames.size()); }
  // The frame of the whole sound that kept frame `frame` is (clamped to the
  // kept ones).
  long long Original(long long frame) const;
  // The first kept frame at or after frame `originalFrame` of the whole sound
  // (Count() when none is).
  long long FirstFrom(long long originalFrame) const;
  // Whether kept frame `frame` sounds.
  bool Sounds(long long frame) const;
  // The first kept frame, from `from` on, that ends a pause of a fifth of a
  // second or more (or Count()).
  long long NextPause(long long from) const;

 private:
  const FrameEnergy& m_energy;
  std::vector<long long> m_frames;  // of the whole sound, rising
};

}  // namespace kivrel
