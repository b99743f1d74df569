// Using more than one core: the sound is cut into parts at pauses near equal
// shares of it, each part beginning after a whole line of the script heard
// word for word there, and the parts are aligned at the same time, each on a
// decoder of its own.
#pragma once

#include <functional>
#include <vector>

#include "align/align_work.h"

namespace kivrel {

struct PartCut {
  size_t word;      // the first heard word of the part
  long long frame;  // its first kept frame
};

// Of a path decoded from `from` (a heard word) with free entry: the last
// line, ending before `tailStart` (frames from the stretch's start), heard
// whole and word for word after the one before it. The index into `decoded`
// of its last word, or -1. `lineOf` gives a heard word's line, of `count`.
int LastWholeLine(const std::vector<DecodedWord>& decoded, size_t from, long long tailStart,
                  const std::function<int(size_t)>& lineOf, size_t count);

// How far apart the shares of the script and of the sounding frames before a
// part's first word may lie. The line a part begins after is found by its
// words; a script heard more than once (a lesson's dialogue read twice) is
// heard whole at its middle line in the second reading too, and a part begun
// there would place every line after it one reading late. In one reading a
// line lies about as far through the sound as through the script.
inline constexpr double kMostSharesApart = 0.15;

// Where the parts begin, the first at {0, 0}, ending with {heard words,
// kept frames}; `partCount` parts at most. `end` says why it stopped short.
std::vector<PartCut> FindCuts(AlignWork& work, AlignPart& first, long long partCount, const AlignProgress& progress,
                              StageEnd& end);

// Aligns the parts between `cuts`: the first on `first` on this thread, each
// other on one of `helpers` alongside it. Progress over all of them is
// reported from this thread only.
StageEnd RunParts(AlignWork& work, AlignPart& first, AlignDecoder& main, const std::vector<AlignDecoder*>& helpers,
                  const std::vector<PartCut>& cuts, const AlignProgress& progress);

}  // namespace kivrel
