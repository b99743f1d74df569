/*
 * Checks how TrimToSound narrows a word's frame span to the frames that sound, using invented
 * energy levels instead of audio. Each case lists runs of levels, which Levels expands into one
 * value per frame; the span is then trimmed in place and compared with the expected first and last
 * frame. The same levels can give different results depending on whether the word begins or ends
 * its line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "align/frame_energy.h"

namespace kivrel {
namespace {

// Frames given as runs of a level: {dB, count}.
FrameEnergy Levels(const std::vector<std::pair<float, int>>& runs) {
  FrameEnergy energy;
  // With the limit at 25, the levels 42 to 72 used below count as sound, and 1 and 11 as quiet.
  energy.threshold = 25;
  for (const auto& [dB, count] : runs) energy.dB.insert(energy.dB.end(), static_cast<size_t>(count), dB);
  return energy;
}

TEST(FrameEnergy, WordsAreTrimmedToTheirOwnSound) {
  const struct {
    const char* what;
    std::vector<std::pair<float, int>> runs;  // the word's frames as the decoder gave them, 0 on
    bool firstOfLine, lastOfLine;
    long long first, last;  // after trimming
    long long spanLast = -1;  // the word's last frame, when not the last run's
  } cases[] = {
      {"a line's first word that took the fading end of the line before",
       {{42, 12}, {1, 20}, {70, 30}}, true, false, 32, 61},
      {"a line's first word that took the last frames of the line before",
       {{65, 4}, {1, 30}, {70, 30}}, true, false, 34, 63},
      {"the same inside a line is left alone", {{42, 12}, {1, 20}, {70, 30}}, false, false, 0, 61},
      {"a short first word, loud, before a closure, is the word itself",
       {{72, 12}, {1, 12}, {70, 30}}, true, false, 0, 53},
      {"a line's last word that took the onset of the next line",
       {{70, 30}, {1, 20}, {60, 5}}, false, true, 0, 29},
      {"a pause after a word", {{70, 30}, {1, 10}}, false, true, 0, 29},
      {"a pause before a word", {{1, 10}, {70, 30}}, true, false, 10, 39},
      {"a word with no sound keeps three frames", {{1, 10}}, true, true, 6, 9},
      {"a line's first word that is only the last frames of the line before",
       {{62, 2}, {11, 1}, {1, 20}, {70, 10}}, true, false, 23, 25, 2},
      {"the same, its frames all sounding", {{62, 3}, {1, 20}, {70, 10}}, true, false, 23, 25, 2},
      {"the same with silence to the end of the sound stays", {{62, 3}, {1, 20}}, true, false, 0, 2, 2},
      {"a line of one short word before a pause is that word", {{62, 2}, {11, 1}, {1, 20}, {70, 10}}, true, true, 0, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FrameEnergy energy = Levels(c.runs);
    // Both are inputs and results of the trim. A spanLast ends the word before the runs do,
    // leaving later frames it can be moved to: with runs of 2, 1, 20 and 10 frames and spanLast 2,
    // the word goes in as 0-2 and comes out as 23-25, where the last run starts.
    long long first = 0, last = c.spanLast >= 0 ? c.spanLast : static_cast<long long>(energy.dB.size()) - 1;
    TrimToSound(energy, c.firstOfLine, c.lastOfLine, first, last);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

}  // namespace
}  // namespace kivrel
