// The aligner's walk through the sound, window by window: each window of
// about a minute (long pauses taken out) is decoded against the script's next
// lines, and the next window starts after the anchor, the last word the
// decoder held in a run of words, never inside a word.
#pragma once

#include <functional>
#include <vector>

#include "align/align_work.h"

namespace kivrel {

inline constexpr int kMovesToGiveUp = 3;  // moves on through the sound before a line is given up

// The anchor: the last word, ending before `tailStart` (frames from the
// window's start), that closes a run of three words decoded one after the
// other; a line's last word if there is one (`endsLine` of a stretch index),
// so that the next window starts in the pause before a line rather than
// inside a word. -1 when nothing is held.
int FindAnchor(const std::vector<DecodedWord>& decoded, long long tailStart, const std::function<bool(int)>& endsLine);

// Aligns the heard words [wordFrom, wordTo) to the kept frames
// [frameFrom, frameTo), window by window. False when cancelled or refused.
bool AlignWindows(AlignWork& work, AlignPart& part, size_t wordFrom, size_t wordTo, long long frameFrom,
                  long long frameTo, const std::function<bool()>& report);

}  // namespace kivrel
