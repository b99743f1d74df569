// The restoration frame step, the conversion to dB and the alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "analysis/engine.h"
#include "analysis/restoration.h"
#include "analysis/fourier.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "reference_engine.h"
#include "speech_signal.h"
#include "work_setup.h"

namespace kivrel {
namespace {

using reference::WorkOver;

// Built on first use and kept for the whole run, so pointers and iterators into it stay valid
// across tests. Offsets taken from it must leave room for the frames within 120000 samples.
const std::vector<double>& Speech() {
  static const std::vector<double> signal = [] {
    reference::SpeechSignalOptions options;
    options.samples = 120000;
    return reference::MakeSpeechSignal(options);
  }();
  return signal;
}

// Leaves powers, not decibels, in the two result arrays. Tests that need levels call ResultsToDb
// afterwards.
void Calculate(CWorkMemory& work, const CWavPara& wave) {
  for (int f = 0; f < work.m_frameCount; ++f) AnalyseFrame(work, wave, f);
}

// The spread between the smallest and largest sample decides: 0 for the constant frame and 4 for
// the narrow one, both under the limit. The silent mark is -1, which no real power can equal.
TEST(RestoreFrame, FrameSpanningLessThan5IsSilent) {
  const int N = 512;
  std::vector<double> constant(N, 1234.0), narrow(N);
  for (int i = 0; i < N; ++i) narrow[i] = 100 + i % 5;  // 100 .. 104
  for (const std::vector<double>* samples : {&constant, &narrow})
    for (bool fine : {false, true}) {
      // The 7.0 shows up wherever the call fails to write, so the upper half must be cleared to 0
      // and not just left.
      std::vector<double> re(N), im(N), out(N, 7.0);
      int bins = 0;
      // Fine mode takes band rows 1 to 31 of 64 points, normal mode rows 0 and 1 of 4 points.
      RestoreFrame(samples->data(), re.data(), im.data(), N, fine ? 64 : 4, fine ? 31 : 1, fine ? 1 : 0,
                   out.data(), &bins, 1e-5, fine);
      EXPECT_EQ(bins, N / 2);
      for (int k = 0; k < N; ++k) ASSERT_EQ(out[k], k < N / 2 ? -1.0 : 0.0) << k;
    }
}

TEST(RestoreFrame, SilentFramesGetTheFloorOfTheResult) {
  std::vector<double> signal(Speech().begin() + 20000, Speech().begin() + 60000);
  // Frame 0 covers samples 0 to 4095 and frame 1 covers 512 to 4607, so 4608 constant samples
  // silence exactly these two. Frame 2 ends at 5119 and already takes in speech.
  std::fill(signal.begin(), signal.begin() + 4096 + 512, 3.0);  // frames 0 and 1 constant
  CWavPara wave;
  auto work = WorkOver(signal, 4096, 0, 512, 12);
  ASSERT_TRUE(work);
  Calculate(*work, wave);
  const int B = work->BinCount();
  // Before the conversion the result rows hold the frames' powers.
  EXPECT_EQ(work->m_restoredDb[0], 0.0);  // bin 0 of the frame step
  // RestoreFrame marks bin 0 of a silent frame with -1 as well, but AnalyseFrame leaves 0 there.
  // Both values must end at the floor after the conversion.
  EXPECT_EQ(work->m_restoredDb[1], -1.0);
  // The conversion runs in place, with each array as both input and output.
  ResultsToDb(work->m_standardDb.data(), work->m_standardDb.data(), work->m_restoredDb.data(),
              work->m_restoredDb.data(), work->m_frameCount * B);
  // The floor is the minimum over all frames, so a silent frame's level depends on the other
  // frames of the same result.
  const double floor = *std::min_element(work->m_restoredDb.begin(), work->m_restoredDb.end());
  for (int k = 0; k < 2 * B; ++k) ASSERT_EQ(work->m_restoredDb[k], floor) << k;
  EXPECT_GT(work->m_restoredDb[2 * B + 10], floor);
}

// The normal-mode result rebuilt from the primitives: whiten, take the two
// 4-point band rows directly, re-analyse each, 0.5 |row 0|^2 + |row 1|^2.
TEST(RestoreFrame, NormalModeIsHalfRow0PowerPlusRow1Power) {
  const int N = 1024;
  const double noise = 1e-4;
  const double* s = Speech().data() + 30000;
  std::vector<double> re(s, s + N), im(N, 0.0), power(N), phase(N);
  int bins = 0;
  ApplyWindow(re.data(), N, kWindowHamming);
  Fft(re.data(), im.data(), N, 0);
  PowerAndPhase(re.data(), im.data(), power.data(), phase.data(), N, &bins);
  double pmax = 0;
  // Bin 0 is kept out of the maximum and then cleared, so a constant offset in the samples neither
  // raises the noise term nor passes into the whitened signal.
  for (int k = 1; k < N / 2; ++k) pmax = std::max(pmax, power[k]);
  power[0] = 0;
  for (int k = 0; k < N; ++k) {
    // The gain is near 1 for strong bins and falls for weak ones. With noise 1e-4, a bin at pmax
    // gets 0.99995 and one at pmax * 1e-4 gets sqrt(1/2) = 0.707. Both halves of the spectrum are
    // scaled so that the signal transformed back is real.
    const double g = std::sqrt(power[k] / (power[k] + pmax * noise));
    re[k] = std::cos(phase[k]) * g;
    im[k] = std::sin(phase[k]) * g;
  }
  Fft(re.data(), im.data(), N, 1);
  // Copied because re is the work buffer for both rows below.
  const std::vector<double> w = re;
  // Reads past the end repeat the last sample. At t = N - 1 row 0 is therefore that sample itself
  // and row 1 is 0.
  auto at = [&](int t) { return w[std::min(t, N - 1)]; };
  std::vector<double> expected(N / 2, 0.0);
  for (int row = 0; row < 2; ++row) {
    for (int t = 0; t < N; ++t) {
      // These are 4-point Fourier sums written out: row 0 is the mean, and row 1 has the cosine
      // weights 1, 0, -1, 0 of one cycle in four samples.
      re[t] = row == 0 ? (at(t) + at(t + 1) + at(t + 2) + at(t + 3)) / 4 : (at(t) - at(t + 2)) / 4;
      // The previous transform left its imaginary part here, which would otherwise leak into this
      // row.
      im[t] = 0;
    }
    ApplyWindow(re.data(), N, kWindowHamming);
    Fft(re.data(), im.data(), N, 0);
    for (int k = 1; k < N / 2; ++k) expected[k] += (row == 0 ? 0.5 : 1.0) * (re[k] * re[k] + im[k] * im[k]);
  }

  std::vector<double> out(N);
  // The samples come from s. re and im still hold the spectrum of row 1 and are passed as work
  // space, so their contents must not matter.
  RestoreFrame(s, re.data(), im.data(), N, 4, 1, 0, out.data(), &bins, noise, false);
  // The tolerance is relative to the largest bin, since rounding errors scale with the strongest
  // part of the spectrum.
  const double top = *std::max_element(expected.begin(), expected.end());
  EXPECT_EQ(out[0], 0.0);
  for (int k = 1; k < N / 2; ++k) ASSERT_NEAR(out[k], expected[k], 1e-12 * top) << k;
}

// Without the noise term every bin with power keeps unit gain, and bin 0
// (power 0, sigma 0) gets none instead of 0/0.
TEST(RestoreFrame, ZeroNoiseParameterIsPurePhase) {
  const int N = 512;
  const double* s = Speech().data() + 50000;
  for (bool fine : {false, true}) {
    const int n = fine ? 64 : 4, last = fine ? 31 : 1, first = fine ? 1 : 0;
    std::vector<double> re(N), im(N), out(N), expected(N);
    int bins = 0;
    RestoreFrame(s, re.data(), im.data(), N, n, last, first, out.data(), &bins, 0.0, fine);
    reference::RestoreFrame(s, re.data(), im.data(), N, n, last, first, expected.data(), &bins, 0.0, fine);
    const double top = *std::max_element(expected.begin(), expected.end());
    for (int k = 0; k < N / 2; ++k) {
      // Checked first so that a 0/0 is reported as such and not as a mere difference from the
      // reference.
      ASSERT_TRUE(std::isfinite(out[k])) << k;
      ASSERT_NEAR(out[k], expected[k], 1e-11 * top) << fine << " " << k;
    }
  }
}

TEST(ResultsToDb, RestoredPowersMapLinearlyOntoTheStandardRange) {
  // With amax 100 the scale is 20 log10(100) = 40 dB, so r = 1 gives 40 * (1/4 - 1) = -30. That is
  // the smallest positive power and sets the floor: r = 0 gets -30 too, not the -40 the formula
  // would give.
  std::vector<double> standard = {0, 100, 25, 1}, restored = {0, 4, 1, -1};
  std::vector<double> standardDb(4), restoredDb(4);
  ResultsToDb(standard.data(), standardDb.data(), restored.data(), restoredDb.data(), 4);
  // 20 log10(amax) * (r / u - 1) with amax 100, u 4; zero and silent bins at the floor.
  const std::vector<double> expectRestored = {-30, 0, -30, -30};
  const std::vector<double> expectStandard = {-40, 0, 20 * std::log10(0.25), -40};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(restoredDb[i], expectRestored[i], 1e-12) << i;
    EXPECT_NEAR(standardDb[i], expectStandard[i], 1e-12) << i;
  }
}

// The conversion's vector logarithms and exponentials against the library's,
// over powers from subnormal to huge with zeros and silent frames, and with
// a standard result below 1 (whose log level is negative).
TEST(ResultsToDb, MatchesTheLibraryFunctionsOverTheWholeRange) {
  // The fixed seed gives the same draws on each run with a given library.
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> exponent(-320, 300), linear(0, 1e6);
  std::vector<double> standard, restored;
  // 5003 is odd, so a kernel working on two, four or eight values at a time has a remainder to
  // handle.
  for (int i = 0; i < 5003; ++i) {
    standard.push_back(i % 97 == 0 ? 0.0 : std::pow(10.0, exponent(random)));
    // The order of the tests matters at i = 0, the one index here that several of the divisors
    // share: it becomes a silent -1.
    restored.push_back(i % 89 == 0 ? -1.0 : i % 83 == 0 ? 0.0 : i % 79 == 0 ? 1e-300 : linear(random));
  }
  std::vector<double> quiet = standard;
  // Capping at 0.5 brings the largest power below 1, where 20 log10(0.5) = -6.02 makes the scale
  // negative.
  for (double& p : quiet) p = std::min(p, 0.5);
  const EngineKernel initial = ActiveEngineKernel();
  for (const std::vector<double>* input : {&standard, &quiet})
    for (EngineKernel kernel : kEngineKernels) {
      // A kernel that cannot be selected is passed over, so the test also runs where some are
      // unavailable.
      if (!SelectEngineKernel(kernel)) continue;
      const int count = int(input->size());
      // Each kernel gets new copies, because the conversion can write to its inputs and their
      // final state is compared below as well.
      std::vector<double> s1 = *input, r1 = restored, s2 = *input, r2 = restored;
      std::vector<double> sdb1(count), rdb1(count), sdb2(count), rdb2(count);
      ResultsToDb(s1.data(), sdb1.data(), r1.data(), rdb1.data(), count);
      reference::ResultsToDb(s2.data(), sdb2.data(), r2.data(), rdb2.data(), count);
      for (int i = 0; i < count; ++i) {
        ASSERT_NEAR(sdb1[i], sdb2[i], 1e-9) << EngineKernelName(kernel) << " " << i;
        ASSERT_NEAR(rdb1[i], rdb2[i], 1e-9) << EngineKernelName(kernel) << " " << i;
        ASSERT_EQ(s1[i], s2[i]) << i;
        // The tolerance is relative, so a reference value of 0 has to be matched exactly.
        ASSERT_NEAR(r1[i], r2[i], 1e-13 * std::fabs(r2[i])) << EngineKernelName(kernel) << " " << i;
      }
    }
  SelectEngineKernel(initial);
}

TEST(AlignRestoredLevels, FramesKeepTheStandardMeanAndStayAtOrBelow0) {
  CWavPara wave;
  for (int mode : {0, 1}) {
    auto work = WorkOver(Speech(), 256, mode, 256, 120, 10000);
    ASSERT_TRUE(work);
    Calculate(*work, wave);
    const int F = work->m_frameCount, B = work->BinCount();
    ResultsToDb(work->m_standardDb.data(), work->m_standardDb.data(), work->m_restoredDb.data(),
                work->m_restoredDb.data(), F * B);
    // The alignment overwrites the restored levels, so the values before it are needed to work out
    // the expected shift.
    const std::vector<double> before(work->m_restoredDb.begin(), work->m_restoredDb.end());
    std::vector<double> other = before;
    AlignRestoredLevels(work->m_standardDb.data(), work->m_restoredDb.data(), F, B, mode != 0);
    // The global shift of fine mode is absorbed by the per-frame shift.
    AlignRestoredLevels(work->m_standardDb.data(), other.data(), F, B, mode == 0);
    int unclipped = 0;
    for (int f = 0; f < F; ++f) {
      const double* S = &work->m_standardDb[size_t(f) * B];
      const double* R = &work->m_restoredDb[size_t(f) * B];
      const double* R0 = &before[size_t(f) * B];
      EXPECT_EQ(R[0], R0[0]) << "bin 0 is left alone";
      double ms = 0, mr = 0, m0 = 0;
      for (int k = 1; k < B; ++k) {
        ASSERT_LE(R[k], 0.0);
        ASSERT_NEAR(R[k], other[size_t(f) * B + k], 1e-9);
        ms += S[k];
        mr += R[k];
        m0 += R0[k];
      }
      // The sums skip bin 0, hence the division by B - 1.
      ms /= B - 1;
      mr /= B - 1;
      m0 /= B - 1;
      bool clipped = false;
      // Each frame is moved by ms - m0, and levels that would pass 0 are cut there. With m0 = -40
      // and ms = -25, a bin at -10 would reach +5. Such a cut lowers the mean, so the means are
      // compared only in frames without one.
      for (int k = 1; k < B; ++k) clipped |= R0[k] - (m0 - ms) > 0;
      if (!clipped) {
        ++unclipped;
        EXPECT_NEAR(mr, ms, 1e-9) << f;
      }
    }
    // Guards against a run in which nearly every frame is clipped and the mean is hardly tested.
    EXPECT_GT(unclipped, F / 2);
  }
}

TEST(AlignRestoredLevels, FramesOfOneBinAreLeftAlone) {
  const std::vector<double> standard = {-3, -5};
  std::vector<double> restored = {-1, -2};
  // One bin means bin 0 alone, so there are no bins to average and a mean over B - 1 would divide
  // by zero.
  AlignRestoredLevels(standard.data(), restored.data(), 2, 1, true);
  EXPECT_EQ(restored, (std::vector<double>{-1, -2}));
}

// Two analysers on two threads, frames interleaved, give exactly what one
// thread gives.
TEST(AnalyseFrame, TwoThreadsWithTheirOwnAnalysersMatchOneThread) {
  CWavPara wave;
  for (int mode : {0, 1}) {
    auto single = WorkOver(Speech(), 4096, mode, 512, 24, 20000);
    auto paired = WorkOver(Speech(), 4096, mode, 512, 24, 20000);
    ASSERT_TRUE(single && paired);
    Calculate(*single, wave);
    // Each thread owns its analyser and takes the frames of one parity, so the two share the work
    // memory but fill different rows.
    auto half = [&](int parity) {
      FrameAnalyser scratch;
      for (int f = parity; f < paired->m_frameCount; f += 2) AnalyseFrame(*paired, wave, f, scratch);
    };
    std::thread other(half, 1);
    half(0);
    // The results may be compared only after the join, when the other thread has finished writing.
    other.join();
    EXPECT_EQ(single->m_standardDb, paired->m_standardDb);
    EXPECT_EQ(single->m_restoredDb, paired->m_restoredDb);
  }
}

// One analyser alternating two geometries, as when a take is analysed with
// the sound, gives what separate analysers give.
TEST(AnalyseFrame, OneAnalyserServesTwoGeometriesInTurn) {
  CWavPara wave;
  auto fine = WorkOver(Speech(), 2048, 1, 512, 8, 1000);
  auto normal = WorkOver(Speech(), 1024, 0, 256, 8, 5000);
  auto fineAlone = WorkOver(Speech(), 2048, 1, 512, 8, 1000);
  auto normalAlone = WorkOver(Speech(), 1024, 0, 256, 8, 5000);
  FrameAnalyser shared, a, b;
  // The two geometries alternate on every frame, so anything the shared analyser kept from the
  // other size or mode would show in the rows.
  for (int f = 0; f < 8; ++f) {
    AnalyseFrame(*fine, wave, f, shared);
    AnalyseFrame(*normal, wave, f, shared);
    AnalyseFrame(*fineAlone, wave, f, a);
    AnalyseFrame(*normalAlone, wave, f, b);
  }
  EXPECT_EQ(fine->m_restoredDb, fineAlone->m_restoredDb);
  EXPECT_EQ(normal->m_restoredDb, normalAlone->m_restoredDb);
  EXPECT_EQ(normal->m_standardDb, normalAlone->m_standardDb);
}

TEST(AnalyseSingleFrame, KeepsTheStandardBin0) {
  CWavPara wave;
  auto work = WorkOver(Speech(), 4096, 0, 512, 20, 30000);
  ASSERT_TRUE(work);
  AnalyseSingleFrame(*work, wave, 1024, false);
  const int B = work->BinCount();
  const double standardFloor = *std::min_element(work->m_frameStandardDb.begin(), work->m_frameStandardDb.begin() + B);
  const double restoredFloor = *std::min_element(work->m_frameRestoredDb.begin(), work->m_frameRestoredDb.begin() + B);
  // The standard result keeps the level of bin 0, while the restored one puts it on the floor.
  // Both are already in decibels, with their peak at exactly 0.
  EXPECT_GT(work->m_frameStandardDb[0], standardFloor);
  EXPECT_EQ(work->m_frameRestoredDb[0], restoredFloor);
  EXPECT_EQ(*std::max_element(work->m_frameStandardDb.begin(), work->m_frameStandardDb.begin() + B), 0.0);
  EXPECT_EQ(*std::max_element(work->m_frameRestoredDb.begin(), work->m_frameRestoredDb.begin() + B), 0.0);
}

// Requests outside the span, the frames or the fixed capacities change nothing.
TEST(AnalyseFrame, RequestsThatDoNotFitChangeNothing) {
  CWavPara wave;
  auto work = WorkOver(Speech(), 1024, 1, 512, 10);
  ASSERT_TRUE(work);
  std::fill(work->m_standardDb.begin(), work->m_standardDb.end(), 5.0);
  std::fill(work->m_restoredDb.begin(), work->m_restoredDb.end(), 5.0);
  std::fill(work->m_frameRestoredDb.begin(), work->m_frameRestoredDb.end(), 5.0);
  const ResultArray untouched(work->m_standardDb.size(), 5.0);
  FrameAnalyser scratch;
  // 10 is one past the last frame. At 1 << 30 the start sample, frame times 512, no longer fits in
  // 32 bits, so a range check made on that product could be fooled.
  for (int f : {-1, 10, 1 << 30}) {
    AnalyseFrame(*work, wave, f);
    AnalyseFrame(*work, wave, f, scratch);
  }
  const int span = work->m_spanLength;
  // The last start that fits is span - 1024, so the second value is one sample too far.
  for (int start : {-1, span - 1024 + 1, span})
    for (bool fine : {false, true}) AnalyseSingleFrame(*work, wave, start, fine);
  EXPECT_EQ(work->m_standardDb, untouched);
  EXPECT_EQ(work->m_restoredDb, untouched);
  EXPECT_EQ(work->m_frameRestoredDb, std::vector<double>(work->m_frameRestoredDb.size(), 5.0));

  CWorkMemory empty;
  // Without a geometry there are no rows to write to, and both calls have to return without
  // touching anything.
  AnalyseFrame(empty, wave, 0);
  AnalyseSingleFrame(empty, wave, 0, false);

  struct Bad {
    int N, n, last, first;
  };
  // In turn: N not a power of two, N too large, band size too large, last row outside 0 to 63,
  // last row before the first, and band size not a power of two.
  for (const Bad& bad : {Bad{1000, 64, 31, 1}, Bad{65536, 64, 31, 1}, Bad{1024, 128, 31, 1},
                         Bad{1024, 64, 64, 1}, Bad{1024, 64, 3, 5}, Bad{1024, 6, 3, 1}}) {
    // The buffers are longer than the largest N, so a request wrongly carried out shows as changed
    // output and does not overrun them.
    std::vector<double> samples(70000, 0.0), re(70000), im(70000), out(70000, 5.0);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = double(i % 97);
    int bins = 0;
    RestoreFrame(samples.data(), re.data(), im.data(), bad.N, bad.n, bad.last, bad.first, out.data(), &bins, 1e-5,
                 true);
    EXPECT_EQ(out, std::vector<double>(70000, 5.0)) << bad.N << " " << bad.n;
  }
}

}  // namespace
}  // namespace kivrel
