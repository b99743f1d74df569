#include "restoration.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "engine_frame.h"
#include "fourier.h"
#include "wav_para.h"
#include "work_memory.h"

namespace kivrel {

namespace {

// The scratch of the calling thread for the forms that take none. Created on
// first use; its large buffers are only address space until touched.
FrameAnalyser& ThreadAnalyser() {
  thread_local FrameAnalyser analyser;
  return analyser;
}

// The frame job for the N samples at `start` of the span, or a job that does
// not fit when the span does not hold them.
FrameJob SpanJob(CWorkMemory& work, const CWavPara& wave, long long start, bool fine) {
  FrameJob job;
  const int N = work.m_ssftSize;
  if (!work.HasArrays() || start < 0 || start + N > (long long)work.m_spanSamples.size()) return job;
  job.samples = work.m_spanSamples.data() + start;
  job.N = N;
  job.n = work.m_bandFftSize;
  job.firstRow = work.m_bandFirst;
  job.lastRow = work.m_bandLast;
  job.fine = fine;
  job.noise = double(wave.m_noiseParameter);
  job.restoredCount = N / 2;
  return job;
}

bool RowFits(const CWorkMemory& work, int f) {
  const size_t B = size_t(work.BinCount());
  return f >= 0 && f < work.m_frameCount && work.m_standardDb.size() >= (size_t(f) + 1) * B &&
         work.m_restoredDb.size() >= (size_t(f) + 1) * B;
}

void CopyToFrameArrays(CWorkMemory& work, const double* standard, const double* restored) {
  const int B = work.BinCount();
  std::copy(standard, standard + B, work.m_framePower.begin());
  std::copy(restored, restored + B, work.m_frameRestored.begin());
}

}  // namespace

void RestoreFrame(const double* samples, double* /*real*/, double* /*imag*/, int N, int n, int lastRow,
                  int firstRow, double* out, int* binCount, double noise, bool fine) {
  if (binCount) *binCount = N / 2;
  FrameJob job;
  job.samples = samples;
  job.N = N;
  job.n = n;
  job.firstRow = firstRow;
  job.lastRow = lastRow;
  job.fine = fine;
  job.noise = noise;
  job.restored = out;
  job.restoredCount = N;
  RunFrameJob(ThreadAnalyser().impl(), job);
}

void AnalyseFrame(CWorkMemory& work, const CWavPara& wave, int f, FrameAnalyser& scratch) {
  if (!RowFits(work, f)) return;
  FrameJob job = SpanJob(work, wave, (long long)f * work.m_interval, work.m_senseMode != 0);
  const size_t row = size_t(f) * size_t(work.BinCount());
  job.standard = work.m_standardDb.data() + row;
  job.restored = work.m_restoredDb.data() + row;
  if (RunFrameJob(scratch.impl(), job)) job.restored[0] = 0;
}

void AnalyseFrame(CWorkMemory& work, const CWavPara& wave, int f) {
  if (!RowFits(work, f)) return;
  AnalyseFrame(work, wave, f, ThreadAnalyser());
  const size_t row = size_t(f) * size_t(work.BinCount());
  CopyToFrameArrays(work, work.m_standardDb.data() + row, work.m_restoredDb.data() + row);
}

void AnalyseSingleFrame(CWorkMemory& work, const CWavPara& wave, int start, bool fine) {
  if (!RowFits(work, 0)) return;
  // Scratch of its own: the result arrays hold the last calculation (and a
  // running one writes them), so the single frame never borrows their rows.
  static thread_local std::vector<double> standard, restored;
  const size_t bins = size_t(work.BinCount());
  if (standard.size() < bins) standard.resize(bins);
  if (restored.size() < bins) restored.resize(bins);
  FrameJob job = SpanJob(work, wave, start, fine);
  job.zeroStandardBin0 = false;
  job.standard = standard.data();
  job.restored = restored.data();
  if (!RunFrameJob(ThreadAnalyser().impl(), job)) return;
  job.restored[0] = 0;
  CopyToFrameArrays(work, job.standard, job.restored);
  ResultsToDb(job.standard, work.m_frameStandardDb.data(), job.restored, work.m_frameRestoredDb.data(),
              work.BinCount());
}

namespace {

// Splits [0, count) into at most `threads` pieces, each a multiple of `step`
// values long but the last, and runs work(piece, begin, end) for every piece,
// the first on the calling thread. The passes' kernels then see the very
// values, at the very alignment, that one pass over the whole array would.
template <class Work>
void ForPieces(int count, int threads, int step, int minimum, const Work& work) {
  int pieces = std::max(1, std::min(threads, count / std::max(minimum, 1)));
  const int length = (count / pieces + step - 1) / step * step;
  pieces = length > 0 ? (count + length - 1) / length : 1;
  std::vector<std::thread> helpers;
  for (int p = 1; p < pieces; ++p)
    helpers.emplace_back([&work, p, length, count] { work(p, p * length, std::min(count, (p + 1) * length)); });
  work(0, 0, std::min(count, length));
  for (std::thread& helper : helpers) helper.join();
}

// Values per piece below which one thread does the whole pass.
constexpr int kMinimumPiece = 1 << 16;
// Pieces start on a multiple of this many values (a whole number of vectors).
constexpr int kPieceStep = 64;

}  // namespace

void ResultsToDb(double* standardPower, double* standardDb, double* restoredPower, double* restoredDb, int count,
                 int threads) {
  if (count <= 0) return;
  const DbPasses& pass = ActiveDbPasses();
  // The floor level is converted like the values, so empty bins sit at the
  // very level of the smallest one.
  auto floorDb = [&](double floor) {
    double db = 0;
    pass.dbOf(&floor, &db, 1, 0.0);
    return db;
  };
  // Largest values and smallest positive ones are the same whichever piece
  // finds them, so the pieces' answers combine exactly.
  const int most = std::max(1, threads);
  std::vector<double> a(size_t(most), 0.0), b(size_t(most), 0.0);
  auto pieces = [&](auto work) { ForPieces(count, most, kPieceStep, kMinimumPiece, work); };

  pieces([&](int p, int begin, int end) {
    a[size_t(p)] = pass.largestFrom0(standardPower + begin, end - begin);
    b[size_t(p)] = pass.largestFrom0(restoredPower + begin, end - begin);
  });
  // The standard result normalised to its largest power, as PowerToDb does.
  double amax = *std::max_element(a.begin(), a.end());
  if (amax <= 0) amax = 1;
  // Restored powers are mapped linearly onto the standard result's range of
  // natural-log levels, then back to powers.
  double u = *std::max_element(b.begin(), b.end());
  if (u <= 0) u = 1;
  const double w = std::log(amax);
  std::fill(a.begin(), a.end(), 1.0);
  std::fill(b.begin(), b.end(), 0.0);
  pieces([&](int p, int begin, int end) {
    a[size_t(p)] = pass.scaleAndFloor(standardPower + begin, end - begin, amax, false);
    b[size_t(p)] = pass.mapExpLargest(restoredPower + begin, end - begin, w, u);
  });
  const double standardFloorDb = floorDb(*std::min_element(a.begin(), a.end()));
  double c = *std::max_element(b.begin(), b.end());
  if (c <= 0) c = 1;
  std::fill(b.begin(), b.end(), 1.0);
  pieces([&](int p, int begin, int end) {
    pass.dbOf(standardPower + begin, standardDb + begin, end - begin, standardFloorDb);
    b[size_t(p)] = pass.scaleAndFloor(restoredPower + begin, end - begin, c, true);
  });
  const double restoredFloorDb = floorDb(*std::min_element(b.begin(), b.end()));
  pieces([&](int, int begin, int end) {
    pass.dbOf(restoredPower + begin, restoredDb + begin, end - begin, restoredFloorDb);
  });
}

void AlignRestoredLevels(const double* standardDb, double* restoredDb, int frameCount, int binCount, bool fine,
                         int threads) {
  const int B = binCount;
  if (B < 2 || frameCount <= 0) return;
  const int most = std::max(1, threads);
  const int minimumFrames = std::max(1, kMinimumPiece / B);
  double top = 1.0;
  if (fine) {
    // The running maximum starts at the sentinel 1.0, which the first value
    // met replaces (dB values are never above 0).
    std::vector<double> tops(size_t(most), 1.0);
    ForPieces(frameCount, most, 1, minimumFrames, [&](int p, int from, int to) {
      double t = 1.0;
      for (int f = from; f < to; ++f)
        for (int k = 1; k < B; ++k) {
          const double v = restoredDb[size_t(f) * B + k];
          if (t == 1.0 || v > t) t = v;
        }
      tops[size_t(p)] = t;
    });
    for (double t : tops)
      if (t != 1.0 && (top == 1.0 || t > top)) top = t;
  }
  ForPieces(frameCount, most, 1, minimumFrames, [&](int, int from, int to) {
    for (int f = from; f < to; ++f) {
      const double* S = standardDb + size_t(f) * B;
      double* R = restoredDb + size_t(f) * B;
      if (top != 1.0)
        for (int k = 1; k < B; ++k) R[k] -= top;
      double ms = 0, mr = 0;
      for (int k = 1; k < B; ++k) ms += S[k];
      for (int k = 1; k < B; ++k) mr += R[k];
      ms /= B - 1;
      mr /= B - 1;
      const double shift = mr - ms;
      for (int k = 1; k < B; ++k) R[k] = std::min(R[k] - shift, 0.0);
    }
  });
}

}  // namespace kivrel
