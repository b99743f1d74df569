// Wideband phase restoration: per frame, the standard Hamming spectrum and the
// restored spectrum (whiten, split into bands with a sliding short transform,
// re-analyse the bands, sum), the conversion of both results to dB and the
// alignment of the restored result to the standard one.
#pragma once

#include <memory>

namespace kivrel {

class CWavPara;
class CWorkMemory;

// Scratch of one analysing thread: the fixed-capacity buffers of the
// restoration (frame power and phase, band matrix, band arrays) plus whatever
// the fast engine caches. One per thread; reused for every frame.
class FrameAnalyser {
 public:
  FrameAnalyser();
  ~FrameAnalyser();
  FrameAnalyser(const FrameAnalyser&) = delete;
  FrameAnalyser& operator=(const FrameAnalyser&) = delete;
  struct Impl;
  Impl& impl() { return *m_impl; }

 private:
  std::unique_ptr<Impl> m_impl;
};

// Restoration of one frame (N samples). out gets N values, the first N/2 used;
// a silent frame (peak-to-peak below 5) gives -1 in the first N/2 bins.
// real and imag are the caller's scratch; this form works in the calling
// thread's own FrameAnalyser and leaves them alone. Arguments beyond the
// fixed capacities leave out untouched.
void RestoreFrame(const double* samples, double* real, double* imag, int N, int n, int lastRow, int firstRow,
                  double* out, int* binCount, double noise, bool fine);

// The frame step for frame f: writes the standard and restored power of the
// frame into row f of m_standardDb and m_restoredDb (FinishCalculation turns
// them into dB). This form also copies them into the frame arrays.
void AnalyseFrame(CWorkMemory& work, const CWavPara& wave, int f);
// The same frame step with a thread's own scratch: touches nothing of the
// work memory but row f of the two results, so frames can run in parallel.
void AnalyseFrame(CWorkMemory& work, const CWavPara& wave, int f, FrameAnalyser& scratch);

// Converts both results (count values each) to dB. The power and dB arrays
// may be the same (conversion in place); the powers are changed either way.
// Long arrays are shared among up to `threads` threads, with the same values.
void ResultsToDb(double* standardPower, double* standardDb, double* restoredPower, double* restoredDb, int count,
                 int threads = 1);

// Maps the restored dB result onto the standard one frame by frame (frames
// shared among up to `threads` threads).
void AlignRestoredLevels(const double* standardDb, double* restoredDb, int frameCount, int binCount, bool fine,
                         int threads = 1);

// Single-frame analysis of the N samples at `start` within the span: fills
// m_frameStandardDb and m_frameRestoredDb (B values each).
void AnalyseSingleFrame(CWorkMemory& work, const CWavPara& wave, int start, bool fine);

}  // namespace kivrel
