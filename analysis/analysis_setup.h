// How a freshly loaded sound (or take) is set up for analysis: the default
// frame size, hop and display ranges for its sample rate, and the one sequence
// that gives a loaded pair its geometry, its display ranges, its span and the
// analysis of its first frame. The window's open, the take loader and the
// command-line analysis all go through here.
#pragma once

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"

namespace kivrel {

// Below this rate the smaller frame and the lower display ranges apply.
inline constexpr int kLowRateBelowHz = 22050;

struct AnalysisDefaults {
  bool lowRate = false;
  int frameSize = 4096;
  int hop = 512;
  int freqLow = 0, freqHigh = 8000;
  double dbLow = -160, dbHigh = 0;
};
AnalysisDefaults DefaultsForRate(int sampleRate);

// As many frames of `frameSize` every `hop` as fit into the execution block
// (C division, so a block too short gives 0 or less).
long DefaultFrameCount(long executionSize, long frameSize, long hop);

// What went wrong setting a pair up; the caller words the message.
struct PairSetUp {
  int geometry = kResultOk;   // SetGeometry's code
  bool displayRange = true;   // the default display ranges were accepted
  bool ok() const { return geometry == kResultOk && displayRange; }
};

// Gives a loaded pair the geometry (frameSize, hop, frames, sense mode) and
// the default display ranges of its rate, sets the span length, fills the
// analysis input, copies the span at wave.m_spanOffset and analyses its first
// frame. On a geometry failure the work memory is freed, so that nothing can
// run on the geometry of an earlier sound.
PairSetUp SetUpPair(CWavPara& wave, CWorkMemory& work, int frameSize, int hop, int frames, int senseMode);

// The same with the rate's default frame size and hop and as many frames as fit.
PairSetUp SetUpPairWithDefaults(CWavPara& wave, CWorkMemory& work);

// Moves the analysed span to `offset` samples into the execution block,
// clamped to the block, copies it and analyses its first frame. False (and
// nothing done) when the pair has no block or no geometry for it.
bool MoveSpan(CWavPara& wave, CWorkMemory& work, long long offset);

}  // namespace kivrel
