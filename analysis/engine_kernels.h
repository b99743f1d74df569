// The fast frame step, written once over a vector type and compiled once per
// instruction set: engine_kernels_<isa>.cpp defines KIVREL_ENGINE_ISA (the
// namespace) and KIVREL_ENGINE_LANES (the wide vector's lanes) and includes
// this file after all library headers. Everything here but RunFrame, DbOf
// and ExpOfPositive has internal linkage, so the variants never share a
// symbol.
//
// What makes it fast, keeping the values of the plain steps within rounding:
// - the frame's real transforms are half-length complex transforms;
// - re-analysis rows travel in pairs (real and imaginary part of one complex
//   transform) and lanes (several transforms in one vector): the summed power
//   of a pair is (|Z[k]|^2 + |Z[N-k]|^2) / 2, so rows need no separating;
// - the band transform is a sliding DFT of only the rows that are summed,
//   restarted from a direct sum every kRestart samples so rounding cannot
//   drift;
// - whitening uses cos(atan2(y, x)) = x / |z|, and band phases come from a
//   vector atan2 accurate to an ulp or two.
#pragma once

#ifndef KIVREL_ENGINE_ISA
#error "define KIVREL_ENGINE_ISA before including engine_kernels.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine_frame.h"
#include "work_memory.h"

