// The spectral primitives: transform, windows, power and phase, dB.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "analysis/engine_tables.h"
#include "analysis/fourier.h"

namespace kivrel {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The fixed seed repeats the same values from run to run, and different seeds give unrelated real
// and imaginary parts.
std::vector<double> RandomSignal(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-1000, 1000);
  std::vector<double> x(static_cast<size_t>(n));
  for (double& v : x) v = value(random);
  return x;
}

// The forward transform divides by n, so the impulse gives 1/8 = 0.125 in each bin. The inverse
// does not scale: eight times 0.125 brings back 1 at index 0.
TEST(Fft, ImpulseOfEightGivesFlatSpectrumAndComesBack) {
  std::vector<double> re(8, 0.0), im(8, 0.0);
  re[0] = 1;
  ASSERT_EQ(Fft(re.data(), im.data(), 8, 0), 0);
  for (int k = 0; k < 8; ++k) {
    EXPECT_DOUBLE_EQ(re[k], 0.125) << k;
    EXPECT_EQ(im[k], 0.0) << k;
  }
  ASSERT_EQ(Fft(re.data(), im.data(), 8, 1), 0);
  for (int k = 0; k < 8; ++k) {
    EXPECT_NEAR(re[k], k == 0 ? 1.0 : 0.0, 1e-15) << k;
    EXPECT_NEAR(im[k], 0.0, 1e-15) << k;
  }
}

// Against the defining sum, for every length the analysis uses and the two
// smallest, forward (scaled 1/n) and inverse (unscaled).
TEST(Fft, MatchesTheDefiningSum) {
  for (int n : {1, 2, 4, 8, 32, 64, 256}) {
    const std::vector<double> xr = RandomSignal(n, 1), xi = RandomSignal(n, 2);
    for (int inverse : {0, 1}) {
      // Fft works in place, so each direction starts from its own copy of the input.
      std::vector<double> re = xr, im = xi;
      ASSERT_EQ(Fft(re.data(), im.data(), n, inverse), 0);
      const double sign = inverse ? 1 : -1, scale = inverse ? 1.0 : 1.0 / n;
      // For n = 256 this is 1e-8 forward, where the scale cancels n, and 2.56e-6 for the unscaled
      // inverse.
      const double tolerance = 1e-11 * 1000 * n * scale;  // relative to the largest possible sum
      for (int k = 0; k < n; ++k) {
        std::complex<long double> sum = 0;
        // Taking k * t modulo n keeps the angle within one turn, so the reference sum loses no
        // accuracy to large arguments. For n = 256 and k = t = 255 the product 65025 leaves 1.
        for (int t = 0; t < n; ++t)
          sum += std::complex<long double>(xr[t], xi[t]) *
                 std::polar<long double>(1.0L, sign * 2 * 3.14159265358979323846264L * ((long(k) * t) % n) / n);
        EXPECT_NEAR(re[k], double(sum.real()) * scale, tolerance) << n << " " << k;
        EXPECT_NEAR(im[k], double(sum.imag()) * scale, tolerance) << n << " " << k;
      }
    }
  }
}

TEST(Fft, ForwardThenInverseRestoresTheInput) {
  for (int n : {4, 256, 4096, 32768}) {
    const std::vector<double> x = RandomSignal(n, 3);
    std::vector<double> re = x, im(size_t(n), 0.0);
    ASSERT_EQ(Fft(re.data(), im.data(), n, 0), 0);
    ASSERT_EQ(Fft(re.data(), im.data(), n, 1), 0);
    for (int t = 0; t < n; ++t) {
      ASSERT_NEAR(re[t], x[t], 1e-9) << n << " " << t;
      ASSERT_NEAR(im[t], 0.0, 1e-9) << n << " " << t;
    }
  }
}

// The buffers hold 16 values, fewer than the 1000 asked for in the last case, so the length has to
// be refused before any element is touched.
TEST(Fft, LengthThatIsNoPowerOfTwoIsRefusedUntouched) {
  for (int n : {0, -8, 3, 12, 1000}) {
    std::vector<double> re(16, 1.5), im(16, -2.5);
    EXPECT_EQ(Fft(re.data(), im.data(), n, 0), 2) << n;
    EXPECT_EQ(re, std::vector<double>(16, 1.5));
    EXPECT_EQ(im, std::vector<double>(16, -2.5));
  }
}

// The table runs a quarter turn past the full circle, so a cosine can be read n/4 entries after
// the sine of the same angle. For n = 8 it has 10 entries.
TEST(FftTables, SineTableHoldsSinesAndBitReversalIsAPermutation) {
  for (int n : {4, 8, 16, 4096, 32768}) {
    const std::vector<double> table = SineTable(n);
    ASSERT_EQ(table.size(), size_t(n + n / 4));
    for (int i = 0; i < n + n / 4; ++i) ASSERT_NEAR(table[i], std::sin(2 * kPi * i / n), 1e-13) << n << " " << i;
  }
  for (int n : {1, 2, 4, 8, 1024, 32768}) {
    // The -1 fill makes an entry that was never written fail the comparison.
    std::vector<int> rev(size_t(n), -1);
    BuildBitReversal(n, rev.data());
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    for (int i = 0; i < n; ++i) {
      // Mirrors the bits of i one at a time: for n = 8, i = 3 (011) gives 4 + 2 = 6 (110).
      int r = 0;
      for (int b = 0; b < bits; ++b)
        if (i & (1 << b)) r |= 1 << (bits - 1 - b);
      ASSERT_EQ(rev[i], r) << n << " " << i;
    }
  }
}

