// Pitch extraction: real tones through the whole analysis, and the rules of
// the search on hand-made dB results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "analysis/pitch.h"
#include "analysis/restoration.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "speech_signal.h"
#include "work_setup.h"

namespace kivrel {
namespace {

// A tone through calculation, dB, alignment and pitch: every frame's pitch
// lies within one bin of the tone's. Whitening makes a steady tone's
// harmonics nearly equal, so the noise term is raised until the falling
// harmonic levels survive it and the fundamental is the strongest.
TEST(ExtractPitch, HarmonicToneIsFoundWithinOneBin) {
  struct Case {
    double f0;
    int rate, N;
  };
  for (const Case& c : {Case{120, 44100, 4096}, Case{210, 44100, 4096}, Case{150, 22050, 2048},
                        Case{440, 44100, 1024}, Case{95, 22050, 4096}}) {
    const std::vector<double> tone = reference::HarmonicTone(c.f0, c.rate, c.N + 512 * 11);
    auto work = reference::WorkOver(tone, c.N, 0, 512, 12);
    ASSERT_TRUE(work);
    CWavPara wave;
    wave.m_noiseParameter = 1e-2f;
    for (int f = 0; f < work->m_frameCount; ++f) AnalyseFrame(*work, wave, f);
    const int F = work->m_frameCount, B = work->BinCount();
    ResultsToDb(work->m_standardDb.data(), work->m_standardDb.data(), work->m_restoredDb.data(),
                work->m_restoredDb.data(), F * B);
    AlignRestoredLevels(work->m_standardDb.data(), work->m_restoredDb.data(), F, B, false);
    const double df = double(c.rate) / c.N;
    for (bool restoredView : {true, false}) {
      ExtractPitch(*work, c.rate, restoredView);
      for (int f = 0; f < F; ++f) {
        EXPECT_NEAR(work->m_pitchHz[f], c.f0, df) << c.f0 << " Hz, N " << c.N << ", frame " << f;
        EXPECT_GT(work->m_pitchHarmonicLevel[f], 0.9);  // equal frames: all near the strongest
        EXPECT_NEAR(work->m_frameLevel[f], 1.0, 0.01);
      }
    }
  }
}

// Hand-made results at 44.1 kHz: S is flat at -20 dB, R at -100 dB with
// whatever peaks a case sets.
class PitchRules : public ::testing::Test {
 protected:
  static constexpr int kRate = 44100;

  void Make(int N, int frames) {
    ASSERT_EQ(work.SetGeometry(N, N * frames, 0, N, frames), 0);
    std::fill(work.m_standardDb.begin(), work.m_standardDb.end(), -20.0);
    std::fill(work.m_restoredDb.begin(), work.m_restoredDb.end(), -100.0);
  }
  double& S(int f, int k) { return work.m_standardDb[size_t(f) * work.BinCount() + k]; }
  double& R(int f, int k) { return work.m_restoredDb[size_t(f) * work.BinCount() + k]; }
  // A clear pitch at bin d: peak 0 dB with its second harmonic at -10 dB.
  void Voiced(int f, int d) {
    R(f, d) = 0;
    R(f, 2 * d) = -10;
  }
  double Df() const { return double(kRate) / work.m_ssftSize; }

