// The arithmetic of playback without devices or timers: play images, gain,
// cursor ticks, the block steps of continuous play and the range commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "analysis/parameter_block.h"
#include "sound/block_model.h"
#include "sound/play_cursor.h"
#include "sound/play_image.h"
#include "sound/sound_messages.h"
#include "sound_test_support.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// Puts the bytes together in file order, whatever the byte order of the machine: 44 AC 00 00 gives
// 0xAC44, which is 44100. Each byte is widened before its shift, so a high top byte does not reach
// the sign bit of an int. The caller must leave four bytes from `at` on.
uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Le16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

}  // namespace

TEST(PlayGain, FullLevelScalesTheFilePeakTo31130) {
  // The gain is 31130 over the larger magnitude of the two peaks, so either side can decide it:
  // 16000 wins in the second case and 20000 in the third. In the fourth the magnitude is 32768,
  // one more than a 16-bit sample can hold.
  struct Case {
    bool normal;
    int16_t max, min;
    double gain;
  } cases[] = {
      {false, 10000, -16000, 1.0},
      {true, 10000, -16000, 1.945625},  // 31130 / 16000
      {true, 20000, -5000, 31130.0 / 20000},
      {true, 32767, -32768, 31130.0 / 32768},
      {true, 0, 0, 1.0},  // a silent file is not divided by zero
  };
  for (const Case& c : cases) {
    // Setting the two stored peaks is enough, because the gain is taken from them and not from the
    // samples.
    CWavPara wave;
    wave.m_maxSample = c.max;
    wave.m_minSample = c.min;
    EXPECT_DOUBLE_EQ(PlayGain(wave, c.normal), c.gain) << c.max << " " << c.min << " " << c.normal;
  }
}

TEST(PlayImage, HoldsTheRangeAtTheSpanOffsetScaledAndTruncatedTowardZero) {
  TempDir dir("image");
  const std::vector<int16_t> signal = Signature(44100);
  OpenedSound sound;
  ASSERT_TRUE(sound.Open(dir.File("a.wav"), signal, 44100));
  // The expected gain of 1.945625 is 31130 / 16000, so it holds only while the test signal has
  // these peaks.
  ASSERT_EQ(sound.wave->m_maxSample, 10000);
  ASSERT_EQ(sound.wave->m_minSample, -16000);
  // Ranges count from the span and not from the start of the block, so sample 0 of the image is
  // sample 500 + 1000 = 1500 of the signal.
  sound.wave->m_spanOffset = 500;

  for (bool normal : {false, true}) {
    PlayImage image;
    ASSERT_TRUE(BuildPlayImage(*sound.wave, {1000, 22050}, normal, &image));
    const std::vector<uint8_t>& b = image.bytes;
    ASSERT_EQ(b.size(), 44u + 2 * 22050);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    // The RIFF size leaves out the first 8 bytes of the image: 44144 - 8 = 44136, which is also
    // 44100 data bytes plus 36.
    EXPECT_EQ(Le32At(b, 4), 22050u * 2 + 36);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Le32At(b, 16), 16u);
    EXPECT_EQ(Le16At(b, 20), 1);
    EXPECT_EQ(Le16At(b, 22), 1);
    EXPECT_EQ(Le32At(b, 24), 44100u);
    // One channel of two bytes gives 2 bytes a frame, hence 88200 bytes a second. These fields
    // must agree with each other and with the rate above.
    EXPECT_EQ(Le32At(b, 28), 88200u);
    EXPECT_EQ(Le16At(b, 32), 2);
    EXPECT_EQ(Le16At(b, 34), 16);
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(Le32At(b, 40), 22050u * 2);
    // The range ends at sample 500 + 1000 + 22050 = 23550, inside the block of 44100, so nothing
    // is cut.
    EXPECT_FALSE(image.clipped);
    const std::vector<int16_t> played = Samples16(b, 44);
    const double gain = normal ? 1.945625 : 1.0;
    for (int i = 0; i < 22050; ++i) {
      const int16_t source = signal[size_t(1500 + i)];
      ASSERT_EQ(played[size_t(i)], int16_t(std::trunc(source * gain))) << i;
    }
  }
}

