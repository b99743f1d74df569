// One score for one take: the window and kivrel-cli compare both score a take
// through this, so that the same files give the same figures wherever they
// are asked for. Safe to call off the window's thread (it touches nothing but
// the two files).
#pragma once

#include <string>

#include "practice/take_comparison.h"

namespace kivrel {

// The stretch of the model's file the take imitates, in frames of that file;
// a negative count runs to the end of the file.
struct ModelStretch {
  long long firstFrame = 0;
  long long frameCount = -1;
};

enum class ScoreFailure { kNone, kModelUnreadable, kTakeUnreadable, kNotComparable };

struct TakeScore {
  ScoreFailure failure = ScoreFailure::kNone;
  std::string error;  // why not, for the log (empty when scored)
  TakeComparison comparison;
  bool ok() const { return failure == ScoreFailure::kNone; }
};

// Reads only the model's stretch and the whole take (every channel mixed to
// one) and compares them; speech is found in each by its own level and voice,
// so silence or noise at either end changes little.
TakeScore ScoreTakeFiles(const std::string& modelPath, ModelStretch model, const std::string& takePath);

}  // namespace kivrel
