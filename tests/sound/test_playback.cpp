// Playback as the window drives it, with its timers fired by hand and a sound
// device in memory: what is heard, where the cursors go, the live spectrum,
// continuous play block by block, and devices that are missing or fail.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/parameter_block.h"
#include "sound/playback.h"
#include "sound/sound_messages.h"
#include "sound_test_support.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// The window, timers and device are declared before the playback that uses them, so they outlive
// it on destruction. The timers do not run by themselves: a test calls the handlers, which makes
// the cursor positions independent of how fast the sound plays.
struct PlaybackRig {
  TempDir dir{"playback"};
  FakeWindow window;
  ManualTimers timers;
  FakeSoundSystem device;
  std::unique_ptr<Playback> playback;
  std::vector<int16_t> signal;

  // The bound limits the block held in memory. With the default of 441000, files longer than that
  // need block steps in continuous play.
  explicit PlaybackRig(int samples = 44100, int rate = 44100, int bound = 441000) {
    signal = Signature(samples);
    EXPECT_TRUE(window.sound.Open(dir.File("lesson.wav"), signal, rate, bound));
    SoundFileContext context;
    context.system = &device;
    playback = std::make_unique<Playback>(window, timers, window.log.Sink(), context);
  }

  // Loads a take of `samples` samples at `rate` as the recording pair.
  void LoadTake(int samples, int rate) {
    WavSpec spec;
    spec.sampleRate = uint32_t(rate);
    // Other peaks and the reversed order keep the take distinct from the lesson, so a test can
    // tell which of the two was heard.
    std::vector<int16_t> take = Signature(samples, 20000, -5000);
    std::reverse(take.begin(), take.end());
    takeSignal = take;
    // A failed assertion leaves this helper but not the test that called it, which then goes on
    // without a take.
    ASSERT_TRUE(WriteFile(dir.File("lesson-take.wav"), MakeWavBytes(spec, take)));
    ASSERT_TRUE(LoadRecordingPair(dir.File("lesson-take.wav"), nullptr, nullptr, &window.take, window.log.Sink()));
  }

  // Also true when no sound was ever made, so a passed wait does not prove that anything was
  // played. The tests compare the samples for that.
  bool WaitUntilSilent() {
    return WaitFor([&] { return !playback->Sound() || !playback->Sound()->IsPlaying(); });
  }

  std::vector<int16_t> takeSignal;
};

// With a gain of 1.945625 a sample of 10000 is 19456.25 and becomes 19456. A gain of 1.0 gives a
// plain copy of the part.
std::vector<int16_t> Scaled(const std::vector<int16_t>& from, size_t first, size_t count, double gain) {
  std::vector<int16_t> out;
  for (size_t i = 0; i < count; ++i) out.push_back(int16_t(std::trunc(from[first + i] * gain)));
  return out;
}

}  // namespace

TEST(ShortPlay, PlaysTheRangeScaledToFullLevelAndRunsTheCursor) {
  PlaybackRig rig;
  rig.window.soundRange = {1000, 22050};
  rig.window.options.normalVolume = true;
  rig.playback->OnPlay();
  ASSERT_TRUE(rig.WaitUntilSilent());
  EXPECT_EQ(rig.device.Played(), Scaled(rig.signal, 1000, 22050, 1.945625));
  EXPECT_EQ(rig.device.shared->playedRate, 44100);

  ASSERT_TRUE(rig.timers.Running(SoundTimer::kPlayCursor));
  // The timer fires a little faster than the 100 ms that each tick takes off the remaining time.
  EXPECT_EQ(rig.timers.Interval(SoundTimer::kPlayCursor), 94);
  // 22050 samples are 500 ms, so the fifth tick uses up the time and stops the timer. Each tick
  // moves 22050 / 6 = 3675 samples on from 1000.
  for (int i = 0; i < 5; ++i) rig.playback->OnPlayCursorTimer();
  std::vector<int> positions;
  for (auto& shown : rig.window.cursorShown) positions.push_back(shown.second);
  EXPECT_EQ(positions, (std::vector<int>{4675, 8350, 12025, 15700, 19375}));
  EXPECT_FALSE(rig.timers.Running(SoundTimer::kPlayCursor));
  EXPECT_FALSE(rig.playback->Cursor(WavePanel::kSound).active);
}

