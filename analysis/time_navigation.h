// Moving through an episode by time: what the learner types into the jump
// field, the block a click on the whole-episode strip asks for, times as the
// window prints them, and a level range fitted to a picture.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kivrel {

// The jump field's text as a number of samples at `sampleRate`. Times:
// "90", "1:30", "1:02:03", "90.5", "90s" (seconds, minutes:seconds,
// hours:minutes:seconds, with decimals). A whole number of at least one
// second's worth of samples ("441000") is taken as a sample count, as the
// field always did; a smaller whole number is seconds. Nothing (nullopt) for
// text that is neither, for negative values and for a rate of 0.
std::optional<long long> ParseJumpText(const std::string& text, int sampleRate);

// The start of an execution block of `executionSize` samples centred on
// sample `at`, kept inside the file: never before 0, and ending at least one
// sample before the end (as a jump to the right stops). 0 for a file no
// longer than the block.
long long BlockStartAround(long long at, long long executionSize, long long totalSamples);

// "0:07.25", "1:30.00", "1:02:03.00": minutes and seconds (with hours when
// there are any), hundredths always shown. Negative times print as 0.
std::string ClockText(double seconds);

// A level range that shows the picture `db` (n values): its low end at the
// 5th percentile of the levels, its high end at the highest level, rounded
// outwards to whole decibels and at least 20 dB apart. Non-finite values are
// ignored; nullopt when nothing is left.
struct LevelRange {
  double low = 0, high = 0;
};
std::optional<LevelRange> FitLevelRange(const double* db, std::size_t n);

}  // namespace kivrel
