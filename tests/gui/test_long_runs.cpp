// Long practice sessions in the real window: many opens, calculations, plays
// and takes one after another must not make Kivrel grow. Each run measures
// the peak resident memory over a stretch of rounds near its start (after a
// warm-up, when caches, fonts and allocator pools are in place) and over the
// same number of rounds at its end; anything kept per round shows as the
// difference. Small leaks below that resolution are LeakSanitizer's to find
// (these runs are part of the sanitizer configuration too).
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/frame_sound.h"
#include "app/ui_text.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"
#include "memo_fixture.h"
#include "memos/memo_file.h"
#include "platform/file_util.h"
#include "sound/sound_test_support.h"

using namespace kivrel;
using namespace kivrel_test;

// Under AddressSanitizer freed memory waits in a quarantine of up to 256 MB
// before it is used again, and ThreadSanitizer keeps shadow memory of its
// own: resident size then says nothing about leaks, and LeakSanitizer is the
// check. The rounds still run and the figures are still printed.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KIVREL_MEMORY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KIVREL_MEMORY_SANITIZED 1
#endif
#endif
#ifndef KIVREL_MEMORY_SANITIZED
#define KIVREL_MEMORY_SANITIZED 0
#endif

namespace {

// A line of /proc/self/status in kB ("VmRSS:", "VmHWM:"), -1 when absent.
long StatusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
  }
  return -1;
}

// Peak resident memory over a stretch of work. Where the kernel lets us reset
// the peak (clear_refs "5"), it is the true peak of the stretch; otherwise the
// resident size at its end stands in for it.
class PeakMeter {
 public:
  void Begin() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    m_resettable = bool(refs) && StatusKb("VmHWM:") <= StatusKb("VmRSS:") + 64;
  }
  long EndKb() const { return m_resettable ? StatusKb("VmHWM:") : StatusKb("VmRSS:"); }
  const char* Kind() const { return m_resettable ? "peak RSS (VmHWM after reset)" : "RSS (VmRSS)"; }

 private:
  bool m_resettable = false;
};

// Runs `rounds` rounds and compares the memory of rounds [w, 2w) with that of
// the last w rounds, w a tenth of the run (the first w warm up).
void ExpectFlat(const std::string& what, int rounds, const std::function<void(int)>& round, long boundKb) {
  const int w = rounds / 10;
  PeakMeter meter;
  int i = 0;
  for (; i < w; ++i) round(i);
  meter.Begin();
  for (; i < 2 * w; ++i) round(i);
  const long startKb = meter.EndKb();
  for (; i < rounds - w; ++i) round(i);
  meter.Begin();
  for (; i < rounds; ++i) round(i);
  const long endKb = meter.EndKb();
  std::cout << "[ longrun  ] " << what << ": " << meter.Kind() << " " << startKb << " kB over rounds " << w << "-"
            << 2 * w - 1 << ", " << endKb << " kB over rounds " << rounds - w << "-" << rounds - 1 << " (growth "
            << endKb - startKb << " kB, bound " << boundKb << " kB)" << std::endl;
  if (KIVREL_MEMORY_SANITIZED)
    std::cout << "[ longrun  ] (sanitizer build: the bound is LeakSanitizer's to keep)" << std::endl;
  else
    EXPECT_LE(endKb - startKb, boundKb) << what;
}

class LongRun : public FrameTest {
 protected:
  bool LoggedSince(size_t from, const std::string& text) const {
    for (const std::string& line : LogSince(from))
      if (line == text) return true;
    return false;
  }
  TempDir dir{"longrun"};
};

// Sounds of different lengths, rates and channel counts, each with a memo
// file, so every open reads memos, loads, and draws anew.
TEST_F(LongRun, TwoHundredSoundsOpenedOneAfterAnother) {
  struct Sound {
    int samples, rate, channels;
  };
  const Sound kinds[] = {{88200, 44100, 1}, {132300, 44100, 2}, {64000, 16000, 1}, {110250, 22050, 2},
                         {176400, 44100, 1}};
  std::vector<std::string> paths;
  for (size_t k = 0; k < std::size(kinds); ++k) {
    WavSpec spec;
    spec.sampleRate = uint32_t(kinds[k].rate);
    spec.channels = int16_t(kinds[k].channels);
    const std::string base = dir.File("episode" + std::to_string(k));
    ASSERT_TRUE(WriteFile(base + ".wav", MakeWavBytes(spec, HarmonicTone(kinds[k].samples * kinds[k].channels,
                                                                          kinds[k].rate, 120 + 20 * double(k)))));
    MemoList memos;
    memos.Append(MakeMemo("first", 0.25f, 0));
    memos.Append(MakeMemo("second", 0.75f, 2));
    ASSERT_TRUE(WriteFile(base + ".wmo", [&] {
      const std::string bytes = SerializeMemoFile(memos);
      return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }()));
    paths.push_back(base + ".wav");
  }
  // A leak of even the smallest sound's samples (128 KB) per open would add
  // 20 MB over the 160 opens between the two measurements.
  ExpectFlat("200 opens", 200, [&](int i) {
    Open(paths[size_t(i) % paths.size()]);
    ASSERT_TRUE(frame->SoundReady()) << i;
    ASSERT_EQ(frame->Memos().Count(), 2u) << i;
  }, 8 * 1024);
}

