// The full time-frequency calculation: every frame of one or two analysis
// pairs, then the conversion to dB and the alignment. The window runs this on
// its worker thread and turns progress into its progress dialog.
#pragma once

#include <functional>

namespace kivrel {

class CWavPara;
class CWorkMemory;

struct AnalysisPair {
  CWavPara* wave = nullptr;
  CWorkMemory* work = nullptr;
  bool valid() const { return wave && work; }
};

struct CalculationCallbacks {
  // Called once per frame index i = 0 .. F-1, in order, with (100 * i) / F,
  // just before frame i is analysed. Called from a calculating thread.
  std::function<void(int percent)> progress;
  // Read after every frame; true stops the calculation.
  std::function<bool()> cancelled;
};

// Analyses frames 0 .. F-1 (F of the first pair's work memory) of the first
// pair and, when given, the same frames of the second pair, each in the sense
// mode of its own work memory. Uses up to `threads` threads (0: one per core).
// Returns true when every frame was analysed, false when cancelled.
bool RunCalculationFrames(AnalysisPair first, AnalysisPair second, const CalculationCallbacks& callbacks,
                          int threads = 0);

// After a completed calculation: both results to dB in place, restored aligned
// to standard, on up to `threads` threads (0: one per core). Call it once per
// calculation (the powers are gone after it).
void FinishCalculation(CWorkMemory& work, int threads = 0);

}  // namespace kivrel
