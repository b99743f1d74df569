// Takes without devices: the timings of the three practice modes, names and
// copies of take files, the memo note, and loading a take as the recording pair.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/file_util.h"
#include "sound/recording_model.h"
#include "sound/sound_clock.h"
#include "sound_test_support.h"

using namespace kivrel;
using namespace kivrel_test;

// Checks the parts of recording that need no device, each called directly with its result compared
// to worked values. PlanRecording turns a practice mode, a range, a rate and a speed into waits,
// lengths and cursor settings. TimeStampName and TakePath make a take's name and path, SaveTake
// and RemoveTake act on the file, and LoadRecordingPair reads it back, following the model's
// settings when there is a model. An empty path is how TakePath refuses a name, and both saving
// and loading treat it as a failure.
TEST(RecordingPlan, TimingsOfTheThreePracticeModes) {
  const PlayRange fiveSeconds{0, 220500};
  struct Case {
    int mode;
    PracticeMode planned;
    int waitBefore, waitTimer, cursorStart, cursorRemaining;
  } cases[] = {
      {0, kOverlapping, 0, 0, 0, 5000},             // with the model
      {2, kShadowing, 300, 0, 0, 5000},             // 300 ms after it
      {1, kRepeating, 0, 5300, -220500, 10000},     // 300 ms after it has ended
      {7, kOverlapping, 0, 0, 0, 5000},
  };
  for (const Case& c : cases) {
    const RecordingPlan plan = PlanRecording(c.mode, fiveSeconds, 44100);
    EXPECT_EQ(plan.mode, c.planned) << c.mode;
    EXPECT_EQ(plan.seconds, 5);
    EXPECT_EQ(plan.recordSeconds, 6);  // a 220,500-sample span records for 6 s
    EXPECT_EQ(plan.waitBeforeMs, c.waitBefore) << c.mode;
    EXPECT_EQ(plan.waitTimerMs, c.waitTimer) << c.mode;
    EXPECT_EQ(plan.cursor.cursor, c.cursorStart) << c.mode;
    EXPECT_EQ(plan.cursor.remainingMs, c.cursorRemaining) << c.mode;
    // The divisor fits the model's 5000 ms / 100 + 1 = 51, giving 4323 samples a step. Repeating
    // keeps it although its cursor runs for 10000 ms, since it also has twice the distance to
    // cover.
    EXPECT_EQ(plan.cursor.step, 220500 / 51) << c.mode;  // the model's step in every mode
    EXPECT_EQ(plan.cursor.limitEnd, 220500);
  }
}

// Zero padding gives each name 19 characters with the largest unit first, so sorting by name also
// sorts by time.
TEST(TakeNames, TimeStampHasFixedWidthFields) {
  EXPECT_EQ(TimeStampName({2024, 3, 3, 9, 5, 7}), "20240303-090507.wav");
  EXPECT_EQ(TimeStampName({1999, 12, 31, 23, 59, 58}), "19991231-235958.wav");
  const LocalDateTime now = SystemClock().Now();
  // Shows that the clock gives the full calendar year, not the offset from 1900 that the C library
  // uses.
  EXPECT_GE(now.year, 2020);
  EXPECT_EQ(TimeStampName(now).size(), std::string("20240303-090507.wav").size());
}

TEST(TakeNames, OnlyPlainFileNamesMakeATakePath) {
  EXPECT_EQ(TakePath("/data/lesson", "20240303-090507.wav"), "/data/lesson-20240303-090507.wav");
  // A name may not leave the sound's folder or enter another one. A backslash is refused as well,
  // although it is an ordinary character in a POSIX file name.
  for (const char* bad : {"", ".", "..", "../x.wav", "a/b.wav", "..\\x.wav", "/etc/passwd"})
    EXPECT_EQ(TakePath("/data/lesson", bad), "") << bad;
}