TEST_F(LongRun, HundredCalculationsEveryOtherOneCancelled) {
  Open(SamplePath());
  std::string block = frame->ParameterText();
  const size_t at = block.find("[RepeatTimes]=");
  block.replace(at, block.find(' ', at) - at, "[RepeatTimes]=200");
  UseParameterBlock(block);
  ASSERT_EQ(frame->SoundWork()->m_frameCount, 200);
  int finished = 0, cancelled = 0;
  // One result (200 frames of 2048 bins, two views in doubles) is 6.5 MB:
  // keeping any part of one per run would show at once.
  ExpectFlat("100 calculations", 100, [&](int i) {
    const size_t before = LogCount();
    CanvasAsks(WindowCommand::kTimeFrequency);
    ASSERT_NE(frame->ProgressDialog(), nullptr) << i;
    if (i % 2 == 1) {
      ASSERT_NO_FATAL_FAILURE(PressProgressCancel());
    }
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsCalculationRunning(); })) << i;
    if (LoggedSince(before, "時間-周波数表示処理を終了しました。")) ++finished;
    if (LoggedSince(before, "時間-周波数表示処理を中断しました。")) ++cancelled;
    EXPECT_EQ(frame->ImageIsCurrent(), i % 2 == 0) << i;
  }, 8 * 1024);
  EXPECT_EQ(finished, 50);
  EXPECT_EQ(cancelled, 50);
}

// Through PortAudio to a file-backed ALSA device, as the program plays.
TEST_F(LongRun, FiveHundredPlaysStopped) {
  AlsaFileDevice alsa(dir, {});
  ASSERT_TRUE(PortAudioSoundSystem().HasOutput());
  Open(SamplePath());
  ASSERT_TRUE(frame->SoundReady());
  Tick("mute", false);
  Playback& playback = frame->Sound().Play();
  // Each play builds a play image of its 22,050-sample range (44 KB); kept
  // per play it would add 17 MB over the 400 plays between the measurements.
  ExpectFlat("500 plays stopped", 500, [&](int i) {
    Canvas(kStretchCanvas).m_playStart = 1000 + (i % 7) * 100;
    Canvas(kStretchCanvas).m_playLength = 22050;
    CanvasAsks(WindowCommand::kPlay);
    ASSERT_TRUE(playback.Sound()) << i;
    Menu(kIdStop);
    ASSERT_TRUE(PumpUntil([&] { return !playback.Sound() || !playback.Sound()->IsPlaying(); }, 20)) << i;
    EXPECT_FALSE(frame->PlayCursorRunning()) << i;
  }, 4 * 1024);
  // And the device still plays a whole range (each stream starts the
  // device's file afresh).
  CanvasAsks(WindowCommand::kPlay);
  ASSERT_TRUE(PumpUntil([&] { return !playback.Sound()->IsPlaying(); }, 20));
  EXPECT_GE(alsa.Played().size(), 22050u);
}

// Each take recorded from the device, listed and noted in a memo, then
// deleted with the window's button.
TEST_F(LongRun, FiftyTakesMadeAndDeleted) {
  AlsaFileDevice alsa(dir, Signature(200000));
  ASSERT_TRUE(PortAudioSoundSystem().HasOutput());
  WavSpec spec;
  const std::string wav = dir.File("lesson.wav");
  ASSERT_TRUE(WriteFile(wav, MakeWavBytes(spec, Signature(50000))));
  Open(wav);
  ASSERT_TRUE(frame->SoundReady());
  Choose("method", kOverlapping);
  Recorder& recorder = frame->Sound().Record();
  // A take of this span is 2 s of two channels (353 KB), loaded into the
  // recording pair as well: kept per take it would add 14 MB over 40 takes.
  ExpectFlat("50 takes made and deleted", 50, [&](int i) {
    Button(kIdRec);
    ASSERT_TRUE(recorder.SoundFile()) << i;
    ASSERT_TRUE(PumpUntil([&] { return recorder.SoundFile()->IsStopped(); }, 30)) << i;
    recorder.OnRecordStreamTimer();
    ASSERT_EQ(Control<wxChoice>("takes").GetCount(), 1u) << i;
    const std::string take = dir.File("lesson-" + Utf8(Control<wxChoice>("takes").GetString(0)));
    ASSERT_TRUE(PathExists(take)) << i;
    const size_t before = LogCount();
    prompter->questions.AddAnswer(PromptAnswer::kYes);  // "録音データ ... を消去しますか？"
    Button(kIdRecDel);
    EXPECT_TRUE(LoggedSince(before, take + " removed.")) << i;
    EXPECT_FALSE(PathExists(take)) << i;
    EXPECT_EQ(Control<wxChoice>("takes").GetCount(), 0u) << i;
  }, 4 * 1024);
}

}  // namespace
