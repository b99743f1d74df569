// Recording as the window drives it: each practice mode with its timings, the
// take saved beside the sound under its time-stamp name, listed, loaded and
// noted in the memos; and every way it can go wrong leaving the window usable.
#include <gtest/gtest.h>

#include <sndfile.h>

#include "sound/recorder.h"
#include "sound/sound_messages.h"
#include "sound_test_support.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// Drives Recorder with a fake device, hand-fired timers and a fixed clock, so lengths, names and
// log lines can be checked exactly. Each test builds a RecorderRig, adjusts its window or device,
// and calls StartRecording. FinishRecording then waits for the stream to stop and fires the poll
// that saves the take, lists it, loads it and notes it. ReadTake reads the saved file back through
// libsndfile, independently of the loader under test. This name is the rig's fixed time,
// 2024-03-03 09:05:07, written as a time stamp.
constexpr const char* kTakeName = "20240303-090507.wav";

// The recorder and playback are declared last, so they are destroyed before the window, timers,
// device and clock they were given.
struct RecorderRig {
  TempDir dir{"recorder"};
  FakeWindow window;
  ManualTimers timers;
  FakeSoundSystem device;
  FixedClock clock{{2024, 3, 3, 9, 5, 7}};
  std::string recordFolder;
  std::unique_ptr<Playback> playback;
  std::unique_ptr<Recorder> recorder;

  // A 50,000-sample sound at 44100 Hz: its span (49,152 samples) records for
  // 49,152 + 44,100 samples.
  explicit RecorderRig(int soundSamples = 50000) {
    EXPECT_TRUE(window.sound.Open(dir.File("lesson.wav"), Signature(soundSamples), 44100));
    window.basePath = dir.File("lesson");
    // The callback below reads this member when it is called, so a test can change the folder
    // after the rig is built.
    recordFolder = dir.path();
    SoundFileContext playContext;
    playContext.system = &device;
    playContext.clock = &clock;
    playback = std::make_unique<Playback>(window, timers, window.log.Sink(), playContext);
    SoundFileContext recordContext;
    recordContext.clock = &clock;
    recordContext.programFolder = [this]() -> std::optional<std::string> { return recordFolder; };
    recorder = std::make_unique<Recorder>(window, *playback, timers, window.log.Sink(), recordContext);
  }

  // Must agree with window.basePath: a take's path is the base path, a hyphen and the take's name.
  std::string TakePath() const { return dir.File(std::string("lesson-") + kTakeName); }

  // Lets the recording run out and fires the poll timer as the window would.
  void FinishRecording() {
    ASSERT_TRUE(recorder->SoundFile());
    ASSERT_TRUE(WaitFor([&] { return recorder->SoundFile()->IsStopped(); }));
    recorder->OnRecordStreamTimer();
  }
};

struct TakeFile {
  int rate = 0, channels = 0, format = 0;
  std::vector<int16_t> samples;
};

// A file that cannot be opened gives an empty take with rate 0, which the callers' size and rate
// checks then catch.
TakeFile ReadTake(const std::string& path) {
  TakeFile take;
  // Zeroed because libsndfile expects the format field to be 0 when a file is opened for reading.
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return take;
  take.rate = info.samplerate;
  take.channels = info.channels;
  take.format = info.format;
  // A frame holds one sample per channel, so the buffer needs frames times channels, while
  // sf_readf_short below counts in frames.
  take.samples.resize(size_t(info.frames * info.channels));
  sf_readf_short(f, take.samples.data(), info.frames);
  sf_close(f);
  return take;
}

}  // namespace