TEST(ShortPlay, MuteClearsTheCursorsAndPlaysNothing) {
  PlaybackRig rig;
  rig.window.soundRange = {0, 22050};
  rig.window.options.mute = true;
  rig.playback->OnPlay();
  // No output is opened at all when muted, as opposed to playing silence.
  EXPECT_EQ(rig.device.outputsOpened, 0);
  EXPECT_GT(rig.window.playMarksCleared, 0);
  EXPECT_FALSE(rig.timers.Running(SoundTimer::kPlayCursor));
  EXPECT_FALSE(rig.timers.Running(SoundTimer::kRecordCursor));
}

TEST(ShortPlay, SoundPlaysAreSilentlyRefusedWhenThereIsNothingToPlay) {
  struct Case {
    const char* what;
    int rate;
    PlayRange range;
    bool recording;
  } cases[] = {
      {"empty range", 44100, {100, 0}, false},
      {"rate 15999", 15999, {0, 1000}, false},
      {"while recording", 44100, {0, 1000}, true},
  };
  for (const Case& c : cases) {
    // A new rig for each case starts the counters and the log from nothing, so an earlier case
    // cannot hide a failure.
    PlaybackRig rig(20000, c.rate);
    rig.window.soundRange = c.range;
    rig.window.recording = c.recording;
    rig.playback->OnPlay();
    rig.playback->PlayModelAndRecording();
    EXPECT_EQ(rig.device.outputsOpened, 0) << c.what;
    // These refusals leave no line in the log, unlike those of the take in the next test.
    EXPECT_TRUE(rig.window.log.lines.empty()) << c.what;
  }
}

TEST(ShortPlay, TakePlaysSayWhyTheyCannotPlay) {
  // The cases show the order of the checks. A take that must be chosen and is not is refused
  // first, then a missing take or an empty range, and last the rate. When no choice is required
  // the first check is skipped, so the fifth case gets as far as the rate.
  struct Case {
    bool selected;
    int takeRate;  // 0: no take loaded
    PlayRange range;
    bool requireChoice;
    const char* message;
  } cases[] = {
      {false, 44100, {0, 5000}, true, "recorded data not exist."},
      {true, 0, {0, 5000}, true, "no data to play."},
      {true, 44100, {0, 0}, true, "no data to play."},
      {true, 8000, {0, 5000}, true, "bad sampling freq to play."},
      {false, 8000, {0, 5000}, false, "bad sampling freq to play."},
  };
  for (const Case& c : cases) {
    PlaybackRig rig;
    if (c.takeRate) rig.LoadTake(30000, c.takeRate);
    rig.window.takeSelected = c.selected;
    rig.window.takeRange = c.range;
    rig.playback->PlayRecording(c.requireChoice);
    EXPECT_EQ(rig.window.log.Texts(), std::vector<std::string>{c.message}) << c.message;
    EXPECT_EQ(rig.device.outputsOpened, 0) << c.message;
  }
}

TEST(ShortPlay, TakePlaysOnTheRecordingPanel) {
  PlaybackRig rig;
  rig.LoadTake(30000, 44100);
  rig.window.takeSelected = true;
  rig.window.takeRange = {100, 4410};
  rig.playback->PlayRecording(true);
  ASSERT_TRUE(rig.WaitUntilSilent());
  // The volume option is left off, so the samples come through unscaled in spite of the take's
  // lower peak.
  EXPECT_EQ(rig.device.Played(), Scaled(rig.takeSignal, 100, 4410, 1.0));
  EXPECT_TRUE(rig.timers.Running(SoundTimer::kRecordCursor));
  EXPECT_FALSE(rig.timers.Running(SoundTimer::kPlayCursor));
  // 4410 samples are 100 ms. No tick has been made yet, so the whole time is still there.
  EXPECT_EQ(rig.playback->Cursor(WavePanel::kRecording).remainingMs, 100);
}

