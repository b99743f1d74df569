/*
 * Cuts the middle out of long pauses once, when built, and then maps between the two frame
 * numberings through the rising list of frames left.
 */
#include "align/kept_frames.h"

#include <algorithm>

namespace kivrel {

KeptFrames::KeptFrames(const FrameEnergy& energy) : m_energy(energy) {
  constexpr int kLongPause = 30, kKeep = 10;  // frames
  const size_t frames = energy.dB.size();
  std::vector<bool> keep(frames, true);
  for (size_t f = 0; f < frames;) {
    if (energy.dB[f] >= energy.threshold) {
      ++f;
      continue;
    }
    size_t end = f;
    while (end < frames && energy.dB[end] < energy.threshold) ++end;
    // A pause of 30 frames stays whole; one of 31 loses its middle 11 and keeps 10 at either end.
    if (end - f > kLongPause)
      for (size_t k = f + kKeep; k + kKeep < end; ++k) keep[k] = false;
    f = end;
  }
  for (size_t f = 0; f < frames; ++f)
    if (keep[f]) m_frames.push_back(static_cast<long long>(f));
}

long long KeptFrames::Original(long long frame) const {
  // With no frames kept the clamp's upper bound would be -1, below its lower one.
  if (m_frames.empty()) return frame;
  return m_frames[static_cast<size_t>(std::clamp<long long>(frame, 0, Count() - 1))];
}

long long KeptFrames::FirstFrom(long long originalFrame) const {
  return std::lower_bound(m_frames.begin(), m_frames.end(), originalFrame) - m_frames.begin();
}

bool KeptFrames::Sounds(long long frame) const {
  return m_energy.dB[static_cast<size_t>(m_frames[static_cast<size_t>(frame)])] >= m_energy.threshold;
}

long long KeptFrames::NextPause(long long from) const {
  int quiet = 0;
  for (long long f = from; f < Count(); ++f) {
    quiet = !Sounds(f) ? quiet + 1 : 0;
    // A pause cut by the constructor still has 20 frames, just enough to count here. The result is
    // the 20th quiet frame in a row.
    if (quiet >= 20) return f;
  }
  return Count();
}

}  // namespace kivrel
