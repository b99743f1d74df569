// The geometry of one analysis (frame size, hop, frame count, sense mode) and
// every array the analysis fills: the span being analysed, per-frame scratch,
// the standard and restored results in linear and dB form, and the per-frame
// pitch results.
#pragma once

#include <vector>

#include "large_array.h"

namespace kivrel {

// The F x B result arrays (frame-major).
using ResultArray = LargeArray;

// Hard limits of the fixed-size buffers.
constexpr int kMaxFrameSize = 32768;       // largest N
constexpr int kMaxBandSize = 64;           // largest band transform
constexpr int kPlayImage1Samples = 960000;   // single-range play image
constexpr int kPlayImage2Samples = 1920000;  // model + take play image

// Upper bound for the arrays of one geometry (bytes).
constexpr long long kMaxAnalysisBytes = 3LL << 30;

// The frame sizes a parameter block may choose.
bool IsValidFrameSize(long n);

class CWorkMemory {
 public:
  CWorkMemory() = default;
  CWorkMemory(const CWorkMemory&) = delete;
  CWorkMemory& operator=(const CWorkMemory&) = delete;

  int SetGeometry(int ssftSize, int executionSize, int senseMode, int interval, int frameCount);
  void Free();
  bool HasArrays() const { return m_ssftSize > 0; }
  int BinCount() const { return m_ssftSize / 2; }

  // Copies the span out of the execution block at spanOffset (raw sample
  // values). Samples the block does not hold read as 0.
  void CopySpan(const double* analysisInput, size_t inputSize, int spanOffset);
  void CopySpan(const std::vector<double>& analysisInput, int spanOffset) {
    CopySpan(analysisInput.data(), analysisInput.size(), spanOffset);
  }
  void CopySpan(const LargeArray& analysisInput, int spanOffset) {
    CopySpan(analysisInput.data(), analysisInput.size(), spanOffset);
  }

  // Arrays, in the documented order.
  std::vector<double> m_pitchHarmonicLevel;
  std::vector<double> m_frameLevel;
  std::vector<double> m_pitchLevel;
  std::vector<double> m_pitchHz;
  LargeArray m_spanSamples;
  std::vector<double> m_frameReal, m_frameImag;
  std::vector<double> m_framePower;
  std::vector<double> m_framePhase;
  std::vector<double> m_frameRestored;
  std::vector<double> m_frameStandardDb;
  std::vector<double> m_frameRestoredDb;
  // The results of a calculation, F x B each. The frame step writes each
  // frame's standard and restored power into its row; FinishCalculation
  // turns them into dB in place (and aligns the restored levels). Left
  // uninitialised by SetGeometry: until a calculation has finished they hold
  // nothing to read.
  ResultArray m_standardDb;
  ResultArray m_restoredDb;

  int m_ssftSize = 0;
  int m_executionSize = 0;
  int m_spanLength = 0;
  int m_bandFftSize = 0;
  int m_bandLast = 0;
  int m_bandFirst = 0;
  int m_interval = 0;
  int m_frameCount = 0;
  int m_senseMode = 0;
};

// Reduces frameCount so that the frames fit into executionSize. Returns 2 (and
// leaves frameCount alone) when fewer than 10 frames would remain.
int FitFrameCount(int ssftSize, int executionSize, int interval, int& frameCount);

// Span length of a geometry: N + hop * (F - 1), in 64 bits so that absurd
// inputs cannot overflow.
long long SpanLength(long long ssftSize, long long interval, long long frameCount);

}  // namespace kivrel
