// The last looks, after the windows: every run of heard words still unplaced
// between placed ones (a line the windows lost, the end of the script) is
// decoded again in the stretch of sound between its placed neighbours, and
// kept only where its words fit that sound better than free phones do; lines
// still missing are looked for once more with the script's words forced onto
// the sound.
#pragma once

#include <functional>
#include <vector>

#include "align/align_work.h"

namespace kivrel {

inline constexpr double kLeastSecondsPerWord = 0.25;  // below this a stretch between placed lines is suspect
// How much better (a frame) the words of a line found on a last look must fit
// than free phones: heard among garbage, and forced onto the sound.
inline constexpr double kBetterThanPhonesHeard = 0;
inline constexpr double kBetterThanPhonesForced = 8;

// Which decoded words lie in a run of three or more decoded one after the
// other.
std::vector<bool> InRunsOfThree(const std::vector<DecodedWord>& decoded);

// How much better, a frame, the words path[d..e] fit their frames than the
// free phones of `loop` fit the same frames. Only the words `weighed` (by
// stretch index) count: one pronounced by rule may be read otherwise, and
// would count against a line heard.
double BetterThanPhones(const std::vector<DecodedWord>& path, size_t d, size_t e, const std::vector<PathSegment>& loop,
                        const std::function<bool(int)>& weighed);

StageEnd LookBetweenPlaced(AlignWork& work, AlignPart& part, const AlignProgress& progress);

}  // namespace kivrel