TEST(ShortPlay, ModelThenTakeWithTheTakesCursorSettingOffOneModelEarly) {
  PlaybackRig rig;
  rig.LoadTake(30000, 44100);
  rig.window.soundRange = {2000, 4410};
  rig.window.takeRange = {0, 8820};
  rig.window.options.normalVolume = true;
  rig.playback->PlayModelAndRecording();
  ASSERT_TRUE(rig.WaitUntilSilent());
  std::vector<int16_t> expected = Scaled(rig.signal, 2000, 4410, 1.945625);
  const std::vector<int16_t> take = Scaled(rig.takeSignal, 0, 8820, 31130.0 / 20000);
  // The two parts follow each other without a gap, each scaled by the gain of its own file.
  expected.insert(expected.end(), take.begin(), take.end());
  EXPECT_EQ(rig.device.Played(), expected);

  const PlayCursor& model = rig.playback->Cursor(WavePanel::kSound);
  const PlayCursor& takeCursor = rig.playback->Cursor(WavePanel::kRecording);
  EXPECT_EQ(model.remainingMs, 100);
  EXPECT_EQ(takeCursor.remainingMs, 300);  // (4410 + 8820) samples
  // Starting one model length early lets both cursors run from the same moment, while the take's
  // cursor comes into view when its sound begins. Its time covers both parts, 13230 samples or 300
  // ms, and it has to move at the model's step to arrive on time.
  EXPECT_EQ(takeCursor.cursor, 2000 - 4410);
  EXPECT_EQ(takeCursor.step, model.step);
  EXPECT_EQ(takeCursor.limitEnd, 8820);
  // One step of 4410 / 2 = 2205 takes the cursor from -2410 to -205, which is still negative and
  // so not shown.
  rig.playback->OnRecordCursorTimer();  // still before the take's panel
  EXPECT_TRUE(rig.window.cursorShown.empty());
}

TEST(ShortPlay, LiveSpectrumFollowsTheCursorUnlessSwitchedOff) {
  for (bool noSpectrum : {false, true}) {
    PlaybackRig rig(60000);
    rig.window.soundRange = {0, 30000};
    rig.window.options.noSpectrum = noSpectrum;
    rig.playback->OnPlay();
    ASSERT_TRUE(rig.WaitUntilSilent());
    std::vector<double>& db = rig.window.sound.work->m_frameRestoredDb;
    // A value above 0 dB marks the levels as untouched. If it is still there after the tick, no
    // analysis was made.
    std::fill(db.begin(), db.end(), 1.0);
    rig.playback->OnPlayCursorTimer();
    if (noSpectrum) {
      EXPECT_TRUE(rig.window.liveSpectra.empty());
      EXPECT_EQ(db[10], 1.0);
    } else {
      EXPECT_EQ(rig.window.liveSpectra, std::vector<WavePanel>{WavePanel::kSound});
      EXPECT_LE(db[10], 0.0);  // analysed afresh: levels are at most 0 dB
    }
  }
}

TEST(ShortPlay, StopSilencesTheSoundAndTheCursorsButNotDuringARecording) {
  PlaybackRig rig;
  rig.window.soundRange = {0, 30000};
  // The closed gate holds the sound in the device, so it cannot run out by itself before the
  // checks on stopping.
  rig.device.CloseGate();
  rig.playback->OnPlay();
  ASSERT_TRUE(rig.playback->Sound()->IsPlaying());

  rig.window.recording = true;
  rig.playback->OnStop();
  // While a recording runs the stop request is ignored as a whole: the sound goes on and so does
  // its cursor.
  EXPECT_TRUE(rig.playback->Sound()->IsPlaying());
  EXPECT_TRUE(rig.timers.Running(SoundTimer::kPlayCursor));

  rig.window.recording = false;
  rig.playback->OnStop();
  EXPECT_FALSE(rig.playback->Sound()->IsPlaying());
  EXPECT_FALSE(rig.timers.Running(SoundTimer::kPlayCursor));
  EXPECT_FALSE(rig.timers.Running(SoundTimer::kRecordCursor));
}

TEST(ShortPlay, StopAllSilencesEverySoundObject) {
  FakeSoundSystem device;
  device.CloseGate();
  MemorySound a(device), b(device);
  // The temporary signal lives until the end of this statement, so the pointer into it stays valid
  // for the whole call.
  const std::vector<uint8_t> image = BuildCanonicalWav(Signature(50000).data(), 50000, 44100);
  ASSERT_TRUE(a.Create(image));
  ASSERT_TRUE(b.Create(image));
  ASSERT_TRUE(a.Play());
  ASSERT_TRUE(b.Play());
  // The call names no object, so it has to reach both sounds although they were made separately.
  MemorySound::StopAll();
  EXPECT_FALSE(a.IsPlaying());
  EXPECT_FALSE(b.IsPlaying());

  std::vector<uint8_t> broken = image;
  // This is the low byte of the bits per sample in the header. The rest of the image stays valid,
  // so the depth alone causes the refusal.
  broken[34] = 24;  // not 16 bits
  EXPECT_FALSE(a.Create(broken));
  // A failed creation does not fall back on the sound held before: the object is left unusable and
  // will not play.
  EXPECT_FALSE(a.IsOk());
  EXPECT_FALSE(a.Play());
  // 40 bytes are less than the 44 of the header, so the length has to be checked before the fields
  // are read.
  EXPECT_FALSE(a.Create(image.data(), 40));
}

