/*
 * Computes a standard and a restored spectrum for each frame of a sound, turns both into decibels
 * and follows the pitch through them. AnalyseFrames leaves raw powers in the result rows of the
 * work memory; FinishResults then converts those rows in place, and ExtractPitch reads the
 * decibels. That order matters, because the scaling uses the peak over all frames.
 * AnalyseSingleFrame takes the same frame step but scales one frame by itself. The restoration
 * works in one shared set of buffers, so frames must be computed one at a time.
 */
#include "reference_engine.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"

namespace kivrel::reference {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The fixed-capacity buffers of the restoration (one set: this code runs on
// one thread).
struct Buffers {
  std::vector<double> power = std::vector<double>(kMaxFrameSize);
  std::vector<double> phase = std::vector<double>(kMaxFrameSize);
  // One row per band bin, one column per time. Rows are kMaxFrameSize apart whatever the frame
  // size in use, so the index is row * kMaxFrameSize + time.
  std::vector<double> band = std::vector<double>(size_t(kMaxBandSize) * kMaxFrameSize);
  std::vector<double> bandReal = std::vector<double>(kMaxBandSize);
  std::vector<double> bandImag = std::vector<double>(kMaxBandSize);
  std::vector<double> bandPower = std::vector<double>(kMaxBandSize);
  std::vector<double> bandPhase = std::vector<double>(kMaxBandSize);
};

// Built at the first call and kept, so frames do not allocate these again; each RestoreFrame
// overwrites what the one before left.
Buffers& TheBuffers() {
  static Buffers buffers;
  return buffers;
}

}  // namespace

// Works in place: reorders the input by reversed index bits, then joins ever longer partial
// transforms. The forward direction divides by n and the inverse does not, so one after the other
// gives the input back. Returns 0 when done, 1 when out of memory and 2 for a size it cannot take;
// the data is untouched in the last two cases.
int Fft(double* real, double* imag, int n, int inverse) {
  // A power of two has a single bit set, so n & (n - 1) is 0; for 12 it is 8. Below 4 there would
  // be no quarter turn in the table.
  if (n < 4 || (n & (n - 1)) != 0) return 2;
  // A full turn of sines plus a quarter, so that the cosine of step h is simply table[h + n / 4].
  double* table = new (std::nothrow) double[size_t(n + n / 4)];
  int* rev = new (std::nothrow) int[size_t(n)];
  if (!table || !rev) {
    delete[] table;
    delete[] rev;
    return 1;
  }

  // dc starts as 1 - cos and ds as sin of one step, 2 pi / n. The loop adds up differences from
  // there instead of calling sin and cos for each entry.
  double t = std::sin(kPi / n);
  double dc = 2 * t * t;
  double ds = std::sqrt(dc * (2 - dc));
  t = 2 * dc;
  double c = table[n / 4] = 1;
  double s = table[0] = 0;
  for (int i = 1; i < n / 8; ++i) {
    c -= dc;
    dc += t * c;
    s += ds;
    ds -= t * s;
    table[i] = s;
    // The cosine of an angle is the sine of its complement, so one loop fills the first quarter
    // from both ends and meets at n / 8.
    table[n / 4 - i] = c;
  }
  // For n = 4 this index would be 0 and overwrite the sine of 0, hence the test.
  if (n / 8 != 0) table[n / 8] = 0.7071067811865476;
  for (int i = 0; i < n / 4; ++i) table[n / 2 - i] = table[i];
  // The second half turn is the first with its sign changed. The loop must run upwards: from i = n
  // / 2 on it reads entries that it wrote itself earlier.
  for (int i = 0; i < n / 2 + n / 4; ++i) table[i + n / 2] = -table[i];

  // j counts with its bits reversed, carrying from the top bit down: for n = 8 it runs 0, 4, 2, 6,
  // 1, 5, 3, 7.
  int j = 0;
  for (int i = 0; i < n; ++i) {
    rev[i] = j;
    // At the last index all bits of j are set; the carry loop would bring both j and k to 0 and
    // never end.
    if (i == n - 1) break;
    int k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }

  // Each pair is swapped only from its lower index; swapping at both would undo it.
  for (int i = 0; i < n; ++i)
    if (i < rev[i]) {
      std::swap(real[i], real[rev[i]]);
      std::swap(imag[i], imag[rev[i]]);
    }
  // k is the length of the parts already transformed. Each pass joins two of them into 2k, and the
  // table step d halves as the parts double.
  for (int k = 1; k < n; k *= 2) {
    const int k2 = 2 * k;
    const int d = n / k2;
    int h = 0;
    for (int jj = 0; jj < k; ++jj) {
      const double cc = table[h + n / 4];
      const double ss = inverse ? -table[h] : table[h];
      for (int i = jj; i < n; i += k2) {
        const int ik = i + k;
        const double dx = ss * imag[ik] + cc * real[ik];
        const double dy = cc * imag[ik] - ss * real[ik];
        real[ik] = real[i] - dx;
        real[i] += dx;
        imag[ik] = imag[i] - dy;
        imag[i] += dy;
      }
      h += d;
    }
  }
  if (!inverse)
    for (int i = 0; i < n; ++i) {
      real[i] /= n;
      imag[i] /= n;
    }
  delete[] table;
  delete[] rev;
  return 0;
}

// Weights the samples in place: 1 is Hamming, 2 Hann, 3 Blackman. Another kind leaves them alone
// and returns a nonzero code, such as -3 for kind 0 or 1 for kind 4.
int ApplyWindow(double* samples, int n, int kind) {
  if (kind < 1 || kind > 3) return kind - 3;
  if (n < 2) return 0;
  for (int i = 0; i < n; ++i) {
    // Dividing by n - 1 puts the last sample at a full turn, so both ends get the same weight,
    // 0.08 for kind 1. It is also why n below 2 returns early.
    const double theta = 2 * kPi * i / (n - 1);
    double w;
    if (kind == 1)
      w = 0.54 - 0.46 * std::cos(theta);
    else if (kind == 2)
      w = 0.5 - 0.5 * std::cos(theta);
    else
      w = 0.42 - 0.5 * std::cos(theta) + 0.08 * std::cos(2 * theta);
    samples[i] *= w;
  }
  return 0;
}

void PowerAndPhase(const double* real, const double* imag, double* power, double* phase, int n, int* binCount) {
  for (int i = 0; i < n; ++i) {
    const double x = real[i], y = imag[i];
    power[i] = x * x + y * y;
    // Covers the bin at exactly 0, which has no angle, and those so weak that their angle would be
    // mere rounding.
    if (power[i] <= 1e-16) {
      phase[i] = 0;
    } else if (x > 0) {
      phase[i] = std::atan(y / x);
    } else if (x < 0) {
      // atan only covers the right half plane. For x = y = -1 it gives 45 degrees; adding 180
      // makes 225, which the next line folds back to -135.
      phase[i] = std::atan(y / x) + kPi;
      if (phase[i] > kPi) phase[i] -= 2 * kPi;
    } else {
      phase[i] = y > 0 ? kPi / 2 : -kPi / 2;
    }
  }
  *binCount = n / 2;
}

// Scales power in place to a peak of 1 and then writes decibels, so the loudest entry is 0 dB.
// Both pointers may name the same array, since the peak and the floor are found before the last
// loop overwrites anything.
void PowerToDb(double* power, double* db, int count) {
  double m = 0;
  for (int i = 0; i < count; ++i)
    if (power[i] > m) m = power[i];
  // With nothing above zero this avoids dividing by zero, and every entry comes out as 0 dB.
  if (m <= 0) m = 1;
  for (int i = 0; i < count; ++i) power[i] /= m;
  double floor = 1;
  for (int i = 0; i < count; ++i)
    if (power[i] > 0 && power[i] < floor) floor = power[i];
  const double floorDb = 20 * std::log10(floor);
  for (int i = 0; i < count; ++i) db[i] = power[i] > 0 ? 20 * std::log10(power[i]) : floorDb;
}

// Evens out the frame's spectrum while keeping its phases, follows the resulting signal through
// short overlapping bands, and adds up the spectra of how each band moves over time. real and imag
// are scratch space and lose their content. Rows firstRow to lastRow are both included, and n is
// the length of the short transforms.
void RestoreFrame(const double* samples, double* real, double* imag, int N, int n, int lastRow, int firstRow,
                  double* out, int* binCount, double noise, bool fine) {
  Buffers& b = TheBuffers();
  double* P = b.power.data();
  double* phase = b.phase.data();
  int bins = 0;

  *binCount = N / 2;
  for (int i = 0; i < N; ++i) out[i] = 0;
  for (int i = 0; i < N; ++i) {
    real[i] = samples[i];
    imag[i] = 0;
  }
  double hi = samples[0], lo = samples[0];
  for (int i = 0; i < N; ++i) {
    hi = std::max(hi, samples[i]);
    lo = std::min(lo, samples[i]);
  }
  // A nearly level frame is marked with -1 instead of being analysed. Later steps only scale
  // entries above 0, so the marked bins end at the decibel floor.
  if (hi - lo < 5) {
    for (int k = 0; k < N / 2; ++k) out[k] = -1;
    return;
  }

  ApplyWindow(real, N, 1);
  Fft(real, imag, N, 0);
  PowerAndPhase(real, imag, P, phase, N, &bins);
  // Bin 0 is left out so that a constant offset cannot set the peak; the noise term is relative to
  // that peak and so follows the loudness.
  double pmax = 0;
  for (int k = 1; k < N / 2; ++k)
    if (P[k] > pmax) pmax = P[k];
  const double sigma = pmax * noise;
  P[0] = 0;
  for (int k = 0; k < N; ++k) {
    // Strong bins get a gain near 1, a bin equal to sigma gets 0.71 and an empty one 0. The test
    // avoids 0 / 0 when both are zero.
    const double g = P[k] + sigma == 0 ? 0.0 : std::sqrt(P[k] / (P[k] + sigma));
    real[k] = std::cos(phase[k]) * g;
    imag[k] = std::sin(phase[k]) * g;
  }
  Fft(real, imag, N, 1);

  for (int t = 0; t < N; ++t) {
    for (int l = 0; l < n; ++l) {
      // Past the end of the frame the last sample is repeated, so that each t gets a full n
      // values.
      b.bandReal[size_t(l)] = real[std::min(t + l, N - 1)];
      b.bandImag[size_t(l)] = 0;
    }
    Fft(b.bandReal.data(), b.bandImag.data(), n, 0);
    // One sample followed by n-1 copies of the last: every bin is real there.
    if (t == N - 2)
      for (int l = 0; l < n; ++l) b.bandImag[size_t(l)] = 0;
    PowerAndPhase(b.bandReal.data(), b.bandImag.data(), b.bandPower.data(), b.bandPhase.data(), n, &bins);
    for (int l = 0; l < n; ++l)
      b.band[size_t(l) * kMaxFrameSize + size_t(t)] = fine ? b.bandPhase[size_t(l)] : b.bandReal[size_t(l)];
  }

  for (int l = firstRow; l <= lastRow; ++l) {
    for (int t = 0; t < N; ++t) {
      real[t] = b.band[size_t(l) * kMaxFrameSize + size_t(t)];
      imag[t] = 0;
    }
    ApplyWindow(real, N, 1);
    Fft(real, imag, N, 0);
    for (int k = 0; k < N; ++k) P[k] = real[k] * real[k] + imag[k] * imag[k];
    // Drops the row's constant part: only its movement over time counts.
    P[0] = 0;
    const double weight = l == 0 ? 0.5 : 1.0;
    for (int k = 0; k < N; ++k) out[k] += weight * P[k];
  }
}

namespace {

// The frame step on the N samples at s; bin 0 of the standard power is
// zeroed only in the full calculation.
void FrameStep(CWorkMemory& work, const CWavPara& wave, const double* s, bool fine, bool zeroStandardBin0) {
  const int N = work.m_ssftSize;
  double* real = work.m_frameReal.data();
  double* imag = work.m_frameImag.data();
  int bins = 0;
  for (int i = 0; i < N; ++i) {
    imag[i] = 0;
    real[i] = s[i];
  }
  ApplyWindow(real, N, 1);
  Fft(real, imag, N, 0);
  PowerAndPhase(real, imag, work.m_framePower.data(), work.m_framePhase.data(), N, &bins);
  if (zeroStandardBin0) work.m_framePower[0] = 0;
  // Takes the unwindowed samples, since it applies the window itself, and overwrites real and
  // imag; the standard power must therefore be worked out before this call.
  RestoreFrame(s, real, imag, N, work.m_bandFftSize, work.m_bandLast, work.m_bandFirst, work.m_frameRestored.data(),
               &bins, double(wave.m_noiseParameter), fine);
  work.m_frameRestored[0] = 0;
  if (zeroStandardBin0) work.m_framePower[0] = 0;
}

}  // namespace

void AnalyseFrame(CWorkMemory& work, const CWavPara& wave, int f) {
  const int N = work.m_ssftSize, B = N / 2;
  FrameStep(work, wave, work.m_spanSamples.data() + size_t(f) * size_t(work.m_interval), work.m_senseMode != 0,
            true);
  // The result rows hold the frames' powers until FinishResults.
  std::copy(work.m_framePower.begin(), work.m_framePower.begin() + B, work.m_standardDb.begin() + size_t(f) * B);
  std::copy(work.m_frameRestored.begin(), work.m_frameRestored.begin() + B,
            work.m_restoredDb.begin() + size_t(f) * B);
}

// endFrame itself is not computed. FinishResults belongs after the last range, not after each one.
void AnalyseFrames(CWorkMemory& work, const CWavPara& wave, int firstFrame, int endFrame) {
  for (int f = firstFrame; f < endFrame; ++f) AnalyseFrame(work, wave, f);
}

void ResultsToDb(double* standardPower, double* standardDb, double* restoredPower, double* restoredDb, int count) {
  double amax = 0;
  // The peak must be read before PowerToDb, which scales the standard powers to a peak of 1.
  for (int i = 0; i < count; ++i)
    if (standardPower[i] > amax) amax = standardPower[i];
  if (amax <= 0) amax = 1;
  PowerToDb(standardPower, standardDb, count);

  // Stretches the restored values over the same range as the standard ones, as amax to the power r
  // / u. With amax = 10000, a value at half the restored peak becomes 100, or 0.01 of the top,
  // which is -40 dB.
  const double w = std::log(amax);
  double u = 0;
  for (int i = 0; i < count; ++i)
    if (restoredPower[i] > u) u = restoredPower[i];
  if (u <= 0) u = 1;
  for (int i = 0; i < count; ++i)
    if (restoredPower[i] > 0) restoredPower[i] = w * restoredPower[i] / u;
  for (int i = 0; i < count; ++i)
    if (restoredPower[i] > 0) restoredPower[i] = std::exp(restoredPower[i]);
  double c = 0;
  for (int i = 0; i < count; ++i)
    if (restoredPower[i] > c) c = restoredPower[i];
  if (c <= 0) c = 1;
  for (int i = 0; i < count; ++i)
    if (restoredPower[i] > 0) restoredPower[i] /= c;
  double floor = 1;
  for (int i = 0; i < count; ++i)
    if (restoredPower[i] > 0 && restoredPower[i] < floor) floor = restoredPower[i];
  const double floorDb = 20 * std::log10(floor);
  for (int i = 0; i < count; ++i) restoredDb[i] = restoredPower[i] > 0 ? 20 * std::log10(restoredPower[i]) : floorDb;
}

// Shifts each frame's restored decibels so that their mean matches the standard spectrum's. Bin 0
// takes no part and is left as it is.
void AlignRestoredLevels(const double* standardDb, double* restoredDb, int frameCount, int binCount, bool fine) {
  if (binCount < 2) return;
  const int B = binCount;
  if (fine) {
    // 1.0 means that no value has been seen yet; decibels scaled to a peak of 0 never reach it.
    double L = 1.0;
    for (int f = 0; f < frameCount; ++f)
      for (int k = 1; k < B; ++k) {
        const double v = restoredDb[size_t(f) * B + k];
        if (L == 1.0 || v > L) L = v;
      }
    if (L != 1.0)
      for (int f = 0; f < frameCount; ++f)
        for (int k = 1; k < B; ++k) restoredDb[size_t(f) * B + k] -= L;
  }
  for (int f = 0; f < frameCount; ++f) {
    const double* S = standardDb + size_t(f) * B;
    double* R = restoredDb + size_t(f) * B;
    double ms = 0, mr = 0;
    for (int k = 1; k < B; ++k) ms += S[k];
    for (int k = 1; k < B; ++k) mr += R[k];
    ms /= B - 1;
    mr /= B - 1;
    // With a restored mean of -30 and a standard mean of -50, h is 20 and a bin at -10 moves to
    // -30. Where the shift goes upwards, the cap keeps bins from passing 0 dB.
    const double h = mr - ms;
    for (int k = 1; k < B; ++k) R[k] = std::min(R[k] - h, 0.0);
  }
}

// Needs the powers of all frames in place and must run once only: a second run would take the
// decibels for powers.
void FinishResults(CWorkMemory& work) {
  const int count = work.m_frameCount * work.BinCount();
  ResultsToDb(work.m_standardDb.data(), work.m_standardDb.data(), work.m_restoredDb.data(), work.m_restoredDb.data(),
              count);
  AlignRestoredLevels(work.m_standardDb.data(), work.m_restoredDb.data(), work.m_frameCount, work.BinCount(),
                      work.m_senseMode != 0);
}

void AnalyseSingleFrame(CWorkMemory& work, const CWavPara& wave, int start, bool fine) {
  const int B = work.BinCount();
  FrameStep(work, wave, work.m_spanSamples.data() + start, fine, false);
  // Copies, because ResultsToDb scales its power inputs in place and the frame's own powers are to
  // stay as they are.
  std::vector<double> standard(work.m_framePower.begin(), work.m_framePower.begin() + B);
  std::vector<double> restored(work.m_frameRestored.begin(), work.m_frameRestored.begin() + B);
  ResultsToDb(standard.data(), work.m_frameStandardDb.data(), restored.data(), work.m_frameRestoredDb.data(), B);
}

// Expects the decibel rows left by FinishResults. A frame without a pitch gets 0 Hz; the levels
// are brought to a scale starting at 0 only at the end, since that takes the extremes of all
// frames.
void ExtractPitch(CWorkMemory& work, int sampleRate, bool showsRestored) {
  const int F = work.m_frameCount, N = work.m_ssftSize, B = N / 2;
  const double df = double(sampleRate) / N;
  for (int f = 0; f < F; ++f) {
    work.m_pitchHz[f] = 0;
    work.m_pitchLevel[f] = work.m_frameLevel[f] = work.m_pitchHarmonicLevel[f] = -160;
  }

  for (int f = 0; f < F; ++f) {
    const double* S = work.m_standardDb.data() + size_t(f) * B;
    double sum = 0;
    for (int k = 1; k < B; ++k) sum += std::pow(10.0, S[k] / 20);
    work.m_frameLevel[f] = sum;
  }
  double m = 0;
  for (int f = 0; f < F; ++f) m = std::max(m, work.m_frameLevel[f]);
  if (m > 0)
    for (int f = 0; f < F; ++f) {
      const double r = work.m_frameLevel[f] / m;
      work.m_frameLevel[f] = r > 0 ? 20 * std::log10(r) : -160;
    }

  for (int f = 0; f < F; ++f) {
    // Frames 30 dB or more below the loudest keep the 0 Hz and -160 set above.
    if (!(work.m_frameLevel[f] > -30)) continue;
    const double* S = work.m_standardDb.data() + size_t(f) * B;
    const double* R = work.m_restoredDb.data() + size_t(f) * B;
    // The candidate is the strongest restored bin from 100 Hz up to 500 Hz. With bins 43 Hz wide
    // that means bins 2 to 10.
    const int lo = int(100 / df);
    const int hi = std::min(int(500 / df), B);
    int d = 0;
    double e = -160;
    for (int k = lo; k < hi; ++k)
      if (k == lo || R[k] > e) {
        d = k;
        e = R[k];
      }
    const int hi2 = std::min(int(8000 / df), B);
    int q = 0;
    double qv = 0;
    for (int k = lo; k < hi2; ++k)
      if (k == lo || R[k] > qv) {
        q = k;
        qv = R[k];
      }
    // When the strongest bin up to 8000 Hz lies above 2000 Hz, the candidate is dropped: d = 0
    // comes out as 0 Hz and skips the sum of harmonics.
    if (q > 2000 / df) {
      d = 0;
      e = -160;
    }
    // The peak may be a harmonic of a lower voice, so d moves down an octave while the bin at half
    // its place is within 40 dB of the current one. From bin 10 it can go to 5 and then 2, but not
    // below lo.
    for (int i = d / 2; i >= lo && i < d && R[i] > e - 40; i /= 2) {
      d = i;
      e = R[i];
    }
    bool any = false;
    double g = 0;
    // A voice should also show its second harmonic. One bin either side allows for the rounding of
    // d; if none is within 40 dB of the fundamental, the frame stays without a pitch.
    for (int k = 2 * d - 1; k <= 2 * d + 1; ++k)
      if (k >= 0 && k < B && (!any || R[k] > g)) {
        g = R[k];
        any = true;
      }
    if (!any || !(g > e - 40)) continue;
    work.m_pitchHz[f] = d * df;
    work.m_pitchLevel[f] = S[d];
    // A step of 0 would keep the loop over the harmonics from ever ending.
    if (d != 0) {
      double harmonics = 0;
      for (int k = d; k < B; k += d) {
        double ms = -1e300, mr = -1e300;
        for (int j = k - 1; j <= k + 1; ++j)
          if (j >= 0 && j < B) {
            ms = std::max(ms, S[j]);
            mr = std::max(mr, R[j]);
          }
        // The spectrum on show decides which harmonics count, but what is added up is the standard
        // level in both cases.
        const bool counts = showsRestored ? mr > R[d] - 20 : ms > S[d] - 6;
        if (counts) harmonics += std::pow(10.0, ms / 20);
      }
      work.m_pitchHarmonicLevel[f] = harmonics;
    }
    // A restored bin of -40 dB or more from 6000 Hz up marks the frame as noise and takes its
    // pitch back. When the spectrum ends below 6000 Hz there is nothing to test.
    const int k6 = int(6000 / df);
    if (k6 < B) {
      bool noisy = false;
      for (int k = k6; k < B; ++k)
        if (R[k] >= -40) noisy = true;
      if (noisy) {
        work.m_pitchHz[f] = 0;
        work.m_pitchLevel[f] = work.m_pitchHarmonicLevel[f] = -160;
      }
    }
  }

  // Maps -160 to 0 dB onto 0 to 1, so -40 dB becomes 0.75.
  for (int f = 0; f < F; ++f) work.m_frameLevel[f] = (work.m_frameLevel[f] + 160) / 160;

  // Harmonic sums are still plain amplitudes here, while frames without one hold -160. Divided by
  // a positive maximum, that gives a negative ratio, which falls back to -160 and ends as 0.
  double hm = -1e300;
  for (int f = 0; f < F; ++f) hm = std::max(hm, work.m_pitchHarmonicLevel[f]);
  for (int f = 0; f < F; ++f) {
    double v = work.m_pitchHarmonicLevel[f];
    if (hm > 0)
      v = v / hm > 0 ? 20 * std::log10(v / hm) : -160;
    else
      v = -160;
    work.m_pitchHarmonicLevel[f] = (v + 160) / 160;
  }

  // Spreads the levels between the lowest and the highest over 0 to 0.98. With -160 and -20 as the
  // ends, a level of -90 becomes 0.49.
  double plo = 1e300, phi = -1e300;
  for (int f = 0; f < F; ++f) {
    plo = std::min(plo, work.m_pitchLevel[f]);
    phi = std::max(phi, work.m_pitchLevel[f]);
  }
  if (F > 0 && plo < 0)
    for (int f = 0; f < F; ++f)
      work.m_pitchLevel[f] = phi - plo == 0 ? 0.0 : (work.m_pitchLevel[f] - plo) / (phi - plo) * 0.98;
}

}  // namespace kivrel::reference
