#include "pitch.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

#include "work_memory.h"

namespace kivrel {

namespace {

constexpr double kNoLevel = -160;  // dB of "nothing": the bottom of every level scale

struct Spectra {
  const double* S;  // standard dB of one frame
  const double* R;  // restored dB of one frame
  int B;            // bins
};

// The first bin of the largest R in [lo, hi), or -1 when the range is empty.
int FirstPeak(const double* R, int lo, int hi) {
  int best = -1;
  for (int k = std::max(lo, 0); k < hi; ++k)
    if (best < 0 || R[k] > R[best]) best = k;
  return best;
}

// Largest of a[k-1], a[k], a[k+1] that lie inside 0 .. B-1.
double NeighbourMax(const double* a, int k, int B) {
  double m = -HUGE_VAL;
  for (int j = k - 1; j <= k + 1; ++j)
    if (j >= 0 && j < B) m = std::max(m, a[j]);
  return m;
}

constexpr double kLn10Over20 = 0.11512925464970228420;  // ln(10) / 20

// Sum of the linear standard levels of bins 1 .. B-1, then each frame in dB
// relative to the loudest. The sums are the bulk of the pitch extraction (a
// power of ten per bin): frames are shared out over the cores, each summed in
// bin order, so the values do not depend on the number of threads.
void FrameLevels(const CWorkMemory& work, double* level) {
  const int F = work.m_frameCount, B = work.BinCount();
  auto sumFrames = [&](int from, int to) {
    for (int f = from; f < to; ++f) {
      const double* S = work.m_standardDb.data() + size_t(f) * B;
      double sum = 0;
      // 10^(x/20) as e^(x ln10/20): the same value to an ulp or two, at a
      // fraction of the cost of pow.
      for (int k = 1; k < B; ++k) sum += std::exp(S[k] * kLn10Over20);
      level[f] = sum;
    }
  };
  constexpr long long kBinsPerThread = 1 << 18;  // below this a thread costs more than it saves
  const long long bins = (long long)F * B;
  const long long cores = std::max(1u, std::thread::hardware_concurrency());
  const int threads = int(std::max(1LL, std::min({cores, bins / kBinsPerThread, 16LL})));
  auto chunk = [&](int t) { return int((long long)F * t / threads); };
  std::vector<std::thread> pool;
  int spawned = 1;  // chunks 1 .. spawned - 1 run on threads of their own
  try {
    for (; spawned < threads; ++spawned) pool.emplace_back(sumFrames, chunk(spawned), chunk(spawned + 1));
  } catch (const std::system_error&) {
    // No more threads to be had: the chunks left are summed here.
  }
  sumFrames(0, chunk(1));
  sumFrames(chunk(spawned), F);
  for (std::thread& t : pool) t.join();
  double m = 0;
  for (int f = 0; f < F; ++f) m = std::max(m, level[f]);
  if (m > 0)
    for (int f = 0; f < F; ++f) level[f] = level[f] / m > 0 ? 20 * std::log10(level[f] / m) : kNoLevel;
}

// The pitch bin of one frame: the strongest restored peak in 100 .. 500 Hz,
// moved down by octaves while the lower bin is nearly as strong. Returns -1
// when the frame has no pitch. e gets the restored level at the bin.
int PitchBin(const Spectra& sp, double df, double& e) {
  const double* R = sp.R;
  const int B = sp.B;
  const int lo = int(100 / df);
  const int hi = std::min(int(500 / df), B);
  int d = FirstPeak(R, lo, hi);
  e = d >= 0 ? R[d] : kNoLevel;
  if (d < 0) d = 0;

  // A frame whose strongest peak up to 8 kHz lies above 2 kHz is not voiced.
  const int broad = FirstPeak(R, lo, std::min(int(8000 / df), B));
  if (broad >= 0 && broad > 2000 / df) {
    d = 0;
    e = kNoLevel;
  }

  // Halving stops once it no longer moves (bins wider than 100 Hz make lo 0).
  for (int i = d / 2; i >= lo && i < d && R[i] > e - 40; i /= 2) {
    d = i;
    e = R[i];
  }

  double g = -HUGE_VAL;
  for (int k = 2 * d - 1; k <= 2 * d + 1; ++k)
    if (k >= 0 && k < B) g = std::max(g, R[k]);
  return g > e - 40 ? d : -1;
}

// Linear sum of the standard levels at the harmonics of bin d that stand out
// in the result the canvas shows.
double HarmonicSum(const Spectra& sp, int d, bool showsRestored) {
  double sum = 0;
  for (int k = d; k < sp.B; k += d) {
    const double s = NeighbourMax(sp.S, k, sp.B);
    const bool counts = showsRestored ? NeighbourMax(sp.R, k, sp.B) > sp.R[d] - 20 : s > sp.S[d] - 6;
    if (counts) sum += std::pow(10.0, s / 20);
  }
  return sum;
}

bool NoisyAbove6k(const Spectra& sp, double df) {
  const int k6 = int(6000 / df);
  if (k6 >= sp.B) return false;
  for (int k = std::max(k6, 0); k < sp.B; ++k)
    if (sp.R[k] >= -40) return true;
  return false;
}

// Harmonic levels in dB relative to the strongest, then onto 0 .. 1.
void ScaleHarmonicLevels(double* level, int F) {
  double m = -HUGE_VAL;
  for (int f = 0; f < F; ++f) m = std::max(m, level[f]);
  for (int f = 0; f < F; ++f) {
    double v = kNoLevel;
    if (m > 0 && level[f] / m > 0) v = 20 * std::log10(level[f] / m);
    level[f] = (v + 160) / 160;
  }
}

// Pitch levels onto 0 .. 0.98 between the weakest and the strongest.
void ScalePitchLevels(double* level, int F) {
  if (F <= 0) return;
  const double lo = *std::min_element(level, level + F);
  const double hi = *std::max_element(level, level + F);
  if (!(lo < 0)) return;
  // All equal (typically no pitch anywhere): the bottom of the scale.
  for (int f = 0; f < F; ++f) level[f] = hi - lo == 0 ? 0.0 : (level[f] - lo) / (hi - lo) * 0.98;
}

}  // namespace

void ExtractPitch(CWorkMemory& work, int sampleRate, bool showsRestored) {
  if (!work.HasArrays() || sampleRate <= 0) return;
  const int F = work.m_frameCount, N = work.m_ssftSize, B = N / 2;
  if (F <= 0 || B < 1 || work.m_standardDb.size() < size_t(F) * B || work.m_restoredDb.size() < size_t(F) * B ||
      work.m_pitchHz.size() < size_t(F))
    return;
  const double df = double(sampleRate) / N;

  for (int f = 0; f < F; ++f) {
    work.m_pitchHz[f] = 0;
    work.m_pitchLevel[f] = work.m_frameLevel[f] = work.m_pitchHarmonicLevel[f] = kNoLevel;
  }
  FrameLevels(work, work.m_frameLevel.data());

  for (int f = 0; f < F; ++f) {
    if (!(work.m_frameLevel[f] > -30)) continue;
    const Spectra sp{work.m_standardDb.data() + size_t(f) * B, work.m_restoredDb.data() + size_t(f) * B, B};
    double e = 0;
    const int d = PitchBin(sp, df, e);
    if (d < 0) continue;
    work.m_pitchHz[f] = d * df;
    work.m_pitchLevel[f] = sp.S[d];
    if (d != 0) work.m_pitchHarmonicLevel[f] = HarmonicSum(sp, d, showsRestored);
    if (NoisyAbove6k(sp, df)) {
      work.m_pitchHz[f] = 0;
      work.m_pitchLevel[f] = work.m_pitchHarmonicLevel[f] = kNoLevel;
    }
  }

  for (int f = 0; f < F; ++f) work.m_frameLevel[f] = (work.m_frameLevel[f] + 160) / 160;
  ScaleHarmonicLevels(work.m_pitchHarmonicLevel.data(), F);
  ScalePitchLevels(work.m_pitchLevel.data(), F);
}

}  // namespace kivrel