// SaveTake copies: the recording keeps its bytes, and an existing take is replaced by the new
// content, not appended to.
TEST(TakeFiles, SavingReplacesTheTakeWholeAndFailuresLeaveNoTrace) {
  TempDir dir("save");
  const std::string record = dir.File("temp.wav");
  const std::string take = dir.File("lesson-20240303-090507.wav");
  ASSERT_TRUE(WriteFile(record, {1, 2, 3, 4}));
  ASSERT_TRUE(WriteFile(take, {9, 9}));
  EXPECT_TRUE(SaveTake(record, take));
  EXPECT_EQ(ReadBytes(take), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(ReadBytes(record), (std::vector<uint8_t>{1, 2, 3, 4}));

  // Three ways to fail: no source, no destination folder, and the empty path that TakePath returns
  // for a refused name.
  EXPECT_FALSE(SaveTake(dir.File("missing.wav"), take));
  EXPECT_FALSE(SaveTake(record, dir.File("no-such-folder/lesson-x.wav")));
  EXPECT_FALSE(SaveTake(record, ""));
  // Counted before the trash is set up, since that adds a folder of its own here. The two files
  // are the recording and the take.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2u);  // no half-made copies

  // A deleted take goes to the trash (here one of the test's own), where it
  // can be brought back from.
  ::setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
  std::vector<std::string> lines;
  EXPECT_TRUE(RemoveTake(take, &lines));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], take + " removed.");
  EXPECT_EQ(lines[1], take + " moved to the trash (it can be restored from there).");
  EXPECT_FALSE(PathExists(take));
  EXPECT_TRUE(PathExists(dir.File("data/Trash/files/lesson-20240303-090507.wav"))) << dir.File("data");
  lines.clear();
  // The file is already gone, so a second removal fails and says so in its first line.
  EXPECT_FALSE(RemoveTake(take, &lines));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], take + " remove failed.");
}

// The item text is the same in both cases; an existing memo changes only the flag and the end of
// the log line.
TEST(TakeFiles, MemoNoteIsATitleOrAnItem) {
  SoundMemoNote note = MakeSoundMemoNote("20240303-090507.wav", false);
  EXPECT_TRUE(note.newMemo);
  EXPECT_EQ(note.item, "[SoundMemo]=20240303-090507.wav");
  EXPECT_EQ(note.logLine, "[SoundMemo]=20240303-090507.wav : [題]として追加します。");
  note = MakeSoundMemoNote("20240303-090507.wav", true);
  EXPECT_FALSE(note.newMemo);
  EXPECT_EQ(note.logLine, "[SoundMemo]=20240303-090507.wav : 既に[題]がありますので<項目>として追加します。");
}

TEST(LoadTake, FollowsTheModelsGeometryAndUsesTheLeftChannel) {
  TempDir dir("load");
  OpenedSound model;
  ASSERT_TRUE(model.Open(dir.File("lesson.wav"), Signature(100000), 44100, 200000));
  // These values are passed on to the take below, so the checks for 2048, 256 and 100 show that
  // the model's geometry was followed.
  ASSERT_EQ(model.work->SetGeometry(2048, model.wave->m_executionSize, 0, 256, 100), 0);
  // Differs from the 5e-4 that a take gets without a model, so the check below can tell a copied
  // value from a default.
  model.wave->m_noiseParameter = 7e-4f;

  // Two channels, the left one a ramp, the right one constant.
  std::vector<int16_t> stereo;
  // The ramp stays below 20000 and so fits 16 bits. Sample 123 must read 123; a right channel or a
  // mix of the two would give another value.
  for (int i = 0; i < 150000; ++i) {
    stereo.push_back(int16_t(i % 20000));
    stereo.push_back(-5);
  }
  WavSpec spec;
  spec.channels = 2;
  ASSERT_TRUE(WriteFile(dir.File("lesson-take.wav"), MakeWavBytes(spec, stereo)));

  CollectedLog log;
  RecordingPair pair;
  ASSERT_TRUE(LoadRecordingPair(dir.File("lesson-take.wav"), model.wave.get(), model.work.get(), &pair, log.Sink()));
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(pair.wave->m_maxExecutionSize, 200000);
  // All 150000 frames are used, as they fit within the 200000 taken over from the model.
  EXPECT_EQ(pair.wave->m_executionSize, 150000);
  EXPECT_EQ(pair.work->m_ssftSize, 2048);
  EXPECT_EQ(pair.work->m_interval, 256);
  EXPECT_EQ(pair.work->m_frameCount, 100);
  EXPECT_EQ(pair.work->m_senseMode, 0);
  EXPECT_FLOAT_EQ(pair.wave->m_noiseParameter, 7e-4f);
  EXPECT_EQ(pair.wave->m_freqHigh, 8000);
  EXPECT_EQ(pair.wave->m_dbLow, -160);
  EXPECT_EQ(pair.work->m_spanSamples[123], 123);
  // The last place where a span can start and still end inside the take.
  EXPECT_EQ(pair.wave->m_maxSpanOffset, 150000 - pair.work->m_spanLength);
}