TEST(DeviceTrouble, NoOutputDeviceShowsTheErrorBoxAndNothingRuns) {
  PlaybackRig rig;
  rig.device.hasOutput = false;
  rig.window.soundRange = {0, 22050};
  rig.playback->OnPlay();
  ASSERT_EQ(rig.window.deviceErrors.size(), 1u);
  EXPECT_EQ(rig.window.deviceErrors[0].first, "Major error !");
  EXPECT_EQ(rig.window.deviceErrors[0].second, "Your system has no multimedia capabilities. We are exiting now.");
  // The cursor must not run when the device could not be opened, or it would move with nothing to
  // hear.
  EXPECT_FALSE(rig.timers.Running(SoundTimer::kPlayCursor));

  rig.playback->StartContinuousPlay();
  EXPECT_EQ(rig.window.deviceErrors.size(), 2u);
  EXPECT_FALSE(rig.playback->ContinuousPlayRunning());
  EXPECT_FALSE(rig.timers.Running(SoundTimer::kStreamPlay));
}

TEST(DeviceTrouble, ADeviceFailingMidPlayEndsThePlayAndTheNextOneWorks) {
  PlaybackRig rig;
  rig.window.soundRange = {0, 30000};
  rig.device.shared->failAfterFrames = 5000;
  rig.playback->OnPlay();
  ASSERT_TRUE(rig.WaitUntilSilent());
  // The play ends early, and the wait above returns because the failed sound no longer counts as
  // playing.
  EXPECT_LT(rig.device.Played().size(), 5000u);

  // A negative count switches the failure off. The samples must be cleared too, because the device
  // keeps adding to them from one play to the next.
  rig.device.shared->failAfterFrames = -1;
  rig.device.shared->played.clear();
  rig.playback->OnPlay();
  ASSERT_TRUE(rig.WaitUntilSilent());
  EXPECT_EQ(rig.device.Played().size(), 30000u);
}

TEST(ContinuousPlay, TurnsOverBlocksThenRestoresTheParameters) {
  PlaybackRig rig(1000000);
  rig.window.soundRange = {0, 22050};
  // The two blocks differ, so the opened one is put in force at the start and the former
  // parameters come back at the end. Tests that leave both alone have no parameter lines in their
  // log.
  rig.window.currentBlock = "current";
  rig.window.openedBlock = "opened";
  // With the gate closed the stream cannot finish, so the first three timer calls meet a play that
  // is still running.
  rig.device.CloseGate();
  rig.playback->StartContinuousPlay();
  ASSERT_TRUE(rig.playback->ContinuousPlayRunning());
  EXPECT_EQ(rig.window.resetFramesShown, 1);
  EXPECT_EQ(rig.timers.Interval(SoundTimer::kStreamPlay), 9995);
  EXPECT_TRUE(rig.timers.Running(SoundTimer::kPlayCursor));
  EXPECT_EQ(rig.window.appliedBlocks, std::vector<std::string>{"opened"});
  // The block in force after the frames were reset is what comes back.
  const std::string saved = rig.playback->SavedParameterBlock();
  EXPECT_EQ(saved, WriteParameterBlock(*rig.window.sound.wave, *rig.window.sound.work, 0));

  // The third call finds the block at its last position and moves nothing, which is why two moves
  // are expected from three calls.
  for (int i = 0; i < 3; ++i) rig.playback->OnStreamPlayTimer();
  ASSERT_EQ(rig.window.blockMoves.size(), 2u);
  EXPECT_EQ(rig.window.blockMoves[0].distance, 441000);
  EXPECT_EQ(rig.window.blockMoves[1].distance, 117999);
  EXPECT_EQ(rig.window.sound.wave->m_startPos, 558999);
  // After the short last step the whole range had been heard already.
  EXPECT_FALSE(rig.timers.Running(SoundTimer::kPlayCursor));

  rig.device.OpenGate();
  ASSERT_TRUE(WaitFor([&] { return rig.playback->SoundFile()->IsStopped(); }));
  rig.playback->OnStreamPlayTimer();
  EXPECT_FALSE(rig.playback->ContinuousPlayRunning());
  EXPECT_FALSE(rig.timers.Running(SoundTimer::kStreamPlay));
  // The stream reads the file on its own, so the block steps neither repeat nor drop a sample.
  EXPECT_EQ(rig.device.Played(), rig.signal);
  EXPECT_EQ(rig.window.appliedBlocks, (std::vector<std::string>{"opened", saved}));
  EXPECT_EQ(rig.window.log.Texts(),
            (std::vector<std::string>{"parameter changed.", "start cont play", "delete sound stream.",
                                      "stream timer stoped.", "parameter restored."}));
}

