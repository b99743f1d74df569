// The loudness of the sound frame by frame, and where a word's frames sound.
#pragma once

#include <cstdint>
#include <vector>

namespace kivrel {

// Log energy of each 10 ms frame, and the level between the sound's quiet
// and its speech above which a frame counts as sounding.
struct FrameEnergy {
  std::vector<float> dB;
  float threshold = 0;
};

// Of 16 kHz samples.
FrameEnergy MeasureFrames(const std::vector<int16_t>& samples);

// A word the decoder stretched over a pause before or after it is trimmed to
// where it sounds; never by more than leaves it three frames. A line's first
// word may also have taken the fading end of the line before it, across the
// pause between them (and a line's last word the onset of the next): a
// few frames, or a little faint sound, on the far side of a pause in a
// word's frames are left out. A line's first word that is nothing but a few
// frames before a pause begins after the pause.
void TrimToSound(const FrameEnergy& energy, bool firstOfLine, bool lastOfLine, long long& first, long long& last);

}  // namespace kivrel