TEST(PlayImage, EmptyRangesFailAndRangesBeyondTheBlockAreCut) {
  TempDir dir("cut");
  OpenedSound sound;
  ASSERT_TRUE(sound.Open(dir.File("a.wav"), Signature(20000), 44100));
  PlayImage image;
  EXPECT_FALSE(BuildPlayImage(*sound.wave, {100, 0}, false, &image));
  EXPECT_FALSE(BuildPlayImage(*sound.wave, {100, -5}, false, &image));
  // This range has a valid length but begins past the 20000 samples of the block, so there is
  // nothing left to cut it down to and it fails like an empty one.
  EXPECT_FALSE(BuildPlayImage(*sound.wave, {25000, 100}, false, &image));
  // From 19000 there are 20000 - 19000 = 1000 samples left of the 5000 asked for. The image is
  // still built, and the flag tells the caller that it is shorter than the request.
  ASSERT_TRUE(BuildPlayImage(*sound.wave, {19000, 5000}, false, &image));
  EXPECT_EQ(image.firstLength, 1000);
  EXPECT_TRUE(image.clipped);
}

TEST(PlayImage, ARangeLongerThanTheCapacityPlaysItsFirstPart) {
  TempDir dir("capacity");
  const std::vector<int16_t> model = Signature(1000000);
  // The take gets other peaks and runs backwards, so a mixed-up source or gain shows in the
  // samples. Its own gain is 31130 / 20000 = 1.5565, against 1.945625 for the model.
  std::vector<int16_t> take = Signature(1000000, 20000, -5000);
  std::reverse(take.begin(), take.end());
  OpenedSound a, b;
  // The last argument raises the block bound to the whole file. With the usual 441000 the block
  // would end first, and the capacity of the image would not be what cuts the range.
  ASSERT_TRUE(a.Open(dir.File("a.wav"), model, 44100, 1000000));
  ASSERT_TRUE(b.Open(dir.File("b.wav"), take, 16000, 1000000));

  PlayImage image;
  ASSERT_TRUE(BuildPlayImage(*a.wave, {0, 1000000}, false, &image));
  EXPECT_EQ(image.firstLength, kPlayImage1Samples);
  EXPECT_TRUE(image.clipped);
  EXPECT_EQ(image.bytes.size(), 44u + 2u * kPlayImage1Samples);
  // The last sample held is the one just before the capacity, which shows that the beginning of
  // the range is kept and its end dropped.
  EXPECT_EQ(Samples16(image.bytes, 44).back(), model[kPlayImage1Samples - 1]);

  // The pair: the model whole, the take up to what the image has left, each
  // with its own gain, under the model's rate.
  ASSERT_TRUE(BuildPairPlayImage(*a.wave, {0, 1000000}, *b.wave, {0, 1000000}, true, &image));
  EXPECT_EQ(image.firstLength, 1000000);
  EXPECT_EQ(image.secondLength, kPlayImage2Samples - 1000000);
  EXPECT_TRUE(image.clipped);
  EXPECT_EQ(Le32At(image.bytes, 24), 44100u);
  EXPECT_EQ(Le32At(image.bytes, 40), uint32_t(kPlayImage2Samples) * 2);
  const std::vector<int16_t> played = Samples16(image.bytes, 44);
  ASSERT_EQ(played.size(), size_t(kPlayImage2Samples));
  // Index 999999 is the last sample of the model, and index 1000000 in the loop below is the first
  // of the take, so the two loops check both sides of the seam.
  for (int i : {0, 1, 2, 999999}) EXPECT_EQ(played[size_t(i)], int16_t(std::trunc(model[size_t(i)] * 1.945625)));
  const double takeGain = 31130.0 / 20000;
  for (int i : {0, 1, 919999})
    EXPECT_EQ(played[size_t(1000000 + i)], int16_t(std::trunc(take[size_t(i)] * takeGain))) << i;
}

