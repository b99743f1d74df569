// The fast engine against the straightforward reference on speech-like
// signals: every dB value of bins 1 .. B-1 within 1e-6 dB after conversion
// and alignment, and the same pitch track, for every engine kernel this
// processor runs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/engine.h"
#include "analysis/pitch.h"
#include "analysis/restoration.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "reference_engine.h"
#include "speech_signal.h"
#include "work_setup.h"

namespace kivrel {
namespace {

// An absolute bound in dB, used for the full calculation and for single frames.
constexpr double kDbTolerance = 1e-6;

// N, hop and offset are in samples, rate in samples per second. A minVoiced of 0 switches the
// voicing check off.
struct Case {
  const char* name;
  int rate, N, mode, hop, frames, offset;
  bool silentPauses;
  int minVoiced;  // frames with a pitch, so the comparison means something
};

// Frames are placed to take in syllables and a pause (silent in the last case).
const Case kCases[] = {
    {"fine 4096", 44100, 4096, 1, 512, 40, 68000, false, 8},
    {"normal 4096", 44100, 4096, 0, 512, 32, 36000, false, 8},
    // Bins of 172 Hz: the pitch search spans two bins and rarely finds one.
    {"fine 256", 44100, 256, 1, 128, 160, 52000, false, 0},
    {"fine 2048 at 22.05 kHz", 22050, 2048, 1, 256, 32, 16000, false, 8},
    {"normal 1024, silent pauses", 44100, 1024, 0, 256, 64, 80000, true, 16},
};

// Makes the signal just long enough for the last frame, plus one sample. The first case needs
// 68000 + 4096 + 512 * 39 + 1 = 92065 samples.
std::vector<double> SignalFor(const Case& c) {
  reference::SpeechSignalOptions options;
  options.sampleRate = c.rate;
  options.samples = c.offset + c.N + c.hop * (c.frames - 1) + 1;
  options.silentPauses = c.silentPauses;
  return reference::MakeSpeechSignal(options);
}

// The order matters: the frames leave powers in the result rows, ResultsToDb converts both arrays
// in place, and only then can the restored levels be aligned to the standard ones. One scratch
// analyser serves all frames in turn.
void EngineCalculation(CWorkMemory& work, const CWavPara& wave) {
  FrameAnalyser scratch;
  for (int f = 0; f < work.m_frameCount; ++f) AnalyseFrame(work, wave, f, scratch);
  ResultsToDb(work.m_standardDb.data(), work.m_standardDb.data(), work.m_restoredDb.data(),
              work.m_restoredDb.data(), work.m_frameCount * work.BinCount());
  AlignRestoredLevels(work.m_standardDb.data(), work.m_restoredDb.data(), work.m_frameCount, work.BinCount(),
                      work.m_senseMode != 0);
}

// Restores the kernel the process started with, whatever a test selected.
class EngineEquivalence : public ::testing::Test {
 protected:
  // The selected kernel outlives a test, and gtest calls TearDown even after a fatal assertion, so
  // a failing case cannot leave its kernel to later tests.
  void TearDown() override { SelectEngineKernel(m_initial); }
  // Lists only kernels this processor can run, which is why the tests may treat a refused
  // selection as a failure.
  std::vector<EngineKernel> Kernels() const {
    std::vector<EngineKernel> kernels;
    for (EngineKernel k : kEngineKernels)
      if (EngineKernelAvailable(k)) kernels.push_back(k);
    return kernels;
  }
  // Read when the fixture is constructed, before the test body selects anything.
  EngineKernel m_initial = ActiveEngineKernel();
};

// Reports one failure with the position of the largest difference instead of one for each bin.
void ExpectSameDb(const ResultArray& got, const ResultArray& want, int F, int B, const char* what,
                  const std::string& context) {
  double worst = 0;
  int worstFrame = -1, worstBin = -1;
  for (int f = 0; f < F; ++f)
    for (int k = 1; k < B; ++k) {
      const double d = std::fabs(got[size_t(f) * B + k] - want[size_t(f) * B + k]);
      if (!(d <= worst)) {
        worst = d;
        worstFrame = f;
        worstBin = k;
      }
    }
  EXPECT_LE(worst, kDbTolerance) << context << ": " << what << " differs most at frame " << worstFrame << " bin "
                                 << worstBin;
}

TEST_F(EngineEquivalence, FullCalculationMatchesTheReference) {
  CWavPara wave;
  for (const Case& c : kCases) {
    const std::vector<double> signal = SignalFor(c);
    // The reference does not depend on the kernel, so its dB values are worked out once per case
    // and compared with every kernel.
    auto expected = reference::WorkOver(signal, c.N, c.mode, c.hop, c.frames, c.offset);
    ASSERT_TRUE(expected) << c.name;
    reference::AnalyseFrames(*expected, wave, 0, c.frames);
    const int B = c.N / 2;
    // A restored value of -1.0 marks a silent frame. The count has to come before FinishResults,
    // which turns these rows into dB.
    int silent = 0;
    for (int f = 0; f < c.frames; ++f) silent += expected->m_restoredDb[size_t(f) * B + 1] == -1.0;
    if (c.silentPauses) {
      EXPECT_GT(silent, 0) << c.name << ": no silent frame to compare";
    }
    reference::FinishResults(*expected);

    for (EngineKernel kernel : Kernels()) {
      ASSERT_TRUE(SelectEngineKernel(kernel));
      const std::string context = std::string(c.name) + " (" + EngineKernelName(kernel) + ")";
      // Each kernel gets fresh work, because the calculation overwrites its result rows and the
      // pitch search then reads them.
      auto work = reference::WorkOver(signal, c.N, c.mode, c.hop, c.frames, c.offset);
      EngineCalculation(*work, wave);
      ExpectSameDb(work->m_standardDb, expected->m_standardDb, c.frames, B, "standard dB", context);
      ExpectSameDb(work->m_restoredDb, expected->m_restoredDb, c.frames, B, "restored dB", context);

      // Both pitch tracks are extracted anew for each view, since the second view overwrites the
      // arrays of the first.
      for (bool restoredView : {true, false}) {
        ExtractPitch(*work, c.rate, restoredView);
        reference::ExtractPitch(*expected, c.rate, restoredView);
        // The pitch must agree exactly, while the levels below may differ by rounding up to 1e-9.
        EXPECT_EQ(work->m_pitchHz, expected->m_pitchHz) << context;
        // Frames without a pitch do not hold a positive value. Two tracks with no pitch at all
        // would also compare equal, so the case must reach its minimum of voiced frames.
        int voiced = 0;
        for (double hz : expected->m_pitchHz) voiced += hz > 0;
        EXPECT_GE(voiced, c.minVoiced) << context << ": too few voiced frames to compare";
        for (int f = 0; f < c.frames; ++f) {
          EXPECT_NEAR(work->m_pitchLevel[f], expected->m_pitchLevel[f], 1e-9) << context << " frame " << f;
          EXPECT_NEAR(work->m_frameLevel[f], expected->m_frameLevel[f], 1e-9) << context << " frame " << f;
          EXPECT_NEAR(work->m_pitchHarmonicLevel[f], expected->m_pitchHarmonicLevel[f], 1e-9)
              << context << " frame " << f;
        }
      }
    }
  }
}

TEST_F(EngineEquivalence, SingleFrameAnalysisMatchesTheReference) {
  CWavPara wave;
  for (const Case& c : kCases) {
    const std::vector<double> signal = SignalFor(c);
    auto expected = reference::WorkOver(signal, c.N, c.mode, c.hop, c.frames, c.offset);
    auto work = reference::WorkOver(signal, c.N, c.mode, c.hop, c.frames, c.offset);
    const int B = c.N / 2;
    // The second start lies off the hop grid: in the first case it is 512 * 20 + 7 = 10247, so a
    // single frame need not begin where a frame of the full calculation does.
    for (int start : {0, c.hop * (c.frames / 2) + 7}) {
      reference::AnalyseSingleFrame(*expected, wave, start, c.mode != 0);
      for (EngineKernel kernel : Kernels()) {
        ASSERT_TRUE(SelectEngineKernel(kernel));
        AnalyseSingleFrame(*work, wave, start, c.mode != 0);
        // Unlike the full comparison, this one includes bin 0, and it stops at the first bin that
        // is out of tolerance.
        for (int k = 0; k < B; ++k) {
          ASSERT_NEAR(work->m_frameStandardDb[k], expected->m_frameStandardDb[k], kDbTolerance) << c.name << " " << k;
          ASSERT_NEAR(work->m_frameRestoredDb[k], expected->m_frameRestoredDb[k], kDbTolerance) << c.name << " " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kivrel
