// What continuous play and the range commands do to an analysis pair: move
// the execution block on through the file, let the frames fill the block
// again, narrow the analysed span to a selected range and widen it back. The
// window redraws afterwards; nothing here touches a control.
#pragma once

#include <string>

#include "sound/play_cursor.h"
#include "sound/play_image.h"

namespace kivrel {

class CWavPara;
class CWorkMemory;

struct BlockAdvance {
  bool moved = false;
  int distance = 0;   // samples the block moved
  int shortfall = 0;  // m_maxExecutionSize - distance: samples of the new block already heard
};

// How far the next block step goes: m_maxExecutionSize, or near the end of
// the file m_totalSamples - m_executionSize - m_startPos - 1. Zero or less
// when the block cannot move (also for a file shorter than the bound or a
// bound that is not positive).
int BlockStepDistance(const CWavPara& wave);

// Moves the block by BlockStepDistance: m_startPos grows, the block is read
// again, the span offset falls by the distance (clamped to 0 ..
// m_maxSpanOffset), the span is copied and its first frame analysed.
BlockAdvance AdvanceBlock(CWavPara& wave, CWorkMemory& work);

// The play cursor after a block step: the part of the range that the
// shortfall already covered is skipped. Inactive when nothing of it is left.
// At a speed below 1 the cursor takes as long as the slowed play.
PlayCursor CursorAfterAdvance(PlayRange range, int shortfall, int sampleRate, double speed = 1.0);

// The block timer's period: m_maxExecutionSize x 1000 / rate - 5 ms, and at
// least 1 ms for blocks too short to allow the 5 ms lead. At a speed below 1
// the block lasts as long as it takes to play slowed.
int StreamTimerPeriodMs(int maxExecutionSize, int sampleRate, double speed = 1.0);

// Outcome of a geometry change on the pair. On failure `message` is the log
// line and the pair keeps its span; on success `parameterBlock` is the new
// block text (normal or fine as the work memory says).
struct SpanChange {
  enum Kind { kUnchanged, kTooShort, kNoMemory, kChanged };
  Kind kind = kUnchanged;
  std::string message;
  std::string parameterBlock;
  bool ok() const { return kind == kChanged; }
};

// The frames fill the whole execution block again from its start (continuous
// play): span offset 0, frames (m_executionSize - N - 1) / hop.
SpanChange ResetFramesToBlock(CWavPara& wave, CWorkMemory& work);

// "&範囲指定": the analysed span becomes the selected range of the sound's
// waveform panel, with as many frames as fit into it. Nothing changes when the
// range is the whole wave shown (`shownSamples` long).
SpanChange SetAnalysisRange(CWavPara& wave, CWorkMemory& work, PlayRange range, int shownSamples);

// "&範囲解除": the frames fill the execution block again, read afresh from the file.
SpanChange ClearAnalysisRange(CWavPara& wave, CWorkMemory& work);

}  // namespace kivrel
