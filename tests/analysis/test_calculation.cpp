#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "analysis/calculation.h"
#include "analysis/restoration.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"

using namespace kivrel;

namespace {

// A pair whose block holds a gliding tone, as after opening a file.
struct TonePair {
  CWavPara wave;
  CWorkMemory work;
  TonePair(int ssft, int hop, int frames, int mode, double hz = 180) {
    wave.m_sampleRate = 44100;
    wave.m_totalSamples = wave.m_executionSize = 441000;
    wave.m_noiseParameter = 5e-4f;
    wave.m_analysisInput.resize(441000);
    for (size_t i = 0; i < wave.m_analysisInput.size(); ++i)
      wave.m_analysisInput[i] = std::round(8000 * std::sin(2 * M_PI * hz * (1 + i / 441000.0) * i / 44100.0) +
                                           2000 * std::sin(2 * M_PI * 3 * hz * i / 44100.0));
    EXPECT_EQ(work.SetGeometry(ssft, 441000, mode, hop, frames), 0);
    wave.SetSpanLength(work.m_spanLength);
    work.CopySpan(wave.m_analysisInput, 0);
  }
};

}  // namespace

TEST(Calculation, ProgressRunsInFrameOrderThenFinishes) {
  TonePair pair(256, 512, 853, 0);
  std::vector<int> progress;
  std::mutex lock;
  CalculationCallbacks callbacks;
  callbacks.progress = [&](int p) {
    std::lock_guard<std::mutex> hold(lock);
    progress.push_back(p);
  };
  ASSERT_TRUE(RunCalculationFrames({&pair.wave, &pair.work}, {}, callbacks, 2));
  ASSERT_EQ(progress.size(), 853u);
  // 853 frames: nine frames per percent at the start, 99 at the end.
  EXPECT_EQ(std::vector<int>(progress.begin(), progress.begin() + 10),
            (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(progress.back(), 99);
  for (size_t i = 0; i < progress.size(); ++i) ASSERT_EQ(progress[i], int(100 * i / 853)) << i;
  FinishCalculation(pair.work);
  double maxStd = -1e9, maxRes = -1e9;
  for (double v : pair.work.m_standardDb) maxStd = std::max(maxStd, v);
  for (double v : pair.work.m_restoredDb) maxRes = std::max(maxRes, v);
  EXPECT_DOUBLE_EQ(maxStd, 0.0);
  EXPECT_LE(maxRes, 0.0);
}

TEST(Calculation, ParallelFramesEqualTheOneByOneFrameStep) {
  for (int mode : {0, 1}) {
    TonePair parallel(1024, 2048, 40, mode), serial(1024, 2048, 40, mode);
    ASSERT_TRUE(RunCalculationFrames({&parallel.wave, &parallel.work}, {}, {}, 2));
    for (int f = 0; f < 40; ++f) AnalyseFrame(serial.work, serial.wave, f);
    // Before FinishCalculation the result rows hold the frames' powers.
    EXPECT_EQ(parallel.work.m_standardDb, serial.work.m_standardDb) << "mode " << mode;
    EXPECT_EQ(parallel.work.m_restoredDb, serial.work.m_restoredDb) << "mode " << mode;
  }
}

// The conversion to dB and the alignment shared among threads give the very
// values of one thread: every piece's largest and smallest values combine
// exactly, and pieces start on whole vectors. 120 frames of 2049 bins make
// three pieces of the conversion; the last frames are silent, so the floors
// come into it from the last piece.
TEST(Calculation, FinishingOnSeveralThreadsEqualsOneThread) {
  for (int mode : {0, 1}) {
    std::vector<std::vector<double>> standard, restored;
    for (int threads : {1, 2, 3}) {
      TonePair pair(4096, 512, 120, mode);
      std::fill(pair.work.m_spanSamples.end() - 6000, pair.work.m_spanSamples.end(), 0.0);
      ASSERT_TRUE(RunCalculationFrames({&pair.wave, &pair.work}, {}, {}, 2));
      FinishCalculation(pair.work, threads);
      standard.emplace_back(pair.work.m_standardDb.begin(), pair.work.m_standardDb.end());
      restored.emplace_back(pair.work.m_restoredDb.begin(), pair.work.m_restoredDb.end());
    }
    EXPECT_EQ(standard[0][119 * 2049 + 5], *std::min_element(standard[0].begin(), standard[0].end()))
        << "a silent frame sits at the floor";
    for (size_t i = 1; i < standard.size(); ++i) {
      EXPECT_TRUE(standard[i] == standard[0]) << "mode " << mode << ", " << i + 1 << " threads";
      EXPECT_TRUE(restored[i] == restored[0]) << "mode " << mode << ", " << i + 1 << " threads";
    }
  }
}

TEST(Calculation, CancelStopsAfterTheFrameInProgress) {
  TonePair pair(256, 512, 853, 0);
  std::atomic<int> reported{0};
  CalculationCallbacks callbacks;
  callbacks.progress = [&](int) { ++reported; };
  callbacks.cancelled = [&] { return reported.load() >= 5; };
  EXPECT_FALSE(RunCalculationFrames({&pair.wave, &pair.work}, {}, callbacks, 2));
  EXPECT_GE(reported.load(), 5);
  EXPECT_LE(reported.load(), 7);  // at most one more frame per thread

  reported = 0;
  callbacks.cancelled = [] { return true; };  // cancelled before the first frame
  EXPECT_FALSE(RunCalculationFrames({&pair.wave, &pair.work}, {}, callbacks, 2));
  EXPECT_EQ(reported.load(), 0);
}

TEST(Calculation, SecondPairIsAnalysedFrameByFrame) {
  TonePair first(512, 1024, 20, 0), second(512, 1024, 20, 1, 300);
  ASSERT_TRUE(RunCalculationFrames({&first.wave, &first.work}, {&second.wave, &second.work}, {}, 2));
  TonePair alone(512, 1024, 20, 1, 300);
  ASSERT_TRUE(RunCalculationFrames({&alone.wave, &alone.work}, {}, {}, 1));
  EXPECT_EQ(second.work.m_restoredDb, alone.work.m_restoredDb);
}

TEST(Calculation, SecondPairFramesBeyondTheFirstAreEmpty) {
  // The arrays are not filled when the geometry is set: the frames the
  // calculation does not reach must still come out as no power.
  TonePair first(512, 1024, 20, 0), second(512, 1024, 30, 1, 300);
  std::fill(second.work.m_standardDb.begin(), second.work.m_standardDb.end(), 7.0);
  std::fill(second.work.m_restoredDb.begin(), second.work.m_restoredDb.end(), 7.0);
  ASSERT_TRUE(RunCalculationFrames({&first.wave, &first.work}, {&second.wave, &second.work}, {}, 2));
  const size_t B = size_t(second.work.BinCount());
  for (size_t i = 20 * B; i < 30 * B; ++i) {
    ASSERT_EQ(second.work.m_standardDb[i], 0.0) << i;
    ASSERT_EQ(second.work.m_restoredDb[i], 0.0) << i;
  }
  EXPECT_GT(second.work.m_standardDb[19 * B + 10], 0.0);
}