namespace kivrel {
namespace KIVREL_ENGINE_ISA {
namespace {

typedef double V1 __attribute__((vector_size(8)));
typedef long long M1 __attribute__((vector_size(8)));
typedef double V2 __attribute__((vector_size(16)));
typedef long long M2 __attribute__((vector_size(16)));
#if KIVREL_ENGINE_LANES >= 4
typedef double V4 __attribute__((vector_size(32)));
typedef long long M4 __attribute__((vector_size(32)));
#endif
#if KIVREL_ENGINE_LANES >= 8
typedef double V8 __attribute__((vector_size(64)));
typedef long long M8 __attribute__((vector_size(64)));
#endif

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = 1.57079632679489661923;
constexpr double kQuarterPi = 0.78539816339744830962;
constexpr double kTanEighthPi = 0.41421356237309504880;
constexpr double kSqrtHalf = 0.70710678118654752440;
// A band bin whose power is at most this has phase 0, as in PowerAndPhase.
constexpr double kPhaseFloor = 1e-16;
// Samples between direct evaluations of the sliding band transform.
constexpr int kRestart = 64;

// ---- lane helpers: the same code runs on one lane and on several ----

template <class V>
inline int LaneCount() {
  return int(sizeof(V) / sizeof(double));
}

// Every lane x (-0.0 included, which V{} + x would turn into +0.0).
template <class V>
inline V Splat(double x) {
  V v;
  for (int j = 0; j < LaneCount<V>(); ++j) v[j] = x;
  return v;
}

template <class V, class M>
inline V Select(M mask, V a, V b) {
  return (V)(((M)a & mask) | ((M)b & ~mask));
}

// Square root of every lane (std::sqrt itself stays scalar: it may set errno).
template <class V>
inline V Sqrt(V v) {
  for (int j = 0; j < LaneCount<V>(); ++j) v[j] = std::sqrt(v[j]);
  return v;
}
#if defined(__SSE2__)
template <>
inline V2 Sqrt<V2>(V2 v) {
  return (V2)_mm_sqrt_pd((__m128d)v);
}
#endif
#if KIVREL_ENGINE_LANES >= 4
template <>
inline V4 Sqrt<V4>(V4 v) {
  return (V4)_mm256_sqrt_pd((__m256d)v);
}
#endif
#if KIVREL_ENGINE_LANES >= 8
template <>
inline V8 Sqrt<V8>(V8 v) {
  V4 half[2];
  __builtin_memcpy(half, &v, sizeof v);
  half[0] = Sqrt(half[0]);
  half[1] = Sqrt(half[1]);
  __builtin_memcpy(&v, half, sizeof v);
  return v;
}
#endif

// atan2 with the conventions of PowerAndPhase: result in (-pi, pi], a zero y
// with negative x gives +pi whatever its sign. The octant is folded onto
// [0, tan(pi/8)] and atan there is z + z^3 g(z^2) with g a degree-10 fit
// (relative error below 1e-17), evaluated in pairs so the chain of
// dependent operations stays short.
template <class V>
inline V Atan2(V y, V x) {
  using M = decltype(x < y);
  const M sign = (M)Splat<V>(-0.0);
  const V ax = (V)((M)x & ~sign), ay = (V)((M)y & ~sign);
  const M steep = ay > ax;
  const V num = Select(steep, ax, ay);
  const V den = Select(steep, ay, ax);
  // Above tan(pi/8): atan(t) = pi/4 + atan((t - 1) / (t + 1)).
  const M folded = num > den * kTanEighthPi;
  const V z = (num - (V)((M)den & folded)) / (den + (V)((M)num & folded));
  const V s = z * z, s2 = s * s, s4 = s2 * s2;
  const V g01 = 0.1999999999999552067782 * s - 0.3333333333333333015966;
  const V g23 = 0.1111111101525636172749 * s - 0.1428571428466654292249;
  const V g45 = 0.07692183190826086563693 * s - 0.09090904578123901890479;
  const V g67 = 0.05858148912802209881646 * s - 0.06664511447381948000098;
  const V g89 = 0.03923165829558719130283 * s - 0.05085449737940259861323;
  const V g = ((g01 + g23 * s2) + (g45 + g67 * s2) * s4) + (g89 - 0.0191768871190622589893 * s2) * (s4 * s4);
  V r = z + z * (s * g);
  r += (V)((M)Splat<V>(kQuarterPi) & folded);
  r = Select(steep, kHalfPi - r, r);
  r = Select(x < 0, kPi - r, r);
  // Negative y negates; atan(y/x) + pi that rounds to pi stays pi rather
  // than wrapping to -pi (and -0 with negative x is pi, not -pi).
  return (V)((M)r ^ ((M)y & sign & (r != kPi)));
}

// ---- transforms ----

template <class V>
inline V Load(const double* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
template <class V>
inline void Store(double* p, V v) {
  __builtin_memcpy(p, &v, sizeof v);
}

#if KIVREL_ENGINE_LANES >= 8
using Wide = V8;
#elif KIVREL_ENGINE_LANES >= 4
using Wide = V4;
#else
using Wide = V2;
#endif

struct Split {
  double* re;
  double* im;
};

// One radix-4 pass of the self-sorting transform: sub-length 4m, stride s
// points of `width` doubles each. The inner loop runs over s * width
// consecutive doubles that share their twiddles, V at a time.
template <class V>
void Radix4Pass(const double* tw, int m, int s, int width, const double* xr, const double* xi, double* yr,
                double* yi) {
  const int span = s * width, step = LaneCount<V>();
  for (int p = 0; p < m; ++p) {
    const V w1r = Splat<V>(tw[6 * p + 0]), w1i = Splat<V>(tw[6 * p + 1]);
    const V w2r = Splat<V>(tw[6 * p + 2]), w2i = Splat<V>(tw[6 * p + 3]);
    const V w3r = Splat<V>(tw[6 * p + 4]), w3i = Splat<V>(tw[6 * p + 5]);
    const size_t in = size_t(p) * span, quarter = size_t(m) * span, out = size_t(4 * p) * span;
    for (int q = 0; q < span; q += step) {
      const size_t a = in + q, b = a + quarter, c = b + quarter, d = c + quarter;
      const V ar = Load<V>(xr + a), ai = Load<V>(xi + a), br = Load<V>(xr + b), bi = Load<V>(xi + b);
      const V cr = Load<V>(xr + c), ci = Load<V>(xi + c), dr = Load<V>(xr + d), di = Load<V>(xi + d);
      const V apcR = ar + cr, apcI = ai + ci;
      const V amcR = ar - cr, amcI = ai - ci;
      const V bpdR = br + dr, bpdI = bi + di;
      const V bmdR = br - dr, bmdI = bi - di;
      const V t1r = amcR + bmdI, t1i = amcI - bmdR;  // (a - c) - i (b - d)
      const V t2r = apcR - bpdR, t2i = apcI - bpdI;
      const V t3r = amcR - bmdI, t3i = amcI + bmdR;  // (a - c) + i (b - d)
      const size_t o = out + q;
      Store(yr + o, apcR + bpdR);
      Store(yi + o, apcI + bpdI);
      Store(yr + o + span, w1r * t1r - w1i * t1i);
      Store(yi + o + span, w1r * t1i + w1i * t1r);
      Store(yr + o + 2 * span, w2r * t2r - w2i * t2i);
      Store(yi + o + 2 * span, w2r * t2i + w2i * t2r);
      Store(yr + o + 3 * span, w3r * t3r - w3i * t3i);
      Store(yi + o + 3 * span, w3r * t3i + w3i * t3r);
    }
  }
}

template <class V>
void Radix2Pass(int s, int width, const double* xr, const double* xi, double* yr, double* yi) {
  const int span = s * width, step = LaneCount<V>();
  for (int q = 0; q < span; q += step) {
    const V ar = Load<V>(xr + q), ai = Load<V>(xi + q), br = Load<V>(xr + q + span), bi = Load<V>(xi + q + span);
    Store(yr + q, ar + br);
    Store(yi + q, ai + bi);
    Store(yr + q + span, ar - br);
    Store(yi + q + span, ai - bi);
  }
}

// A pass over `span` consecutive doubles in the widest vectors that divide it.
template <template <class> class Pass, class... Args>
void InWidestVectors(int span, Args... args) {
  if (span % LaneCount<Wide>() == 0) return Pass<Wide>::Run(args...);
#if KIVREL_ENGINE_LANES >= 8
  if (span % 4 == 0) return Pass<V4>::Run(args...);
#endif
  Pass<V1>::Run(args...);
}

template <class V>
struct Radix4 {
  static void Run(const double* tw, int m, int s, int width, const double* xr, const double* xi, double* yr,
                  double* yi) {
    Radix4Pass<V>(tw, m, s, width, xr, xi, yr, yi);
  }
};
template <class V>
struct Radix2 {
  static void Run(int s, int width, const double* xr, const double* xi, double* yr, double* yi) {
    Radix2Pass<V>(s, width, xr, xi, yr, yi);
  }
};

// Forward transform (unscaled, e^{-2 pi i kt / m}) of `width` interleaved
// sequences (point t of sequence j at t * width + j); y is scratch of the
// same size. Returns where the result ended up (x or y).
Split Transform(const StockhamPlan& plan, int width, double* xr, double* xi, double* yr, double* yi) {
  int n = plan.length, s = 1;
  const double* tw = plan.twiddles.data();
  while (n >= 4) {
    const int m = n / 4;
    InWidestVectors<Radix4>(s * width, tw, m, s, width, (const double*)xr, (const double*)xi, yr, yi);
    tw += 6 * m;
    std::swap(xr, yr);
    std::swap(xi, yi);
    n = m;
    s *= 4;
  }
  if (n == 2) {
    InWidestVectors<Radix2>(s * width, s, width, (const double*)xr, (const double*)xi, yr, yi);
    std::swap(xr, yr);
    std::swap(xi, yi);
  }
  return {xr, xi};
}

// Hamming-windowed spectrum of N real samples, scaled by 1/N, bins 0 .. N/2
// (bins 0 and N/2 with exactly zero imaginary parts). work holds 2N doubles.
void WindowedSpectrum(const FramePlan& plan, const double* samples, double* work, double* Xr, double* Xi) {
  const int N = plan.N, h = N / 2;
  const double* window = plan.hamming.data();
  double* zr = work;
  double* zi = work + h;
  for (int t = 0; t < h; ++t) {
    zr[t] = samples[2 * t] * window[2 * t];
    zi[t] = samples[2 * t + 1] * window[2 * t + 1];
  }
  const Split Z = Transform(plan.half, 1, zr, zi, work + 2 * h, work + 3 * h);
  const double* T = plan.sine.data();
  const int quarter = N / 4;
  Xr[0] = (Z.re[0] + Z.im[0]) / N;
  Xi[0] = 0;
  Xr[h] = (Z.re[0] - Z.im[0]) / N;
  Xi[h] = 0;
  for (int k = 1; k < h; ++k) {
    const double ar = Z.re[k], ai = Z.im[k];
    const double br = Z.re[h - k], bi = -Z.im[h - k];
    const double er = 0.5 * (ar + br), ei = 0.5 * (ai + bi);
    const double orr = 0.5 * (ai - bi), oi = -0.5 * (ar - br);
    const double c = T[k + quarter], s = T[k];
    Xr[k] = (er + (c * orr + s * oi)) / N;
    Xi[k] = (ei + (c * oi - s * orr)) / N;
  }
}

// The unscaled inverse transform of the Hermitian spectrum Y (bins 0 .. N/2)
// into N real samples. work holds 2N doubles.
void RealInverse(const FramePlan& plan, const double* Yr, const double* Yi, double* work, double* out) {
  const int N = plan.N, h = N / 2;
  const double* T = plan.sine.data();
  const int quarter = N / 4;
  double* zr = work;
  double* zi = work + h;
  for (int k = 0; k < h; ++k) {
    const double ar = Yr[k], ai = Yi[k];
    const double br = Yr[h - k], bi = -Yi[h - k];
    const double sr = ar + br, si = ai + bi;
    const double dr = ar - br, di = ai - bi;
    const double c = T[k + quarter], s = T[k];
    const double rr = c * dr - s * di, ri = c * di + s * dr;
    // Z = sum + i * rot, conjugated so the forward transform inverts it.
    zr[k] = sr - ri;
    zi[k] = -(si + rr);
  }
  const Split F = Transform(plan.half, 1, zr, zi, work + 2 * h, work + 3 * h);
  for (int t = 0; t < h; ++t) {
    out[2 * t] = F.re[t];
    out[2 * t + 1] = -F.im[t];
  }
}

// ---- band split and re-analysis ----

// Per-lane constants of one batch: the rows in the real-part lanes (a) and in
// the imaginary-part lanes (b).
template <class V>
struct BatchRows {
  V rotAr, rotAi, rotBr, rotBi;  // e^{+2 pi i l / n}: one slide of the band window
  V weightA, weightB;            // 1, sqrt(1/2) for row 0 (weight 0.5 in power), 0 for an empty lane
  V cosA[kMaxBandSize], sinA[kMaxBandSize], cosB[kMaxBandSize], sinB[kMaxBandSize];  // direct sum
};

template <class V>
void PrepareBatch(const FrameJob& job, const BandPlan& band, int batch, BatchRows<V>& rows) {
  const int L = LaneCount<V>(), n = job.n, quarter = n / 4;
  const int rowCount = job.lastRow - job.firstRow + 1;
  const double* T = band.sine.data();
  for (int half = 0; half < 2; ++half)
    for (int j = 0; j < L; ++j) {
      const int slot = batch * 2 * L + half * L + j;
      const bool used = slot < rowCount;
      const int l = job.firstRow + slot;
      V& rotR = half ? rows.rotBr : rows.rotAr;
      V& rotI = half ? rows.rotBi : rows.rotAi;
      V& weight = half ? rows.weightB : rows.weightA;
      V* cosV = half ? rows.cosB : rows.cosA;
      V* sinV = half ? rows.sinB : rows.sinA;
      rotR[j] = used ? T[l + quarter] : 0.0;
      rotI[j] = used ? T[l] : 0.0;
      weight[j] = !used ? 0.0 : l == 0 ? kSqrtHalf : 1.0;
      for (int m = 0; m < n; ++m) {
        const int index = int((long(l) * m) % n);
        cosV[m][j] = used ? T[index + quarter] : 0.0;
        sinV[m][j] = used ? -T[index] : 0.0;
      }
    }
}

// The band value a row contributes at one sample: the phase of the band bin
// (fine) or its real part (normal), from the unscaled sums.
template <class V>
inline V BandValue(V sumR, V sumI, double invN, bool fine) {
  const V x = sumR * invN;
  if (!fine) return x;
  const V y = sumI * invN;
  const V power = x * x + y * y;
  return Select(power <= kPhaseFloor, Splat<V>(0.0), Atan2(y, x));
}

// Band rows of one batch for every sample, windowed for the re-analysis,
// into (xr, xi).
template <class V>
void SlideBands(const FrameJob& job, const BatchRows<V>& rows, const double* ext, const double* window, double* xr,
                double* xi) {
  const int N = job.N, n = job.n, L = LaneCount<V>();
  const double invN = 1.0 / n;
  for (int t0 = 0; t0 < N; t0 += kRestart) {
    V ar = Splat<V>(0), ai = ar, br = ar, bi = ar;
    for (int m = 0; m < n; ++m) {
      const V v = Splat<V>(ext[t0 + m]);
      ar += v * rows.cosA[m];
      ai += v * rows.sinA[m];
      br += v * rows.cosB[m];
      bi += v * rows.sinB[m];
    }
    const int end = std::min(N, t0 + kRestart);
    for (int t = t0; t < end; ++t) {
      const double w = window[t];
      if (t == N - 2) {
        // The band input is one sample and n-1 copies of the last, so every
        // bin is real: its phase is 0 or pi, not the sign of rounding noise.
        ai = Splat<V>(0);
        bi = ai;
      }
      Store(xr + size_t(t) * L, BandValue(ar, ai, invN, job.fine) * (rows.weightA * w));
      Store(xi + size_t(t) * L, BandValue(br, bi, invN, job.fine) * (rows.weightB * w));
      const double d = ext[t + n] - ext[t];
      const V pr = ar + d, qr = br + d;
      ar = pr * rows.rotAr - ai * rows.rotAi;
      ai = pr * rows.rotAi + ai * rows.rotAr;
      br = qr * rows.rotBr - bi * rows.rotBi;
      bi = qr * rows.rotBi + bi * rows.rotBr;
    }
  }
}

// The normal-mode rows 0 and 1 of a 4-point band transform, directly and in
// the order the radix-2 transform adds them: one pair, one sequence.
void NormalBands(int N, const double* ext, const double* window, double* xr, double* xi) {
  for (int t = 0; t < N; ++t) {
    const double b0 = ext[t], b1 = ext[t + 1], b2 = ext[t + 2], b3 = ext[t + 3];
    const double row0 = ((b0 + b2) + (b1 + b3)) / 4;
    const double row1 = (b0 - b2) / 4;
    xr[t] = row0 * (kSqrtHalf * window[t]);
    xi[t] = row1 * window[t];
  }
}

// Adds the summed power of every pair in the transformed batch Z (L lanes)
// to acc (bins 0 .. N/2), unscaled.
template <class V>
inline V PowerAt(const Split& Z, int k) {
  const size_t at = size_t(k) * LaneCount<V>();
  const V re = Load<V>(Z.re + at), im = Load<V>(Z.im + at);
  return re * re + im * im;
}

template <class V>
void AccumulatePairs(int N, const Split& Z, double* acc) {
  const int h = N / 2, L = LaneCount<V>();
  Store(acc, Load<V>(acc) + PowerAt<V>(Z, 0) * 2.0);
  for (int k = 1; k <= h; ++k)
    Store(acc + size_t(k) * L, Load<V>(acc + size_t(k) * L) + (PowerAt<V>(Z, k) + PowerAt<V>(Z, N - k)));
}

template <class V>
void Reanalyse(const FrameJob& job, const FramePlan& plan, const BandPlan& band, const double* ext, double* arena,
               double* out) {
  const int N = job.N, h = N / 2, L = LaneCount<V>();
  const size_t points = size_t(N) * L;
  double* xr = arena;
  double* xi = xr + points;
  double* yr = xi + points;
  double* yi = yr + points;
  double* acc = yi + points;
  std::fill(acc, acc + size_t(h + 1) * L, 0.0);

  const bool normal = job.n == 4 && !job.fine && job.firstRow == 0 && job.lastRow == 1 && L == 1;
  const int rowCount = job.lastRow - job.firstRow + 1;
  const int batches = (rowCount + 2 * L - 1) / (2 * L);
  BatchRows<V> rows;
  for (int b = 0; b < batches; ++b) {
    if (normal) {
      NormalBands(N, ext, plan.hamming.data(), xr, xi);
    } else {
      PrepareBatch(job, band, b, rows);
      SlideBands(job, rows, ext, plan.hamming.data(), xr, xi);
    }
    AccumulatePairs<V>(N, Transform(plan.full, L, xr, xi, yr, yi), acc);
  }
  // Each pair counted twice over; the forward transform's 1/N is squared.
  const double scale = 0.5 / (double(N) * double(N));
  const int count = std::min(job.restoredCount, h + 1);
  for (int k = 0; k < count; ++k) {
    double sum = 0;
    for (int j = 0; j < L; ++j) sum += acc[size_t(k) * L + j];
    out[k] = sum * scale;
  }
  if (job.restoredCount > h + 1)
    for (int k = h + 1; k < job.restoredCount; ++k) out[k] = out[N - k];
}

// ---- natural logarithm and exponential for the dB conversion ----

// ln 2 split so that e * kLn2Hi is exact for any exponent e.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;

// ln x for finite x > 0: x = 2^e m with m in [sqrt(1/2), sqrt(2)), and
// ln m = 2s + s R(s^2) with s = (m - 1) / (m + 1), R a degree-7 fit.
template <class V>
inline V LogPositive(V x) {
  using M = decltype(x < x);
  const M tiny = x < 2.2250738585072014e-308;  // subnormal: scale up by 2^54 first
  x = Select(tiny, x * 18014398509481984.0, x);
  const M bits = (M)x;
  M e = ((bits >> 52) & 0x7ff) - 1023 - (tiny & 54);
  V m = (V)((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);
  const M big = m > 1.41421356237309504880;
  m = Select(big, m * 0.5, m);
  e -= big;  // true is -1
  const V f = m - 1.0;
  const V s = f / (f + 2.0);
  const V z = s * s, z2 = z * z;
  const V r01 = 0.39999999999899505 * z + 0.666666666666667;
  const V r23 = 0.2222221113479508 * z + 0.28571428625975487;
  const V r45 = 0.15331721600556042 * z + 0.18182889125261723;
  const V R = z * ((r01 + r23 * z2) + (r45 + 0.14616449685043406 * z2) * (z2 * z2));
  const V ef = __builtin_convertvector(e, V);
  return ef * kLn2Hi + ((s + s) + (s * R + ef * kLn2Lo));
}

// The largest argument whose exponential is finite.
constexpr double kExpMax = 709.782712893383973096;

// e^x for 0 <= x <= kExpMax: x = k ln 2 + r with |r| <= ln 2 / 2, and
// e^r = 1 + r + r^2 h(r), h a degree-10 fit.
template <class V>
inline V ExpInRange(V x) {
  using M = decltype(x < x);
  constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
  const V t = x * 1.4426950408889634 + kRound;
  const V k = t - kRound;
  const M ki = (M)t - (M)Splat<V>(kRound);
  const V r = (x - k * kLn2Hi) - k * kLn2Lo;
  const V r2 = r * r, r4 = r2 * r2;
  const V h01 = 0.1666666666666667 * r + 0.5;
  const V h23 = 0.008333333333326141 * r + 0.04166666666666667;
  const V h45 = 0.00019841269874800493 * r + 0.0013888888888883752;
  const V h67 = 2.7557255425746435e-06 * r + 2.4801587325533363e-05;
  const V h89 = 2.510520637395701e-08 * r + 2.7557273661348637e-07;
  const V h = ((h01 + h23 * r2) + (h45 + h67 * r2) * r4) + (h89 + 2.0914679376583935e-09 * r2) * (r4 * r4);
  const V p = 1.0 + (r + r2 * h);
  // 2^k as 2^(k-1) * 2, so that k = 1024 (x near kExpMax) stays representable.
  return p * (V)((ki + 1022) << 52) * 2.0;
}

// One value's e^v as ExpOfPositive computes it.
inline double ExpOfOne(double v) {
  if (!(v > 0)) return v;
  return v <= kExpMax ? ExpInRange(Splat<V1>(v))[0] : HUGE_VAL;
}

template <class M>
inline bool AnyLane(M mask) {
  bool any = false;
  for (int j = 0; j < LaneCount<M>(); ++j) any |= mask[j] != 0;
  return any;
}

// Largest minus smallest of n samples.
double PeakToPeak(const double* x, int n) {
  const int L = LaneCount<Wide>();
  double hi = x[0], lo = x[0];
  int i = 0;
  if (n >= L) {
    Wide vhi = Load<Wide>(x), vlo = vhi;
    for (i = L; i + L <= n; i += L) {
      const Wide v = Load<Wide>(x + i);
      vhi = Select(v > vhi, v, vhi);
      vlo = Select(v < vlo, v, vlo);
    }
    for (int j = 0; j < L; ++j) {
      hi = std::max(hi, vhi[j]);
      lo = std::min(lo, vlo[j]);
    }
  }
  for (; i < n; ++i) {
    hi = std::max(hi, x[i]);
    lo = std::min(lo, x[i]);
  }
  return hi - lo;
}

// One bin's whitening: gain sqrt(P / (P + sigma)) on the unit phasor
// x/|z| + i y/|z| (cos and sin of its phase). Below the phase floor the phase
// is 0; a bin with no power and no noise term has no gain.
inline void WhitenBin(double p, double sigma, double& xr, double& xi) {
  if (p <= kPhaseFloor) {
    xr = p + sigma == 0 ? 0.0 : std::sqrt(p / (p + sigma));
    xi = 0;
  } else {
    const double unit = 1 / std::sqrt(p + sigma);
    xr *= unit;
    xi *= unit;
  }
}

void Whiten(const double* P, double* Xr, double* Xi, int count, double sigma) {
  const int L = LaneCount<Wide>();
  int k = 0;
  for (; k + L <= count; k += L) {
    const Wide p = Load<Wide>(P + k);
    if (AnyLane(p <= kPhaseFloor)) {
      for (int j = k; j < k + L; ++j) WhitenBin(P[j], sigma, Xr[j], Xi[j]);
      continue;
    }
    const Wide unit = 1.0 / Sqrt(p + sigma);
    Store(Xr + k, Load<Wide>(Xr + k) * unit);
    Store(Xi + k, Load<Wide>(Xi + k) * unit);
  }
  for (; k < count; ++k) WhitenBin(P[k], sigma, Xr[k], Xi[k]);
}

}  // namespace

void RunFrame(FrameAnalyser::Impl& scratch, const FramePlan& plan, const BandPlan& band, const FrameJob& job) {
  const int N = job.N, h = N / 2;
  double* arena = scratch.bandMatrix.data();
  double* P = scratch.framePower.data();
  // The arena holds, in turn: the transform buffers (4 N points of up to
  // KIVREL_ENGINE_LANES doubles) with the power sums; the frame spectrum
  // (2 (h + 1)); the whitened frame extended by its last sample (N + n).
  const size_t transformDoubles = size_t(4 * N + h + 8) * KIVREL_ENGINE_LANES;
  double* Xr = arena + transformDoubles;
  double* Xi = Xr + (h + 8);
  double* ext = Xi + (h + 8);

  WindowedSpectrum(plan, job.samples, arena, Xr, Xi);
  for (int k = 0; k <= h; ++k) P[k] = Xr[k] * Xr[k] + Xi[k] * Xi[k];
  if (job.standard) {
    for (int k = 0; k < h; ++k) job.standard[k] = P[k];
    if (job.zeroStandardBin0) job.standard[0] = 0;
  }

  double* out = job.restored;
  if (PeakToPeak(job.samples, N) < 5) {
    // Silence: nothing to restore.
    for (int k = 0; k < job.restoredCount; ++k) out[k] = k < h ? -1.0 : 0.0;
    return;
  }

  double pmax = 0;
  for (int k = 1; k < h; ++k) pmax = std::max(pmax, P[k]);
  P[0] = 0;
  Whiten(P, Xr, Xi, h + 1, pmax * job.noise);
  RealInverse(plan, Xr, Xi, arena, ext);
  for (int i = N; i < N + job.n + 1; ++i) ext[i] = ext[N - 1];

  const int rowCount = job.lastRow - job.firstRow + 1;
  // One pair of rows (normal mode) is one sequence; more fill the lanes.
  if (rowCount > 2)
    Reanalyse<Wide>(job, plan, band, ext, arena, out);
  else
    Reanalyse<V1>(job, plan, band, ext, arena, out);
  out[0] = 0;
}

// 20 log10 of each positive value; the others get floorDb.
void DbOf(const double* power, double* db, int count, double floorDb) {
  constexpr double kDbPerNeper = 8.685889638065037;  // 20 / ln 10
  constexpr int L = KIVREL_ENGINE_LANES;
  using V = Wide;
  int i = 0;
  for (; i + L <= count; i += L) {
    const V x = Load<V>(power + i);
    const auto positive = x > 0;
    Store(db + i, Select(positive, LogPositive(Select(positive, x, Splat<V>(1.0))) * kDbPerNeper, Splat<V>(floorDb)));
  }
  for (; i < count; ++i) db[i] = power[i] > 0 ? LogPositive(Splat<V1>(power[i]))[0] * kDbPerNeper : floorDb;
}

// The largest value, starting from 0 (NaN never wins).
double LargestFrom0(const double* values, int count) {
  constexpr int L = KIVREL_ENGINE_LANES;
  using V = Wide;
  V top = Splat<V>(0.0);
  int i = 0;
  for (; i + L <= count; i += L) {
    const V x = Load<V>(values + i);
    top = Select(x > top, x, top);
  }
  double m = 0;
  for (int j = 0; j < L; ++j) m = top[j] > m ? top[j] : m;
  for (; i < count; ++i) m = values[i] > m ? values[i] : m;
  return m;
}

// Divides the values (only the positive ones if asked) by divisor and
// returns the smallest result above 0, starting from 1.
double ScaleAndFloor(double* values, int count, double divisor, bool positivesOnly) {
  constexpr int L = KIVREL_ENGINE_LANES;
  using V = Wide;
  V low = Splat<V>(1.0);
  int i = 0;
  for (; i + L <= count; i += L) {
    const V x = Load<V>(values + i);
    const V scaled = x / divisor;
    const V y = positivesOnly ? Select(x > 0, scaled, x) : scaled;
    Store(values + i, y);
    low = Select((y > 0) & (y < low), y, low);
  }
  double floor = 1;
  for (int j = 0; j < L; ++j) floor = low[j] < floor ? low[j] : floor;
  for (; i < count; ++i) {
    if (!positivesOnly || values[i] > 0) values[i] /= divisor;
    if (values[i] > 0 && values[i] < floor) floor = values[i];
  }
  return floor;
}

// Each positive value r becomes w r / u, and then, while still positive,
// e to that (above kExpMax infinite, as std::exp makes it). Returns the
// largest value afterwards, starting from 0.
double MapExpLargest(double* values, int count, double w, double u) {
  constexpr int L = KIVREL_ENGINE_LANES;
  using V = Wide;
  V top = Splat<V>(0.0);
  int i = 0;
  for (; i + L <= count; i += L) {
    const V r = Load<V>(values + i);
    V v = Select(r > 0, w * r / u, r);
    const auto positive = v > 0;
    if (AnyLane(positive & ~(v <= kExpMax))) {
      for (int j = 0; j < L; ++j) v[j] = ExpOfOne(v[j]);
    } else {
      v = Select(positive, ExpInRange(Select(positive, v, Splat<V>(1.0))), v);
    }
    Store(values + i, v);
    top = Select(v > top, v, top);
  }
  double m = 0;
  for (int j = 0; j < L; ++j) m = top[j] > m ? top[j] : m;
  for (; i < count; ++i) {
    double v = values[i];
    if (v > 0) v = ExpOfOne(w * v / u);
    values[i] = v;
    m = v > m ? v : m;
  }
  return m;
}

}  // namespace KIVREL_ENGINE_ISA
}  // namespace kivrel
