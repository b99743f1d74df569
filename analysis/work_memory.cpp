#include "work_memory.h"

#include <algorithm>
#include <new>

#include "wav_para.h"

namespace kivrel {

bool IsValidFrameSize(long n) {
  for (long size = 256; size <= kMaxFrameSize; size *= 2)
    if (n == size) return true;
  return false;
}

long long SpanLength(long long ssftSize, long long interval, long long frameCount) {
  return ssftSize + interval * (frameCount - 1);
}

int CWorkMemory::SetGeometry(int ssftSize, int executionSize, int senseMode, int interval, int frameCount) {
  if (SpanLength(ssftSize, interval, frameCount) > executionSize) return kResultBadInput;
  // A geometry the analysis cannot run (no frames, a frame size without a
  // transform, a hop that does not advance) is refused like one that does not fit.
  if (!IsValidFrameSize(ssftSize) || interval < 1 || frameCount < 1) return kResultBadInput;

  // An edited block can ask for absurd frame counts (hop 1, hundreds of
  // thousands of frames); refuse them as an allocation failure instead of
  // letting the system swap itself to death filling them.
  const long long bins = ssftSize / 2;
  // The bound counts four F x B arrays, as when the powers had arrays of
  // their own, so that the same geometries are refused as ever.
  const long long bytes = 8LL * (4LL * frameCount * bins + 4LL * frameCount + SpanLength(ssftSize, interval, frameCount));
  if (bytes > kMaxAnalysisBytes) {
    Free();
    return kResultNoMemory;
  }

  Free();
  m_ssftSize = ssftSize;
  m_executionSize = executionSize;
  m_interval = interval;
  m_frameCount = frameCount;
  m_senseMode = senseMode;
  m_spanLength = int(SpanLength(ssftSize, interval, frameCount));
  if (senseMode != 0) {
    m_bandFirst = 1;
    m_bandFftSize = ssftSize == 256 ? 32 : 64;
    m_bandLast = ssftSize == 256 ? 15 : 31;
  } else {
    m_bandFftSize = 4;
    m_bandLast = 1;
    m_bandFirst = 0;
  }

  const size_t n = size_t(ssftSize);
  const size_t f = size_t(frameCount);
  const size_t fb = f * (n / 2);
  try {
    m_pitchHarmonicLevel.assign(f, 0.0);
    m_frameLevel.assign(f, 0.0);
    m_pitchLevel.assign(f, 0.0);
    m_pitchHz.assign(f, 0.0);
    m_spanSamples.assign(size_t(m_spanLength), 0.0);
    m_frameReal.assign(n, 0.0);
    m_frameImag.assign(n, 0.0);
    m_framePower.assign(n, 0.0);
    m_framePhase.assign(n, 0.0);
    m_frameRestored.assign(n, 0.0);
    m_frameStandardDb.assign(n, 0.0);
    m_frameRestoredDb.assign(n, 0.0);
    // Written by the calculation before they are read: not filled.
    m_standardDb.resize(fb);
    m_restoredDb.resize(fb);
  } catch (const std::bad_alloc&) {
    Free();
    return kResultNoMemory;
  }
  return kResultOk;
}

void CWorkMemory::Free() {
  for (std::vector<double>* v :
       {&m_pitchHarmonicLevel, &m_frameLevel, &m_pitchLevel, &m_pitchHz, &m_frameReal, &m_frameImag,
        &m_framePower, &m_framePhase, &m_frameRestored, &m_frameStandardDb, &m_frameRestoredDb})
    *v = {};
  m_spanSamples = {};
  m_standardDb = {};
  m_restoredDb = {};
  m_ssftSize = m_executionSize = m_spanLength = m_bandFftSize = m_bandLast = m_bandFirst = 0;
  m_interval = m_frameCount = m_senseMode = 0;
}

void CWorkMemory::CopySpan(const double* analysisInput, size_t inputSize, int spanOffset) {
  for (size_t i = 0; i < m_spanSamples.size(); ++i) {
    const long long k = (long long)spanOffset + (long long)i;
    m_spanSamples[i] = (k >= 0 && k < (long long)inputSize) ? analysisInput[size_t(k)] : 0.0;
  }
}

int FitFrameCount(int ssftSize, int executionSize, int interval, int& frameCount) {
  if (SpanLength(ssftSize, interval, frameCount) <= executionSize) return kResultOk;
  if (interval < 1) return kResultBadInput;
  const int fitted = (executionSize - ssftSize - 1) / interval;
  if (fitted < 10) return kResultBadInput;
  frameCount = fitted;
  return kResultOk;
}

}  // namespace kivrel