  CWorkMemory work;
};

TEST_F(PitchRules, SearchCoversBins9To45At4096) {
  struct Case {
    int peak;
    bool voiced;    // with a second harmonic
    int expectBin;  // a peak outside the range leaves it flat: its first bin wins
  };
  const Case cases[] = {{9, true, 9}, {20, true, 20}, {45, true, 45}, {8, false, 9}, {46, false, 9}};
  Make(4096, int(std::size(cases)));
  for (int f = 0; f < int(std::size(cases)); ++f) {
    if (cases[f].voiced)
      Voiced(f, cases[f].peak);
    else
      R(f, cases[f].peak) = 0;
  }
  ExtractPitch(work, kRate, true);
  for (int f = 0; f < int(std::size(cases)); ++f)
    EXPECT_DOUBLE_EQ(work.m_pitchHz[f], cases[f].expectBin * Df()) << "peak at " << cases[f].peak;
}

TEST_F(PitchRules, StrongestPeakAbove2kHzMeansNoPitch) {
  Make(4096, 3);
  for (int f = 0; f < 3; ++f) Voiced(f, 20);
  R(1, 185) = 5;  // 185 * 10.77 Hz = 1992 Hz: still voiced
  R(2, 186) = 5;  // 2003 Hz
  ExtractPitch(work, kRate, true);
  EXPECT_DOUBLE_EQ(work.m_pitchHz[0], 20 * Df());
  EXPECT_DOUBLE_EQ(work.m_pitchHz[1], 20 * Df());
  EXPECT_EQ(work.m_pitchHz[2], 0.0);
}

TEST_F(PitchRules, RestoredEnergyAbove6kHzMeansNoPitchAndNoLevels) {
  Make(4096, 3);
  for (int f = 0; f < 3; ++f) Voiced(f, 20);
  R(1, 556) = -30;  // below the noise band (it starts at bin 557)
  R(2, 557) = -40;
  ExtractPitch(work, kRate, true);
  EXPECT_GT(work.m_pitchHz[1], 0.0);
  EXPECT_EQ(work.m_pitchHz[2], 0.0);
  EXPECT_EQ(work.m_pitchLevel[2], 0.0);          // -160 is the bottom of the scale
  EXPECT_EQ(work.m_pitchHarmonicLevel[2], 0.0);  // likewise
  EXPECT_GT(work.m_pitchHarmonicLevel[1], 0.0);
}

TEST_F(PitchRules, OctaveDescentFollowsStrongSubharmonics) {
  Make(4096, 2);
  Voiced(0, 40);
  R(0, 20) = -30;  // within 40 dB of the peak: the pitch is an octave down
  Voiced(1, 40);
  R(1, 20) = -45;  // too weak
  ExtractPitch(work, kRate, true);
  EXPECT_DOUBLE_EQ(work.m_pitchHz[0], 20 * Df());
  EXPECT_DOUBLE_EQ(work.m_pitchHz[1], 40 * Df());
}

// At N = 256 and 44.1 kHz a bin is 172 Hz wide, the search starts at bin 0
// and halving bin 0 gives bin 0 again.
TEST_F(PitchRules, OctaveDescentEndsWhenBinsAreWiderThan100Hz) {
  Make(256, 2);
  R(0, 1) = 0;
  R(0, 0) = -10;
  R(1, 1) = 0;
  R(1, 2) = -10;
  ExtractPitch(work, kRate, true);
  EXPECT_EQ(work.m_pitchHz[0], 0.0);
  EXPECT_DOUBLE_EQ(work.m_pitchHz[1], Df());
}

TEST_F(PitchRules, NoPitchAnywhereGivesLevelsAtTheBottom) {
  Make(4096, 3);
  for (int f = 0; f < 3; ++f) R(f, 20) = 0;  // no second harmonic anywhere
  ExtractPitch(work, kRate, true);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(work.m_pitchHz[f], 0.0);
    EXPECT_EQ(work.m_pitchLevel[f], 0.0);
    EXPECT_EQ(work.m_pitchHarmonicLevel[f], 0.0);
  }
}

TEST_F(PitchRules, QuietFramesHaveNoPitchAndUnclampedLevels) {
  Make(4096, 2);
  Voiced(0, 20);
  Voiced(1, 20);
  for (int k = 0; k < work.BinCount(); ++k) S(1, k) = -240;  // 220 dB below frame 0
  ExtractPitch(work, kRate, true);
  EXPECT_GT(work.m_pitchHz[0], 0.0);
  EXPECT_EQ(work.m_pitchHz[1], 0.0);
  EXPECT_NEAR(work.m_frameLevel[0], 1.0, 1e-12);
  EXPECT_NEAR(work.m_frameLevel[1], (-220 + 160) / 160.0, 1e-9);
  EXPECT_NEAR(work.m_pitchLevel[0], 0.98, 1e-12);
  EXPECT_NEAR(work.m_pitchLevel[1], 0.0, 1e-12);
}

// Which harmonics count depends on the view: restored peaks within 20 dB of
// the pitch peak, or standard levels within 6 dB of the pitch's.
TEST_F(PitchRules, HarmonicSumFollowsTheShownView) {
  Make(4096, 2);
  for (int f = 0; f < 2; ++f) {
    for (int k = 0; k < work.BinCount(); ++k) S(f, k) = -60;
    Voiced(f, 20);
    R(f, 60) = -15;
    S(f, 20) = -20;
    S(f, 60) = -30;
  }
  S(0, 40) = -24;
  S(1, 40) = -30;
  auto lin = [](double db) { return std::pow(10.0, db / 20); };
  auto level = [](double ratio) { return (20 * std::log10(ratio) + 160) / 160; };

  ExtractPitch(work, kRate, false);
  EXPECT_NEAR(work.m_pitchHarmonicLevel[0], 1.0, 1e-12);
  EXPECT_NEAR(work.m_pitchHarmonicLevel[1], level(lin(-20) / (lin(-20) + lin(-24))), 1e-12);

  ExtractPitch(work, kRate, true);
  const double sum0 = lin(-20) + lin(-24) + lin(-30), sum1 = lin(-20) + lin(-30) + lin(-30);
  EXPECT_NEAR(work.m_pitchHarmonicLevel[0], 1.0, 1e-12);
  EXPECT_NEAR(work.m_pitchHarmonicLevel[1], level(sum1 / sum0), 1e-12);
}

}  // namespace
}  // namespace kivrel