TEST(PlayImage, PairWithAnEmptyTakeRangeIsTheModelAlone) {
  TempDir dir("pair");
  OpenedSound a, b;
  ASSERT_TRUE(a.Open(dir.File("a.wav"), Signature(30000), 44100));
  ASSERT_TRUE(b.Open(dir.File("b.wav"), Signature(30000), 44100));
  PlayImage image;
  // An empty second range is not an error as long as the first one has samples. With both empty,
  // as in the last call of this test, there is no image.
  ASSERT_TRUE(BuildPairPlayImage(*a.wave, {10, 100}, *b.wave, {0, 0}, false, &image));
  EXPECT_EQ(image.firstLength, 100);
  EXPECT_EQ(image.secondLength, 0);
  EXPECT_FALSE(BuildPairPlayImage(*a.wave, {0, 0}, *b.wave, {0, 0}, false, &image));
}

TEST(PlayCursor, DurationAndStepFollowTheNominal100msTicks) {
  // The time is the length in whole milliseconds, and the steps agree with length / (time / 100 +
  // 1) in whole numbers. For 44100 samples that is 44100 / 11 = 4009. For 40 samples the time is 0
  // ms, which leaves a single step over the whole length.
  struct Case {
    int length, rate, remaining, step;
  } cases[] = {
      {22050, 44100, 500, 3675},  // 500 ms in 6 steps
      {44100, 44100, 1000, 4009},
      {220500, 44100, 5000, 4323},
      {16000, 16000, 1000, 1454},
      {40, 44100, 0, 40},
  };
  for (const Case& c : cases) {
    const PlayCursor cursor = PlayCursor::ForRange({0, c.length}, c.rate);
    EXPECT_EQ(cursor.remainingMs, c.remaining) << c.length;
    EXPECT_EQ(cursor.step, c.step) << c.length;
  }
  // A time of -150 would give -150 / 100 + 1 = 0 as the divisor, so this is the case that needs
  // the guard.
  EXPECT_EQ(CursorStep(1000, -150), 0);  // no division by zero
}

TEST(PlayCursor, A500msRangeMovesFiveTimesAndStopsWhenItsTimeIsUp) {
  PlayCursor cursor = PlayCursor::ForRange({2000, 22050}, 44100);
  std::vector<int> shown;
  int ticks = 0;
  for (;;) {
    const CursorTick tick = TickCursor(cursor);
    ++ticks;
    // The position is read before the end is looked at, because the last tick both shows a
    // position and finishes. Leaving the loop first would lose 20375.
    if (tick.show) shown.push_back(tick.position);
    if (tick.finished) break;
    // Keeps a cursor that never finishes from hanging the test.
    ASSERT_LT(ticks, 100);
  }
  // Six positions with the start, each 3675 samples on; remaining 500 -> 0.
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(shown, (std::vector<int>{5675, 9350, 13025, 16700, 20375}));
  EXPECT_FALSE(cursor.active);
  // A further tick on a finished cursor reports the end again, so a late timer call does not start
  // it moving.
  EXPECT_TRUE(TickCursor(cursor).finished);
}

TEST(PlayCursor, NegativePositionsAndPositionsPastTheRangeAreNotShown) {
  PlayCursor cursor;
  cursor.active = true;
  // There is time for more than the four ticks below, so what hides a position here is its place
  // and not the end of the play.
  cursor.remainingMs = 1000;
  cursor.cursor = -300;
  cursor.step = 150;
  cursor.limitEnd = 300;
  std::vector<bool> shown;
  // The cursor moves on while it is hidden, which is how a negative start delays its appearance.
  // The end is exclusive: 300 equals the limit and is not shown.
  for (int i = 0; i < 4; ++i) shown.push_back(TickCursor(cursor).show);
  EXPECT_EQ(shown, (std::vector<bool>{false, true, true, false}));  // -150, 0, 150, then the end 300
}

