// A placed word's times, trimmed to where it sounds, and the script lines'
// stretches from their words.
#pragma once

#include <vector>

#include "align/frame_energy.h"
#include "align/script_aligner.h"

namespace kivrel {

// Places words[index] on the frames [first, last] of the whole sound, trimmed
// to where it sounds.
void PlaceWord(std::vector<AlignedWord>& words, size_t index, const FrameEnergy& energy, long long first,
               long long last);

// Words found on different looks may overlap: a line found on the last look
// lies in the sound that the next line's first words had taken when that
// line was not heard. Such a word begins where its predecessor ends, at the
// next sound.
void SeparateOverlaps(std::vector<AlignedWord>& words, const FrameEnergy& energy);

// A line's stretch runs from its first placed word to its last.
std::vector<AlignedLine> LinesOf(const std::vector<AlignedWord>& words);

}  // namespace kivrel