TEST(ContinuousPlay, StartsAtTheBlockAndStopsOnRequest) {
  PlaybackRig rig(300000);
  rig.window.sound.wave->m_startPos = 100000;
  rig.window.soundRange = {0, 4410};
  rig.device.CloseGate();
  rig.playback->StartContinuousPlay();
  ASSERT_TRUE(rig.playback->ContinuousPlayRunning());
  rig.playback->StopContinuousPlay();
  EXPECT_FALSE(rig.playback->ContinuousPlayRunning());
  EXPECT_FALSE(rig.timers.Running(SoundTimer::kStreamPlay));
  // Stopping on request leaves one line of its own, not the two that follow when the stream ends
  // by itself.
  EXPECT_EQ(rig.window.log.Texts(), (std::vector<std::string>{"start cont play", "stop cont play"}));

  // The stream starts at the block, to the millisecond: 100000 samples are
  // 2.267 s, 99974 samples.
  rig.device.OpenGate();
  // Removes whatever the first play handed over, so the comparison covers the second one alone.
  rig.device.shared->played.clear();
  rig.playback->StartContinuousPlay();
  ASSERT_TRUE(WaitFor([&] { return rig.playback->SoundFile()->IsStopped(); }));
  const std::vector<int16_t> played = rig.device.Played();
  // 100000 samples are 2267.57 ms. The part of a millisecond is dropped, and 2267 ms at 44100 are
  // 99974.7, cut to 99974, so the play begins 26 samples before the block.
  EXPECT_EQ(played, std::vector<int16_t>(rig.signal.begin() + 99974, rig.signal.end()));
}

TEST(ContinuousPlay, AtAChosenSpeedStreamsSlowedWithTheBlocksAndCursorInStep) {
  PlaybackRig rig(300000);
  rig.window.sound.wave->m_startPos = 100000;
  rig.window.soundRange = {0, 22050};
  rig.window.options.speed = 0.5;
  rig.playback->StartContinuousPlay();
  ASSERT_TRUE(rig.playback->ContinuousPlayRunning());
  // A 10 s block takes 20 s to hear, and the cursor crosses the range in 1 s.
  EXPECT_EQ(rig.timers.Interval(SoundTimer::kStreamPlay), 19995);
  EXPECT_EQ(rig.playback->Cursor(WavePanel::kSound).remainingMs, 1000);
  // The speed chosen while it plays is for the next play.
  rig.window.options.speed = 1.0;
  ASSERT_TRUE(WaitFor([&] { return rig.playback->SoundFile()->IsStopped(); }));
  const double expected = (300000 - 99974) / 0.5;
  // Stretching does not give an exact number of samples, so 2 percent of the 400052 expected are
  // allowed either way.
  EXPECT_NEAR(double(rig.device.Played().size()), expected, 0.02 * expected);
  rig.playback->OnStreamPlayTimer();
  EXPECT_FALSE(rig.playback->ContinuousPlayRunning());
  EXPECT_EQ(rig.window.log.Texts(),
            (std::vector<std::string>{"start cont play", "delete sound stream.", "stream timer stoped."}));
}

TEST(ContinuousPlay, RefusedDuringATourARecordingOrForALowRate) {
  // Each case has one reason for the refusal and is otherwise fit to play. The play must be turned
  // down before an output is opened.
  struct Case {
    const char* what;
    int rate;
    bool tour, recording;
  } cases[] = {{"tour", 44100, true, false}, {"recording", 44100, false, true}, {"rate", 11025, false, false}};
  for (const Case& c : cases) {
    PlaybackRig rig(50000, c.rate);
    rig.window.soundRange = {0, 4410};
    rig.window.memoTour = c.tour;
    rig.window.recording = c.recording;
    rig.playback->StartContinuousPlay();
    EXPECT_FALSE(rig.playback->ContinuousPlayRunning()) << c.what;
    EXPECT_EQ(rig.device.outputsOpened, 0) << c.what;
  }
}