TEST(LiveSpectrum, OnlyInNormalModeWithSmallFramesBeforeTheRangeEnd) {
  CWorkMemory work;
  ASSERT_EQ(work.SetGeometry(4096, 441000, 0, 512, 100), 0);
  CWorkMemory fine;
  ASSERT_EQ(fine.SetGeometry(4096, 441000, 1, 512, 100), 0);
  CWorkMemory big;
  ASSERT_EQ(big.SetGeometry(8192, 441000, 0, 512, 100), 0);
  // Its geometry is never set, and the answer for it must be a plain no.
  CWorkMemory empty;
  // Each refused case departs from the accepted first one in a single respect. The two cases
  // around 22050 - 4096 mark the edge: 17954 is refused and 17953 is accepted. In the last case
  // 4095 samples remain in the span, one less than a frame needs, and the range end is moved far
  // out so that it cannot be the cause.
  struct Case {
    bool noSpectrum, canvasSpectrum;
    const CWorkMemory* work;
    int cursor, rangeEnd;
    bool wanted;
  } cases[] = {
      {false, true, &work, 1000, 22050, true},
      {true, true, &work, 1000, 22050, false},
      {false, false, &work, 1000, 22050, false},
      {false, true, &fine, 1000, 22050, false},
      {false, true, &big, 1000, 22050, false},
      {false, true, &empty, 1000, 22050, false},
      {false, true, &work, 22050 - 4096, 22050, false},  // cursor < end - N only
      {false, true, &work, 22050 - 4097, 22050, true},
      {false, true, &work, -10, 22050, false},
      {false, true, &work, work.m_spanLength - 4095, work.m_spanLength + 10000, false},  // frame leaves the span
  };
  for (const Case& c : cases)
    EXPECT_EQ(LiveSpectrumWanted(c.noSpectrum, c.canvasSpectrum, *c.work, c.cursor, c.rangeEnd), c.wanted)
        << c.cursor << " " << c.noSpectrum << c.canvasSpectrum;
}

TEST(BlockStep, AMillionSamplesAdvanceBy441000Then117999ThenStop) {
  TempDir dir("block");
  const std::vector<int16_t> signal = Signature(1000000);
  OpenedSound sound;
  ASSERT_TRUE(sound.Open(dir.File("long.wav"), signal, 44100));
  CWavPara& wave = *sound.wave;
  ASSERT_EQ(wave.m_executionSize, 441000);

  BlockAdvance a = AdvanceBlock(wave, *sound.work);
  EXPECT_TRUE(a.moved);
  EXPECT_EQ(a.distance, 441000);
  EXPECT_EQ(a.shortfall, 0);
  EXPECT_EQ(wave.m_startPos, 441000);
  EXPECT_EQ(wave.m_analysisInput[0], signal[441000]);

  a = AdvanceBlock(wave, *sound.work);
  EXPECT_TRUE(a.moved);
  // The last start is 1000000 - 441000 - 1 = 558999, so the second step has 558999 - 441000 =
  // 117999 samples left to go. The shortfall is the part of a full step that could not be made,
  // 323001 samples.
  EXPECT_EQ(a.distance, 117999);
  EXPECT_EQ(a.shortfall, 441000 - 117999);
  EXPECT_EQ(wave.m_startPos, 558999);
  EXPECT_EQ(wave.m_spanOffset, 0);
  // The samples of the span must be taken afresh from the moved block, or the analysis would go on
  // with the old ones.
  EXPECT_EQ(sound.work->m_spanSamples[10], signal[558999 + 10]);

  a = AdvanceBlock(wave, *sound.work);
  // At the last start the distance is 0. The position stays as it is, so further calls do no harm
  // to the block.
  EXPECT_FALSE(a.moved);
  EXPECT_EQ(wave.m_startPos, 558999);
}

TEST(BlockStep, ShortFilesAndUnusableBoundsDoNotMove) {
  CWavPara wave;
  wave.m_totalSamples = 400000;
  wave.m_executionSize = 400000;
  // The checks accept zero and negative distances alike, so a caller must take anything not above
  // zero as no move.
  EXPECT_LE(BlockStepDistance(wave), 0);  // shorter than the bound
  wave.m_totalSamples = 2000000;
  wave.m_maxExecutionSize = 0;
  EXPECT_LE(BlockStepDistance(wave), 0);
}

