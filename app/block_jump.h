// How far a jump may move the execution block inside the file.
#pragma once

namespace kivrel {

// Backwards by d samples: never before the start of the file.
inline long long JumpLeftDistance(long long d, long long startPos) { return d > startPos ? startPos : d; }

// Forwards by d samples: a block that would reach the end stops one sample
// before it; a block already there stays (0).
inline long long JumpRightDistance(long long d, long long startPos, long long executionSize, long long totalSamples) {
  if (startPos + executionSize + d >= totalSamples) {
    d = totalSamples - executionSize - startPos - 1;
    if (d <= 0) d = 0;
  }
  return d;
}

}  // namespace kivrel