TEST(LoadTake, WithoutAModelTheRateChoosesTheGeometry) {
  TempDir dir("load-alone");
  WavSpec spec;
  spec.sampleRate = 8000;
  ASSERT_TRUE(WriteFile(dir.File("t.wav"), MakeWavBytes(spec, Signature(40000))));
  RecordingPair pair;
  CollectedLog log;
  ASSERT_TRUE(LoadRecordingPair(dir.File("t.wav"), nullptr, nullptr, &pair, log.Sink()));
  EXPECT_EQ(pair.work->m_ssftSize, 2048);
  // (40000 - 2048 - 1) / 512 = 37951 / 512, cut to 74 frames.
  EXPECT_EQ(pair.work->m_frameCount, (40000 - 2048 - 1) / 512);
  EXPECT_EQ(pair.wave->m_freqHigh, 4000);  // 6000 Hz clamped to the Nyquist frequency
  EXPECT_EQ(pair.wave->m_dbLow, -130);
  EXPECT_FLOAT_EQ(pair.wave->m_noiseParameter, 5e-4f);
}

TEST(LoadTake, FailuresAreLoggedWithTheLoadersLines) {
  TempDir dir("load-bad");
  WavSpec bits24;
  // The loader accepts 16 bits only, so this file is refused with a line naming the depth it
  // found.
  bits24.bits = 24;
  ASSERT_TRUE(WriteFile(dir.File("b24.wav"), MakeWavBytes(bits24, Signature(1000))));
  OpenedSound model;
  ASSERT_TRUE(model.Open(dir.File("m.wav"), Signature(100000), 44100));
  WavSpec tiny;
  ASSERT_TRUE(WriteFile(dir.File("tiny.wav"), MakeWavBytes(tiny, Signature(3000))));

  // Loader failures log a general line and then the reason. The short file is read without
  // complaint and fails later, so it logs only the memory line.
  struct Case {
    std::string path;
    std::vector<std::string> lines;
  } cases[] = {
      {dir.File("missing.wav"), {"ファイルの読み込みに失敗しました。", "ファイルを開けません: No such file or directory"}},
      {"", {"ファイルの読み込みに失敗しました。", "ファイルを開けません: No such file or directory"}},
      {dir.File("b24.wav"),
       {"ファイルの読み込みに失敗しました。", "wavファイルの量子化数は16になるようにしてください。",
        "このファイルの量子化数は 24 です。"}},
      // Shorter than the model's span: the geometry cannot be had.
      {dir.File("tiny.wav"), {"記憶領域の確保に失敗しました。"}},
  };
  for (const Case& c : cases) {
    CollectedLog log;
    RecordingPair pair;
    EXPECT_FALSE(LoadRecordingPair(c.path, model.wave.get(), model.work.get(), &pair, log.Sink())) << c.path;
    EXPECT_EQ(log.Texts(), c.lines) << c.path;
  }
}

TEST(RecordingPlan, ASlowedModelMakesTheTakeAndItsWaitsLonger) {
  // Five seconds at 0.7 last 7.14 s: the take records for 8.14 s and the
  // cursor crosses the span in the slowed time.
  const PlayRange fiveSeconds{0, 220500};
  const RecordingPlan overlap = PlanRecording(0, fiveSeconds, 44100, 0.7);
  // 5 / 0.7 = 7.142 s: the whole seconds are cut to 7, while the recording length keeps its
  // fraction and adds one second.
  EXPECT_EQ(overlap.seconds, 7);
  EXPECT_NEAR(overlap.recordSeconds, 5 / 0.7 + 1, 1e-4);
  EXPECT_EQ(overlap.cursor.remainingMs, 7142);
  // By the same rule as at full speed, 7142 / 100 + 1 = 72 steps.
  EXPECT_EQ(overlap.cursor.step, 220500 / 72);
  const RecordingPlan repeat = PlanRecording(1, fiveSeconds, 44100, 0.5);
  EXPECT_EQ(repeat.recordSeconds, 11);
  // Half speed doubles the model to 10000 ms, but the 300 ms gap is not stretched. The cursor
  // again takes twice the model's time, 20000 ms.
  EXPECT_EQ(repeat.waitTimerMs, 10300);
  EXPECT_EQ(repeat.cursor.remainingMs, 20000);
}