TEST(BlockStep, CursorResumesAfterWhatTheShortfallAlreadyPlayed) {
  PlayCursor c = CursorAfterAdvance({1000, 22050}, 0, 44100);
  EXPECT_TRUE(c.active);
  EXPECT_EQ(c.cursor, 1000);
  EXPECT_EQ(c.remainingMs, 500);
  EXPECT_EQ(c.step, 3675);
  // The shortfall counts as already heard: the cursor starts at 1000 + 10000, and 12050 samples
  // remain. They last 273 ms, which gives 273 / 100 + 1 = 3 steps. The end stays at 1000 + 22050 =
  // 23050.
  c = CursorAfterAdvance({1000, 22050}, 10000, 44100);
  EXPECT_EQ(c.cursor, 11000);
  EXPECT_EQ(c.remainingMs, 273);
  EXPECT_EQ(c.step, 12050 / 3);
  EXPECT_EQ(c.limitEnd, 23050);
  // This is the shortfall of the short last step of a million samples. It is longer than the range
  // of 22050, so nothing is left to show.
  EXPECT_FALSE(CursorAfterAdvance({1000, 22050}, 323001, 44100).active);
}

TEST(BlockStep, TimerPeriodIsTheBlockDurationLess5ms) {
  EXPECT_EQ(StreamTimerPeriodMs(441000, 44100), 9995);
  EXPECT_EQ(StreamTimerPeriodMs(16000, 16000), 995);
  // 100 samples last 2 ms, and taking 5 from that would give -3, so the period is held at 1.
  EXPECT_EQ(StreamTimerPeriodMs(100, 44100), 1);  // never a wrapped-around period
}

TEST(SpanChanges, SetRangeNarrowsTheSpanAndClearRangeWidensItAgain) {
  TempDir dir("range");
  const std::vector<int16_t> signal = Signature(100000);
  OpenedSound sound;
  ASSERT_TRUE(sound.Open(dir.File("a.wav"), signal, 44100));
  CWavPara& wave = *sound.wave;
  CWorkMemory& work = *sound.work;
  const int wholeSpan = work.m_spanLength;

  // The whole wave selected: nothing to narrow.
  EXPECT_EQ(SetAnalysisRange(wave, work, {0, wholeSpan}, wholeSpan).kind, SpanChange::kUnchanged);

  SpanChange change = SetAnalysisRange(wave, work, {10000, 44100}, wholeSpan);
  ASSERT_TRUE(change.ok()) << change.message;
  // 40003 / 512 gives 78 frames, and with them a span of 4096 + 512 * 77 = 43520 samples, a little
  // shorter than the range asked for.
  EXPECT_EQ(work.m_frameCount, (44100 - 4096 - 1) / 512);
  EXPECT_EQ(work.m_spanLength, 4096 + 512 * (work.m_frameCount - 1));
  EXPECT_EQ(wave.m_spanOffset, 10000);
  EXPECT_EQ(wave.m_maxSpanOffset, wave.m_executionSize - work.m_spanLength);
  EXPECT_EQ(work.m_spanSamples[0], signal[10000]);
  EXPECT_EQ(change.parameterBlock, WriteParameterBlock(wave, work, 0));

  // Too short: nothing changes.
  const int frames = work.m_frameCount;
  // 8000 samples give (8000 - 4097) / 512 = 7 frames, fewer than the ten needed. The refusal must
  // come before anything is written, as the two checks on the old state show.
  change = SetAnalysisRange(wave, work, {0, 8000}, work.m_spanLength);
  EXPECT_EQ(change.kind, SpanChange::kTooShort);
  EXPECT_EQ(change.message, sound_messages::kDataTooShort);
  EXPECT_EQ(work.m_frameCount, frames);
  EXPECT_EQ(wave.m_spanOffset, 10000);

  // A range reaching past the block is shortened to it.
  change = SetAnalysisRange(wave, work, {40000, 90000}, work.m_spanLength);
  ASSERT_TRUE(change.ok());
  // The range counts from the present span, which begins at 10000, so its start is 10000 + 40000.
  // The block then has 50000 samples left of the 90000 asked for.
  EXPECT_EQ(wave.m_spanOffset, 50000);
  EXPECT_EQ(work.m_frameCount, (50000 - 4096 - 1) / 512);

  change = ClearAnalysisRange(wave, work);
  ASSERT_TRUE(change.ok());
  EXPECT_EQ(wave.m_spanOffset, 0);
  EXPECT_EQ(work.m_spanLength, wholeSpan);
  EXPECT_EQ(work.m_spanSamples[5], signal[5]);

  // Continuous play lets the frames fill the block from its start.
  ASSERT_TRUE(SetAnalysisRange(wave, work, {10000, 44100}, wholeSpan).ok());
  change = ResetFramesToBlock(wave, work);
  ASSERT_TRUE(change.ok());
  EXPECT_EQ(wave.m_spanOffset, 0);
  EXPECT_EQ(work.m_frameCount, (100000 - 4096 - 1) / 512);
}