TEST(Recording, ATakeInEachModeIsSavedListedLoadedAndNoted) {
  for (int mode : {0, 1, 2}) {
    RecorderRig rig;
    rig.window.practiceMode = mode;
    // Only mode 2 starts with a memo already shown, so this loop covers both kinds of note.
    rig.window.memoShown = mode == 2;
    rig.recorder->StartRecording();
    EXPECT_TRUE(rig.window.recording) << mode;
    EXPECT_EQ(rig.device.outputsOpened, 1) << "the model plays, mode " << mode;
    EXPECT_TRUE(rig.timers.Running(SoundTimer::kRecordCursor));
    const PlayCursor& cursor = rig.playback->Cursor(WavePanel::kRecording);
    EXPECT_EQ(cursor.limitEnd, 49152);

    if (mode == 1) {
      // Repeating: the learner speaks after the model has ended.
      EXPECT_EQ(rig.timers.Interval(SoundTimer::kWaitRec), 1114 + 300);
      EXPECT_EQ(cursor.remainingMs, 2 * 1114);
      // Starting one span before zero makes the cursor cross two spans, the model's and the
      // learner's, hence twice the time.
      EXPECT_EQ(cursor.cursor, -49152);
      EXPECT_FALSE(rig.timers.Running(SoundTimer::kRecordStream));
      // In this mode "start recording." is logged when the wait ends, not when StartRecording
      // returns.
      EXPECT_TRUE(rig.window.log.lines.empty());
      rig.recorder->OnWaitRecTimer();
      // The wait is a one-shot: its handler stops its own timer.
      EXPECT_FALSE(rig.timers.Running(SoundTimer::kWaitRec));
    } else {
      EXPECT_EQ(cursor.remainingMs, 1114);
      EXPECT_EQ(cursor.cursor, 0);
      // Mode 2 waits its 300 ms by sleeping on the clock, which the fixed clock just notes down,
      // while mode 1 waits by timer and mode 0 not at all.
      EXPECT_EQ(rig.clock.slept_, mode == 2 ? std::vector<int>{300} : std::vector<int>{});
    }
    EXPECT_EQ(rig.timers.Interval(SoundTimer::kRecordStream), 1050);
    EXPECT_EQ(rig.window.log.Texts(), std::vector<std::string>{"start recording."});

    rig.FinishRecording();
    const TakeFile take = ReadTake(rig.TakePath());
    EXPECT_EQ(take.rate, 44100);
    EXPECT_EQ(take.channels, 2);
    EXPECT_EQ(take.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(take.samples.size(), 2u * (49152 + 44100));  // the span + 1 s, two channels
    // The fake input numbers its interleaved samples, wrapping at 16 bits, so a lost or repeated
    // sample shifts all later values. The odd stride makes the check alternate between the two
    // channels.
    for (size_t i = 0; i < take.samples.size(); i += 997) ASSERT_EQ(take.samples[i], int16_t(i)) << i;
    // The canonical header the loader reads.
    EXPECT_EQ(ReadBytes(rig.TakePath()).size(), 44u + 4 * (49152 + 44100));

    EXPECT_EQ(rig.window.choice, std::vector<std::string>{kTakeName});
    EXPECT_EQ(rig.window.loadedTakes, std::vector<std::string>{rig.TakePath()});
    ASSERT_TRUE(rig.window.TakeWave());
    EXPECT_EQ(rig.window.TakeWave()->m_totalSamples, 49152 + 44100);
    ASSERT_EQ(rig.window.notes.size(), 1u);
    EXPECT_EQ(rig.window.notes[0].item, std::string("[SoundMemo]=") + kTakeName);
    // With a memo already there the take becomes an item of it; otherwise it starts a new one.
    EXPECT_EQ(rig.window.notes[0].newMemo, mode != 2);
    EXPECT_EQ(rig.window.flagWhenNoted, std::vector<bool>{true});
    EXPECT_EQ(rig.window.memoSaves, 1);
    EXPECT_FALSE(rig.window.recording);
    EXPECT_FALSE(rig.timers.Running(SoundTimer::kRecordStream));
    const std::string note = std::string("[SoundMemo]=") + kTakeName + " : " +
                             (mode == 2 ? "既に[題]がありますので<項目>として追加します。" : "[題]として追加します。");
    // The whole log is compared, so the order counts too: the timer is stopped before the take is
    // selected and noted.
    EXPECT_EQ(rig.window.log.Texts(),
              (std::vector<std::string>{"start recording.", "recording stoped.", "stream rec timer stoped.",
                                        std::string(kTakeName) + " selected.", note}))
        << mode;
  }
}

TEST(Recording, ATakeIsTheModelsLengthPlusOneSecond) {
  // Models of 2.40, 3.04 and 4.75 s (their spans, whatever the block makes of
  // them) and a slowed one: the take is never cut to whole seconds.
  struct Case {
    // At 44100 Hz, 105840 samples are 2.40 s, 134064 are 3.04 s and 209475 are 4.75 s. The last
    // case plays the second sound at 0.8 of its speed.
    int soundSamples;
    double speed;
  } cases[] = {{105840, 1.0}, {134064, 1.0}, {209475, 1.0}, {134064, 0.8}};
  for (const Case& c : cases) {
    RecorderRig rig(c.soundSamples);
    rig.window.options.speed = c.speed;
    rig.recorder->StartRecording();
    rig.FinishRecording();
    const long long span = rig.window.sound.work->m_spanLength;
    // Slowing lengthens the model but not the added second, which stays at 44100 samples.
    const long long heard = SlowedLength(span, c.speed);
    ASSERT_TRUE(rig.window.TakeWave()) << c.soundSamples;
    EXPECT_EQ(rig.window.TakeWave()->m_totalSamples, heard + 44100) << c.soundSamples << " at " << c.speed;
    // Without this a tiny span would satisfy the equality above just as well.
    EXPECT_GT(span, c.soundSamples - 4096) << "the model is most of the sound";
  }
}

TEST(Recording, PollingBeforeTheTakeEndsWaits) {
  RecorderRig rig;
  // Closed before the start, so the take cannot finish before the early poll below.
  rig.device.CloseGate();  // a device that takes its time
  rig.recorder->StartRecording();
  rig.recorder->OnRecordStreamTimer();
  EXPECT_TRUE(rig.recorder->StreamExists());
  EXPECT_TRUE(rig.window.recording);
  EXPECT_TRUE(rig.window.choice.empty());
  // Must come before FinishRecording, whose wait needs the stream to stop.
  rig.device.OpenGate();
  rig.FinishRecording();
  EXPECT_FALSE(rig.window.recording);
  EXPECT_EQ(rig.window.choice.size(), 1u);
}

// Each case breaks one condition after the rig is built and compares the entire log, so a stray
// "start recording." would fail too. Only the missing input device is also reported as a device
// error; the other refusals are just logged.
TEST(Recording, RefusalsClearTheFlagAndLeaveTheWindowUsable) {
  struct Case {
    const char* what;
    std::function<void(RecorderRig&)> arrange;
    std::vector<std::string> log;
    size_t deviceErrors;
  } cases[] = {
      {"no sound open", [](RecorderRig& r) { r.window.sound.work.reset(); }, {"data length not enough."}, 0},
      {"no input device", [](RecorderRig& r) { r.device.hasInput = false; }, {"record stream make failed."}, 1},
      {"record folder missing",
       [](RecorderRig& r) { r.recordFolder = r.dir.File("gone"); },
       {"record stream make failed."},
       0},
      {"input refuses to open",
       [](RecorderRig& r) { r.device.shared->inputChannelsAccepted = 0; },
       {"record stream make failed."},
       0},
  };
  for (const Case& c : cases) {
    RecorderRig rig;
    c.arrange(rig);
    rig.recorder->StartRecording();
    EXPECT_EQ(rig.window.log.Texts(), c.log) << c.what;
    EXPECT_EQ(rig.window.deviceErrors.size(), c.deviceErrors) << c.what;
    EXPECT_FALSE(rig.window.recording) << c.what;
    EXPECT_FALSE(rig.recorder->StreamExists()) << c.what;
    EXPECT_FALSE(rig.timers.Running(SoundTimer::kRecordStream)) << c.what;
    // A refused recording must leave no memo note and cause no memo save.
    EXPECT_TRUE(rig.window.notes.empty()) << c.what;
    EXPECT_EQ(rig.window.memoSaves, 0) << c.what;
  }
}

TEST(Recording, IgnoredWhileRecordingAndRefusedWhenAStreamIsLeftOver) {
  RecorderRig rig;
  // Repeating mode leaves the recorder waiting with its stream already made and nothing logged, so
  // the empty log below shows that the second call did nothing.
  rig.window.practiceMode = 1;
  rig.recorder->StartRecording();
  ASSERT_TRUE(rig.recorder->StreamExists());
  rig.recorder->StartRecording();  // the flag is set: nothing
  EXPECT_TRUE(rig.window.log.lines.empty());

  rig.window.recording = false;  // a flag cleared behind the recorder's back
  rig.recorder->StartRecording();
  // With the flag cleared, the leftover stream is what stops a second recording, and the flag ends
  // up false again.
  EXPECT_EQ(rig.window.log.Texts(), std::vector<std::string>{"sound stream already exist something wrong."});
  EXPECT_FALSE(rig.window.recording);
}

TEST(Recording, AMonoInputDeviceGivesBothChannelsTheSameSamples) {
  RecorderRig rig;
  rig.device.shared->inputChannelsAccepted = 1;
  rig.recorder->StartRecording();
  rig.FinishRecording();
  const TakeFile take = ReadTake(rig.TakePath());
  // The file still has two channels, so its size is that of a stereo take.
  ASSERT_EQ(take.samples.size(), 2u * (49152 + 44100));
  for (size_t i = 0; i < take.samples.size(); i += 2) {
    ASSERT_EQ(take.samples[i], take.samples[i + 1]);
    // One device sample fills a whole frame, so the value follows the frame number: the samples at
    // 200 and 201 are both 100.
    ASSERT_EQ(take.samples[i], int16_t(i / 2)) << i;
  }
}

TEST(Recording, AnInputDeviceFailingMidTakeKeepsWhatWasRecorded) {
  RecorderRig rig;
  rig.device.shared->failAfterFrames = 30000;
  rig.recorder->StartRecording();
  rig.FinishRecording();
  const TakeFile take = ReadTake(rig.TakePath());
  EXPECT_GT(take.samples.size(), 0u);
  // The device stops after 30000 of the 93252 frames, so the file must hold fewer than 60000
  // samples, yet it is saved and noted like a full take.
  EXPECT_LT(take.samples.size(), 2u * 30000);
  EXPECT_FALSE(rig.window.recording);
  EXPECT_EQ(rig.window.notes.size(), 1u);
}

TEST(Recording, ATakeThatCannotBeSavedIsReportedAndTheFlagCleared) {
  RecorderRig rig;
  // Only the take's destination is missing; the recording folder exists, so the recording itself
  // runs and the failure comes at the save.
  rig.window.basePath = rig.dir.File("no-such-folder/lesson");
  rig.recorder->StartRecording();
  rig.FinishRecording();
  const std::vector<std::string> log = rig.window.log.Texts();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1], "recorded data save failed.");
  // The load is still tried after the failed save and logs its own failure, which leaves the
  // window without a take.
  EXPECT_NE(std::find(log.begin(), log.end(), "ファイルの読み込みに失敗しました。"), log.end());
  EXPECT_FALSE(rig.window.TakeWave());
  EXPECT_FALSE(rig.window.recording);
  // The memo save goes ahead although the take was not written.
  EXPECT_EQ(rig.window.memoSaves, 1);
}

TEST(Recording, ChoosingATakeStopsPlaybackAndLoadsItByName) {
  RecorderRig rig;
  rig.recorder->StartRecording();
  rig.FinishRecording();
  // Cleared so that what follows shows the effect of the choice alone, not of the recording.
  rig.window.loadedTakes.clear();
  rig.window.log.lines.clear();

  rig.recorder->OnRecordedChoice(kTakeName);
  EXPECT_EQ(rig.window.loadedTakes, std::vector<std::string>{rig.TakePath()});
  EXPECT_EQ(rig.window.log.Texts(), std::vector<std::string>{std::string(kTakeName) + " selected."});

  // A name that leaves the sound's folder is not followed.
  rig.window.log.lines.clear();
  rig.recorder->OnRecordedChoice("../../elsewhere.wav");
  // A refused name turns into an empty path, and loading that fails with the same lines as a
  // missing file. The "selected." line is logged even so.
  EXPECT_EQ(rig.window.loadedTakes.back(), "");
  EXPECT_EQ(rig.window.log.Texts(),
            (std::vector<std::string>{"../../elsewhere.wav selected.", "ファイルの読み込みに失敗しました。",
                                      "ファイルを開けません: No such file or directory"}));
}
