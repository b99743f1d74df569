/*
 * Transforms complex signals held as separate real and imaginary arrays, and supplies the window,
 * phase and decibel steps around a transform. Fft reorders its input with a bit-reversal table,
 * then runs butterflies with twiddles from a sine table. TablesFor builds both at the first use of
 * a length and keeps them per thread, so threads share no tables. PowerToDb overwrites the power
 * it is given, so raw power must be used before that call.
 */
#include "fourier.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine_tables.h"

namespace kivrel {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The tables of one transform length. Building them costs about as much as a
// transform, so each thread keeps the lengths it has used.
struct TransformTables {
  int n = 0;
  std::vector<double> sine;
  std::vector<int> rev;
};

const TransformTables* TablesFor(int n) {
  // Each entry sits behind its own pointer, so tables already handed out stay valid when the
  // vector grows.
  thread_local std::vector<std::unique_ptr<TransformTables>> cache;
  for (const auto& tables : cache)
    if (tables->n == n) return tables.get();
  try {
    auto tables = std::make_unique<TransformTables>();
    tables->n = n;
    tables->sine = SineTable(n);
    tables->rev.resize(size_t(n));
    BuildBitReversal(n, tables->rev.data());
    cache.push_back(std::move(tables));
    return cache.back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

bool IsPowerOfTwo(long n) { return n >= 1 && n <= (1L << 30) && (n & (n - 1)) == 0; }

void BuildSineTable(int n, double* table) {
  const int q = n / 4;
  // With a = 2 pi / n, dc starts as 1 - cos a and ds as sin a. The loop fills sines upwards from
  // entry 0 and cosines downwards from n/4. Each difference is updated from the value just
  // computed, so the order of the statements matters.
  double t = std::sin(kPi / n);
  double dc = 2 * t * t;
  double ds = std::sqrt(dc * (2 - dc));
  t = 2 * dc;
  double c = table[q] = 1;
  double s = table[0] = 0;
  for (int i = 1; i < n / 8; ++i) {
    c -= dc;
    dc += t * c;
    s += ds;
    ds -= t * s;
    table[i] = s;
    table[q - i] = c;
  }
  if (n / 8 != 0) table[n / 8] = 0.7071067811865476;
  for (int i = 0; i < q; ++i) table[n / 2 - i] = table[i];
  // Must run upwards: later steps read entries this loop has written. For n = 8, table[8] is
  // -table[4].
  for (int i = 0; i < n / 2 + q; ++i) table[i + n / 2] = -table[i];
}

std::vector<double> SineTable(int n) {
  std::vector<double> table(size_t(n + n / 4));
  BuildSineTable(n, table.data());
  return table;
}

void BuildBitReversal(int n, int* rev) {
  int j = 0;
  for (int i = 0; i < n; ++i) {
    rev[i] = j;
    // After the last entry j holds all bits and the carry would run k down to 0.
    if (i == n - 1) break;
    // Adds one to j from the top bit downwards, mirroring i + 1. For n = 8, rev begins 0, 4, 2, 6.
    int k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
}

double HammingValue(int i, int n) { return 0.54 - 0.46 * std::cos(2 * kPi * i / (n - 1)); }

int Fft(double* real, double* imag, int n, int inverse) {
  if (!IsPowerOfTwo(n)) return 2;
  if (n == 1) return 0;
  if (n == 2) {
    // The sine table needs n >= 4 to hold cos 0, so the one butterfly is done directly.
    const double r = real[1], i = imag[1];
    real[1] = real[0] - r;
    real[0] += r;
    imag[1] = imag[0] - i;
    imag[0] += i;
    if (!inverse)
      for (int k = 0; k < 2; ++k) {
        real[k] /= 2;
        imag[k] /= 2;
      }
    return 0;
  }
  const TransformTables* tables = TablesFor(n);
  if (!tables) return 1;
  const double* table = tables->sine.data();
  const int* rev = tables->rev.data();

  for (int i = 0; i < n; ++i) {
    const int r = rev[i];
    if (i < r) {
      std::swap(real[i], real[r]);
      std::swap(imag[i], imag[r]);
    }
  }
  const int q = n / 4;
  for (int k = 1; k < n; k *= 2) {
    const int k2 = 2 * k;
    const int d = n / k2;
    int h = 0;
    for (int j = 0; j < k; ++j) {
      // Butterfly j turns by pi j / k, which is table index j * n / (2k): for n = 8 and k = 2,
      // indices 0 and 2. Negating the sine turns the other way for the inverse.
      const double c = table[h + q];
      const double s = inverse ? -table[h] : table[h];
      for (int i = j; i < n; i += k2) {
        const int ik = i + k;
        const double dx = s * imag[ik] + c * real[ik];
        const double dy = c * imag[ik] - s * real[ik];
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
  return 0;
}

int ApplyWindow(double* samples, int n, int kind) {
  // Valid kinds are 1 to 3, so this is never 0: kind 0 gives -3, kind 4 gives 1.
  if (kind < kWindowHamming || kind > kWindowBlackman) return kind - 3;
  // One sample has no window shape (and n - 1 would be 0): it is left as it is.
  if (n < 2) return 0;
  for (int i = 0; i < n; ++i) {
    double w;
    if (kind == kWindowHamming) {
      w = HammingValue(i, n);
    } else {
      const double theta = 2 * kPi * i / (n - 1);
      w = kind == kWindowHann ? 0.5 - 0.5 * std::cos(theta) : 0.42 - 0.5 * std::cos(theta) + 0.08 * std::cos(2 * theta);
    }
    samples[i] *= w;
  }
  return 0;
}

double PhaseOf(double x, double y) {
  if (x > 0) return std::atan(y / x);
  if (x < 0) {
    double a = std::atan(y / x) + kPi;
    if (a > kPi) a -= 2 * kPi;
    return a;
  }
  return y > 0 ? kPi / 2 : -kPi / 2;
}

void PowerAndPhase(const double* real, const double* imag, double* power, double* phase, int n, int* binCount) {
  for (int i = 0; i < n; ++i) {
    const double x = real[i], y = imag[i];
    const double p = x * x + y * y;
    power[i] = p;
    phase[i] = p <= 1e-16 ? 0.0 : PhaseOf(x, y);
  }
  if (binCount) *binCount = n / 2;
}

void PowerToDb(double* power, double* db, int count) {
  double m = 0;
  for (int i = 0; i < count; ++i)
    if (power[i] > m) m = power[i];
  // Keeps an all-zero array from dividing by zero; its levels all become 0 dB. Otherwise powers 4,
  // 0, 0.04 become 1, 0, 0.01 and the levels 0, -40, -40.
  if (m <= 0) m = 1;
  for (int i = 0; i < count; ++i) power[i] /= m;
  double floor = 1;
  for (int i = 0; i < count; ++i)
    if (power[i] > 0 && power[i] < floor) floor = power[i];
  const double floorDb = 20 * std::log10(floor);
  for (int i = 0; i < count; ++i) db[i] = power[i] > 0 ? 20 * std::log10(power[i]) : floorDb;
}

}  // namespace kivrel