TEST(SpanChanges, ABlockTooShortForTenFramesIsReported) {
  TempDir dir("short");
  OpenedSound sound;
  // 12000 samples give 15 frames, enough to open the file. The block is cut down afterwards so
  // that the shortage is met by the reset itself.
  ASSERT_TRUE(sound.Open(dir.File("a.wav"), Signature(12000), 44100));
  sound.wave->m_executionSize = 8000;  // (8000 - 4097) / 512 = 7 frames
  const SpanChange change = ResetFramesToBlock(*sound.wave, *sound.work);
  EXPECT_EQ(change.kind, SpanChange::kTooShort);
  EXPECT_EQ(change.message, "data length not enough.");
}

TEST(PlayImage, SlowingStretchesTheModelAndLeavesTheTake) {
  TempDir dir("slowed");
  OpenedSound model, take;
  ASSERT_TRUE(model.Open(dir.File("a.wav"), Signature(44100), 44100));
  ASSERT_TRUE(take.Open(dir.File("b.wav"), Signature(44100, 20000, -5000), 44100));
  PlayImage image;
  ASSERT_TRUE(BuildPairPlayImage(*model.wave, {0, 22050}, *take.wave, {0, 11025}, false, &image));
  // A copy is needed, because slowing rewrites the bytes of the image and moves the take within
  // it.
  const std::vector<uint8_t> takeBytes(image.bytes.end() - 2 * 11025, image.bytes.end());
  ASSERT_TRUE(SlowFirstPart(&image, 44100, 0.7));
  // The first length stays in samples of the source, while the played length counts what is in the
  // image. The two differ once the model is slowed.
  EXPECT_EQ(image.firstLength, 22050);
  EXPECT_EQ(image.firstPlayedLength, 31500);  // 22050 / 0.7
  EXPECT_EQ(image.secondLength, 11025);
  ASSERT_EQ(image.bytes.size(), CWavPara::kHeaderBytes + 2 * size_t(31500 + 11025));
  EXPECT_EQ(Le32At(image.bytes, 40), uint32_t(2 * (31500 + 11025)));  // data size in the header
  EXPECT_EQ(Le32At(image.bytes, 4), uint32_t(image.bytes.size() - 8));
  EXPECT_TRUE(std::equal(takeBytes.begin(), takeBytes.end(), image.bytes.end() - 2 * 11025));

  // The cursor over the slowed range takes the slowed time.
  const PlayCursor cursor = PlayCursor::ForRange({0, 22050}, 44100, 0.7);
  EXPECT_EQ(cursor.remainingMs, 714);
  // The 714 ms give 7 + 1 = 8 steps. They are counted over the 22050 source samples and not the
  // 31500 played ones, because the cursor moves over the unslowed wave.
  EXPECT_EQ(cursor.step, 22050 / 8);
  EXPECT_FALSE(SlowFirstPart(&image, 44100, 0.3));  // out of range: unchanged
  EXPECT_EQ(image.firstPlayedLength, 31500);
}
