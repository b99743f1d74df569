/*
 * Takes a loaded sound and its work memory to an analysed first frame. SetUpPairWithDefaults picks
 * the sizes by sample rate and hands them to SetUpPair, which stops at the first step refused.
 * MoveSpan repeats just the copy and the analysis, so it needs the geometry and the filled input
 * of an earlier set-up.
 */
#include "analysis/analysis_setup.h"

#include "analysis/restoration.h"

namespace kivrel {

AnalysisDefaults DefaultsForRate(int sampleRate) {
  AnalysisDefaults d;
  d.lowRate = sampleRate < kLowRateBelowHz;
  if (d.lowRate) {
    d.frameSize = 2048;
    d.freqHigh = 6000;
    d.dbLow = -130;
  }
  return d;
}

long DefaultFrameCount(long executionSize, long frameSize, long hop) {
  if (hop <= 0) return 0;
  // 100000 samples with frames of 4096 every 512 give 95903 / 512, so 187 frames.
  return (executionSize - frameSize - 1) / hop;
}

PairSetUp SetUpPair(CWavPara& wave, CWorkMemory& work, int frameSize, int hop, int frames, int senseMode) {
  PairSetUp result;
  result.geometry = work.SetGeometry(frameSize, wave.m_executionSize, senseMode, hop, frames);
  if (result.geometry != kResultOk) {
    work.Free();
    return result;
  }
  const AnalysisDefaults d = DefaultsForRate(wave.m_sampleRate);
  if (wave.SetDisplayRange(d.freqLow, d.freqHigh, d.dbLow, d.dbHigh) != kResultOk) {
    // Unlike a refused geometry, this does not free the work memory, though no span is copied.
    result.displayRange = false;
    return result;
  }
  wave.SetSpanLength(work.m_spanLength);
  wave.FillAnalysisInput();
  work.CopySpan(wave.m_analysisInput, wave.m_spanOffset);
  AnalyseSingleFrame(work, wave, 0, senseMode != 0);
  return result;
}

PairSetUp SetUpPairWithDefaults(CWavPara& wave, CWorkMemory& work) {
  const AnalysisDefaults d = DefaultsForRate(wave.m_sampleRate);
  const long frames = DefaultFrameCount(wave.m_executionSize, d.frameSize, d.hop);
  return SetUpPair(wave, work, d.frameSize, d.hop, int(frames), 0);
}

bool MoveSpan(CWavPara& wave, CWorkMemory& work, long long offset) {
  if (wave.m_analysisInput.empty() || work.m_ssftSize <= 0 || wave.m_executionSize < work.m_ssftSize) return false;
  // A negative limit counts as 0. With a limit of 1000, an offset of 1500 becomes 1000 and -20
  // becomes 0, before the cast to int could cut it.
  const long long last = wave.m_maxSpanOffset > 0 ? wave.m_maxSpanOffset : 0;
  wave.m_spanOffset = int(offset < 0 ? 0 : offset > last ? last : offset);
  work.CopySpan(wave.m_analysisInput, wave.m_spanOffset);
  AnalyseSingleFrame(work, wave, 0, work.m_senseMode != 0);
  return true;
}

}  // namespace kivrel
