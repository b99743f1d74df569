/*
 * Moves the execution block through a sound and changes how much of it is analysed. Positions are
 * nested: m_startPos places the block in the file, m_spanOffset places the span in the block, and
 * a selected range counts from the start of the span. The range and reset functions work out a
 * frame count and hand it to ApplyFrames, which sets the geometry, places the span and writes the
 * new parameter block. AdvanceBlock keeps the geometry and shifts block and span.
 */
#include "sound/block_model.h"

#include <algorithm>

#include "analysis/analysis_setup.h"
#include "analysis/parameter_block.h"
#include "analysis/restoration.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "sound/sound_messages.h"

namespace kivrel {

namespace {

bool PairReady(const CWavPara& wave, const CWorkMemory& work) {
  return work.HasArrays() && wave.m_executionSize > 0 &&
         wave.m_analysisInput.size() >= size_t(wave.m_executionSize);
}

// Copies the span at the pair's offset and analyses its first frame.
void ShowSpan(CWavPara& wave, CWorkMemory& work) {
  if (!PairReady(wave, work)) return;
  MoveSpan(wave, work, wave.m_spanOffset);
}

// A new geometry of `frames` frames over the block; the span starts at
// `spanOffset` (samples of the block).
SpanChange ApplyFrames(CWavPara& wave, CWorkMemory& work, int frames, int spanOffset) {
  SpanChange change;
  // Ten frames are the least accepted. Zero or negative counts from short ranges also end here,
  // before the pair is changed.
  if (frames <= 9) {
    change.kind = SpanChange::kTooShort;
    change.message = sound_messages::kDataTooShort;
    return change;
  }
  if (work.SetGeometry(work.m_ssftSize, wave.m_executionSize, work.m_senseMode, work.m_interval, frames) != 0) {
    change.kind = SpanChange::kNoMemory;
    change.message = sound_messages::kAllocationFailed;
    return change;
  }
  // The span is placed only after SetGeometry succeeds, so a refusal leaves its offset and length
  // as they were.
  wave.m_spanOffset = spanOffset;
  wave.SetSpanLength(work.m_spanLength);
  ShowSpan(wave, work);
  change.kind = SpanChange::kChanged;
  change.parameterBlock = WriteParameterBlock(wave, work, work.m_senseMode);
  return change;
}

// A sound is loaded and the work memory knows its frame size and hop.
bool HasGeometry(const CWavPara& wave, const CWorkMemory& work) {
  return !wave.m_analysisInput.empty() && work.m_ssftSize > 0 && work.m_interval > 0;
}

// With a block of 10000 samples, m_ssftSize 1024 and m_interval 100, this gives (10000 - 1024 - 1)
// / 100 = 89 frames.
int FramesFillingBlock(const CWavPara& wave, const CWorkMemory& work) {
  if (work.m_interval <= 0) return 0;
  return (wave.m_executionSize - work.m_ssftSize - 1) / work.m_interval;
}

}  // namespace

// With a bound and block of 1000 in a file of 2500 samples, the step from 0 is 1000, the step from
// 1000 is 2500 - 1000 - 1000 - 1 = 499, and from 1499 it is 0, which ends the advance.
int BlockStepDistance(const CWavPara& wave) {
  const int bound = wave.m_maxExecutionSize;
  if (bound <= 0 || wave.m_totalSamples < bound) return 0;
  const long long reach = static_cast<long long>(wave.m_startPos) + wave.m_executionSize + bound;
  if (reach >= wave.m_totalSamples)
    return int(static_cast<long long>(wave.m_totalSamples) - wave.m_executionSize - wave.m_startPos - 1);
  return bound;
}

BlockAdvance AdvanceBlock(CWavPara& wave, CWorkMemory& work) {
  BlockAdvance advance;
  const int d = BlockStepDistance(wave);
  if (d <= 0) return advance;
  wave.m_startPos += d;
  wave.FillAnalysisInput();
  // The offset counts from the block's start, so it falls by d to keep the same sound in view:
  // after a step of 499, 700 becomes 201, while 300 is held at 0.
  wave.m_spanOffset = std::clamp(wave.m_spanOffset - d, 0, std::max(wave.m_maxSpanOffset, 0));
  ShowSpan(wave, work);
  advance.moved = true;
  advance.distance = d;
  advance.shortfall = wave.m_maxExecutionSize - d;
  return advance;
}

PlayCursor CursorAfterAdvance(PlayRange range, int shortfall, int sampleRate, double speed) {
  PlayCursor c;
  const int left = range.length - shortfall;
  // Nothing of the range is left to hear in the new block: no cursor (the
  // step's divisor would otherwise reach zero).
  if (left <= 0) return c;
  c.active = true;
  // After a step of 499 with a bound of 1000 the shortfall is 501, so a range of 1000 from 0 goes
  // on at 501 with 499 left.
  c.cursor = shortfall + range.start;
  c.remainingMs = RangeDurationMs(SlowedLength(left, speed), sampleRate);
  c.step = CursorStep(left, c.remainingMs);
  c.limitEnd = range.end();
  return c;
}

int StreamTimerPeriodMs(int maxExecutionSize, int sampleRate, double speed) {
  if (sampleRate <= 0 || maxExecutionSize <= 0) return 1;
  // A slowed length of 44100 at 44100 Hz gives 1000 - 5 = 995 ms; one of 100 gives 2 - 5, which is
  // raised to 1.
  const long long period = SlowedLength(maxExecutionSize, speed) * 1000 / sampleRate - 5;
  return int(std::clamp<long long>(period, 1, 0x7fffffff));
}

SpanChange ResetFramesToBlock(CWavPara& wave, CWorkMemory& work) {
  return ApplyFrames(wave, work, FramesFillingBlock(wave, work), 0);
}

SpanChange SetAnalysisRange(CWavPara& wave, CWorkMemory& work, PlayRange range, int shownSamples) {
  SpanChange change;
  if (!HasGeometry(wave, work) || range.length == shownSamples || range.start < 0 || range.length <= 0)
    return change;
  int length = range.length;
  const long long excess = static_cast<long long>(wave.m_spanOffset) + range.start + length - wave.m_executionSize;
  // A range running past the block is cut at its end: offset 2000, start 500 and length 8000 in a
  // block of 10000 exceed it by 500, leaving 7500. A cut that leaves too little is refused by
  // ApplyFrames.
  if (excess > 0) length -= int(excess);
  const int frames = (length - work.m_ssftSize - 1) / work.m_interval;
  return ApplyFrames(wave, work, frames, wave.m_spanOffset + range.start);
}

SpanChange ClearAnalysisRange(CWavPara& wave, CWorkMemory& work) {
  SpanChange change;
  if (!HasGeometry(wave, work)) return change;
  wave.FillAnalysisInput();
  return ApplyFrames(wave, work, FramesFillingBlock(wave, work), 0);
}

}  // namespace kivrel