// The window is 0.54 - 0.46 cos(2 pi i / (n - 1)), which is 0.08 at both ends. With an even length
// the peak falls at 1023.5, between two samples, so no sample reaches 1.
TEST(ApplyWindow, HammingOf2048OnesRunsFrom008AndNeverReaches1) {
  std::vector<double> x(2048, 1.0);
  ASSERT_EQ(ApplyWindow(x.data(), 2048, kWindowHamming), 0);
  EXPECT_NEAR(x.front(), 0.08, 1e-15);
  EXPECT_NEAR(x.back(), 0.08, 1e-15);
  for (double v : x) EXPECT_LT(v, 1.0);
  EXPECT_NEAR(x[1023], x[1024], 1e-15);  // symmetric, peak between the middle samples
  EXPECT_GT(x[1023], 0.99999);
}

// Nine samples put the peak exactly on index 4, and an input of 2 shows that the window multiplies
// the signal: the Hann value 0.5 at index 2 gives 1.
TEST(ApplyWindow, HannAndBlackmanShapes) {
  std::vector<double> hann(9, 2.0), blackman(9, 2.0);
  ASSERT_EQ(ApplyWindow(hann.data(), 9, kWindowHann), 0);
  ASSERT_EQ(ApplyWindow(blackman.data(), 9, kWindowBlackman), 0);
  EXPECT_NEAR(hann[0], 0.0, 1e-15);
  EXPECT_NEAR(hann[4], 2.0, 1e-15);
  EXPECT_NEAR(hann[2], 1.0, 1e-15);  // 0.5 - 0.5 cos(pi/2)
  EXPECT_NEAR(blackman[0], 0.0, 1e-15);
  EXPECT_NEAR(blackman[4], 2.0, 1e-15);
}

// The error code carries the rejected kind: 4 returns 1, 0 returns -3, -2 returns -5 and 9 returns
// 6.
TEST(ApplyWindow, UnknownKindReturnsKindMinus3AndChangesNothing) {
  for (int kind : {4, 0, -2, 9}) {
    std::vector<double> x(16, 3.0);
    EXPECT_EQ(ApplyWindow(x.data(), 16, kind), kind - 3);
    EXPECT_EQ(x, std::vector<double>(16, 3.0));
  }
}

// With one sample n - 1 is zero, so the window formula would divide by zero. The call still
// succeeds and keeps the value.
TEST(ApplyWindow, OneSampleIsLeftAsItIs) {
  double x = 7;
  EXPECT_EQ(ApplyWindow(&x, 1, kWindowHamming), 0);
  EXPECT_EQ(x, 7.0);
}

// Phases lie above -pi and up to pi, so a negative real part with an imaginary part of -0.0 gives
// pi, where atan2 would give -pi. Parts of 1e-9 count as zero for the phase but still add to the
// power, while -2e-8 is large enough to give pi.
TEST(PowerAndPhase, Cases) {
  struct Case {
    double x, y, power, phase;
  };
  const Case cases[] = {
      {0, 1, 1, kPi / 2},        {0, -2, 4, -kPi / 2},     {-1, 0, 1, kPi},          {-1, -0.0, 1, kPi},
      {1e-9, 1e-9, 2e-18, 0},    {1, 1, 2, kPi / 4},       {-1, 1, 2, 3 * kPi / 4},  {-1, -1, 2, -3 * kPi / 4},
      {3, 0, 9, 0},              {0, 0, 0, 0},             {-1e-9, 0, 1e-18, 0},     {-2e-8, 0, 4e-16, kPi},
  };
  std::vector<double> re, im;
  for (const Case& c : cases) {
    re.push_back(c.x);
    im.push_back(c.y);
  }
  const int n = int(re.size());
  std::vector<double> power(static_cast<size_t>(n)), phase(static_cast<size_t>(n));
  // Starts at -1 to show that the call sets it. It receives half the length, 6 for these 12 cases,
  // although power and phase are filled for all 12.
  int bins = -1;
  PowerAndPhase(re.data(), im.data(), power.data(), phase.data(), n, &bins);
  EXPECT_EQ(bins, n / 2);
  for (int i = 0; i < n; ++i) {
    EXPECT_DOUBLE_EQ(power[i], cases[i].power) << i;
    EXPECT_NEAR(phase[i], cases[i].phase, 1e-15) << i;
    EXPECT_GT(phase[i], -kPi) << i;
    EXPECT_LE(phase[i], kPi) << i;
  }
}

TEST(PowerToDb, Cases) {
  {
    // With no power there is no peak to divide by. Every output must still be written, replacing
    // the 99 with 0 dB.
    std::vector<double> p(5, 0.0), db(5, 99.0);
    PowerToDb(p.data(), db.data(), 5);
    for (double v : db) EXPECT_EQ(v, 0.0);
  }
  {
    // Dividing by the peak 4 gives 1, 0.25 and 0. The second becomes 20 log10(0.25) = -12.04 dB,
    // and the zero takes that same value, the lowest one above zero power.
    std::vector<double> p = {4, 1, 0}, db(3);
    PowerToDb(p.data(), db.data(), 3);
    EXPECT_EQ(p, (std::vector<double>{1, 0.25, 0}));  // left normalised
    EXPECT_DOUBLE_EQ(db[0], 0.0);
    EXPECT_NEAR(db[1], -12.041199826559248, 1e-12);
    EXPECT_NEAR(db[2], -12.041199826559248, 1e-12);
  }
  {
    // Nothing strictly between 0 and 1 after normalising: the floor is 0 dB.
    std::vector<double> p = {0, 5, 0}, db(3);
    PowerToDb(p.data(), db.data(), 3);
    EXPECT_EQ(db, (std::vector<double>{0, 0, 0}));
  }
}

}  // namespace
}  // namespace kivrel
