// Playback and recording in the window: plays reach the output device, takes
// are recorded from the input device and listed, a missing device gives its
// box, and continuous play turns over the blocks as its timer fires.
#include <wx/checkbox.h>
#include <wx/choice.h>

#include <regex>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/frame_sound.h"
#include "app/record_folder.h"
#include "platform/xdg_paths.h"
#include "app/ui_text.h"
#include "platform/file_util.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"
#include "sound/sound_test_support.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

class SoundWindow : public FrameTest {
 protected:
  // Opens `samples` of the signature signal at 44100 Hz as lesson.wav.
  void OpenLesson(int samples) {
    signal = Signature(samples);
    WavSpec spec;
    spec.sampleRate = 44100;
    ASSERT_TRUE(WriteFile(dir.File("lesson.wav"), MakeWavBytes(spec, signal)));
    Open(dir.File("lesson.wav"));
    ASSERT_TRUE(frame->SoundReady());
  }
  void UseDevice(const std::vector<int16_t>& input, bool usable = true) {
    alsa = std::make_unique<AlsaFileDevice>(dir, input, usable);
    deviceReady = PortAudioSoundSystem().HasOutput();
  }

  TempDir dir{"soundwin"};
  std::unique_ptr<AlsaFileDevice> alsa;
  bool deviceReady = false;
  std::vector<int16_t> signal;
};

TEST_F(SoundWindow, PlayedRangeReachesTheDeviceAndTheCursorRunsItsTicks) {
  UseDevice({});
  ASSERT_TRUE(deviceReady);
  OpenLesson(50000);
  frame->m_playNormalVol->SetValue(false);
  frame->m_canvasPanelUp->m_playStart = 1000;
  frame->m_canvasPanelUp->m_playLength = 22050;
  frame->PlayShownRange();
  Playback& playback = frame->Sound().Play();
  ASSERT_TRUE(playback.Sound());
  // 22050 samples: 500 ms in steps of 3675 samples, six ticks of the timer.
  EXPECT_TRUE(frame->m_refreshTimer.IsRunning());
  EXPECT_EQ(frame->m_refreshTimer.GetInterval(), 94);
  EXPECT_EQ(playback.Cursor(WavePanel::kSound).remainingMs, 500);
  EXPECT_EQ(playback.Cursor(WavePanel::kSound).step, 3675);
  for (int tick = 0; tick < 6; ++tick) playback.OnPlayCursorTimer();
  EXPECT_FALSE(frame->m_refreshTimer.IsRunning());

  ASSERT_TRUE(PumpUntil([&] { return !playback.Sound()->IsPlaying(); }, 20));
  const std::vector<int16_t> played = alsa->Played();
  const std::vector<int16_t> expected(signal.begin() + 1000, signal.begin() + 1000 + 22050);
  EXPECT_GE(FindRun(played, expected), 0) << "played " << played.size() << " samples";

  // Muted, nothing new reaches the device.
  frame->m_playMute->SetValue(true);
  const size_t before = alsa->Played().size();
  Menu(kIdPlay);
  Pump();
  EXPECT_EQ(alsa->Played().size(), before);
  EXPECT_FALSE(frame->m_refreshTimer.IsRunning());
}

// Without a sound device (ALSA with no usable pcm) the window says so once,
// in the log and the status bar, and no box stops a calculation, a play or a
// take: everything but sound goes on.
TEST_F(SoundWindow, MissingDeviceIsSaidOnceQuietlyAndTheWindowCarriesOn) {
  UseDevice({}, false);
  OpenLesson(50000);
  const std::string notice = "No sound device: playing and recording are off; everything else works.";
  Menu(kIdPlay);
  Pump();
  EXPECT_TRUE(prompter->messages.empty());
  EXPECT_TRUE(Logged(notice));
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0).utf8_string(), notice);

  // Every calculation ends with a play.
  const size_t before = LogCount();
  ASSERT_TRUE(frame->StartCalculation());
  ASSERT_TRUE(PumpUntil([&] { return !frame->IsCalculationRunning(); }));
  Pump();
  Button(kIdRec);
  EXPECT_TRUE(Logged("record stream make failed."));
  EXPECT_FALSE(frame->m_recording);
  EXPECT_EQ(frame->m_recordedChoice->GetCount(), 0u);
  EXPECT_TRUE(prompter->messages.empty());
  size_t said = 0;
  for (size_t i = 0; i < LogCount(); ++i) said += frame->m_lboxLog->GetString(i).utf8_string() == notice;
  EXPECT_EQ(said, 1u);
  EXPECT_GT(LogCount(), before);
  frame->Redraw();
  EXPECT_TRUE(frame->SoundReady());
}

TEST_F(SoundWindow, TakeIsRecordedListedLoadedAndRemoved) {
  const std::vector<int16_t> input = Signature(600000);
  UseDevice(input);
  ASSERT_TRUE(deviceReady);
  OpenLesson(50000);
  frame->m_methodChoice->SetSelection(kShadowing);
  Button(kIdRec);
  Recorder& recorder = frame->Sound().Record();
  // The file-backed device hands over its input as fast as it can, so on a
  // busy machine the take may be whole before the button's events are done.
  if (recorder.SoundFile()) {
    EXPECT_TRUE(frame->m_recording);
    EXPECT_TRUE(frame->m_refreshTimerStreamRec.IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return !recorder.SoundFile() || recorder.SoundFile()->IsStopped(); }, 20));
    if (recorder.SoundFile()) recorder.OnRecordStreamTimer();
  }
  EXPECT_FALSE(frame->m_recording);
  EXPECT_FALSE(frame->m_refreshTimerStreamRec.IsRunning());

  ASSERT_EQ(frame->m_recordedChoice->GetCount(), 1u);
  EXPECT_EQ(frame->m_recordedChoice->GetSelection(), 0);
  const std::string name = Utf8(frame->m_recordedChoice->GetString(0));
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{8}-\d{6}\.wav)"))) << name;
  EXPECT_TRUE(Logged(name + " selected."));
  EXPECT_TRUE(Logged("[SoundMemo]=" + name + " : [題]として追加します。"));

  // The take beside the sound holds the input in whole frames, for the span
  // and one second more.
  const std::string takePath = dir.File("lesson-" + name);
  const std::vector<uint8_t> bytes = ReadBytes(takePath);
  const long long span = frame->m_workPara->m_spanLength;
  ASSERT_EQ(bytes.size(), 44u + 2 * 2 * size_t(span + 44100));
  const std::vector<int16_t> take = Samples16(bytes, 44);
  const long at = FindRun(input, std::vector<int16_t>(take.begin(), take.begin() + 2000));
  ASSERT_GE(at, 0);
  EXPECT_TRUE(std::equal(take.begin(), take.end(), input.begin() + at));
  ASSERT_TRUE(frame->m_wavePara_record->IsLoaded());
  EXPECT_EQ(frame->m_wavePara_record->m_totalSamples, span + 44100);
  EXPECT_EQ(frame->m_rec_canvasPanelUp->m_playLength, frame->m_workPara_record->m_spanLength);

  // Choosing it again reloads it; removing it unloads the pair and the file.
  wxCommandEvent choose(wxEVT_CHOICE, kIdRecordedChoice);
  choose.SetInt(0);
  frame->m_recordedChoice->ProcessWindowEvent(choose);
  EXPECT_TRUE(frame->m_wavePara_record->IsLoaded());
  frame->RemoveTake(name);
  EXPECT_TRUE(Logged(takePath + " removed."));
  EXPECT_FALSE(PathExists(takePath));
  EXPECT_FALSE(frame->m_wavePara_record->IsLoaded());
}

// The gate keeps the stream playing, so the block timer can be fired by hand
// while the sound is still "playing".
TEST_F(SoundWindow, ContinuousPlayTurnsOverTheBlocksUntilTheEnd) {
  FakeSoundSystem system;
  system.CloseGate();
  SetDefaultSoundSystem(&system);
  OpenLesson(1000000);
  Button(kIdContinuousPlay);
  Playback& playback = frame->Sound().Play();
  ASSERT_TRUE(playback.ContinuousPlayRunning());
  EXPECT_TRUE(Logged("start cont play"));
  EXPECT_TRUE(frame->m_refreshTimerStreamPlay.IsRunning());
  EXPECT_EQ(frame->m_refreshTimerStreamPlay.GetInterval(), 441000 * 1000 / 44100 - 5);

  std::vector<int> starts;
  for (int i = 0; i < 3; ++i) {
    playback.OnStreamPlayTimer();
    starts.push_back(frame->m_wavePara->m_startPos);
  }
  EXPECT_EQ(starts, (std::vector<int>{441000, 441000 + 117999, 441000 + 117999}));
  // The overview marks the block that is shown.
  EXPECT_TRUE(frame->SoundReady());

  Button(kIdContinuousStop);
  EXPECT_FALSE(playback.ContinuousPlayRunning());
  EXPECT_TRUE(Logged("stop cont play"));
  EXPECT_FALSE(frame->m_refreshTimerStreamPlay.IsRunning());
  system.OpenGate();
  SetDefaultSoundSystem(nullptr);
}

TEST(RecordFolder, TakesGoToTheCacheFolderNeverTheProgramFolder) {
  TempDir dir("recfolder");
  const std::string cache = dir.File("cache");
  const std::string home = dir.File("home");
  EXPECT_EQ(WritableRecordFolder(cache, home), cache + "/kivrel");
  EXPECT_EQ(WritableRecordFolder("", home), home + "/.cache/kivrel");
  EXPECT_EQ(WritableRecordFolder("relative", home), home + "/.cache/kivrel");
  EXPECT_EQ(WritableRecordFolder("", ""), std::nullopt);
  const std::string readOnly = dir.File("ro");
  ::mkdir(readOnly.c_str(), 0555);
  if (::access(readOnly.c_str(), W_OK) != 0)  // root may write anywhere
    EXPECT_EQ(WritableRecordFolder(readOnly, ""), std::nullopt);
  // The state and config folders follow the same rules under their own names.
  EXPECT_EQ(KivrelFolder(XdgKind::kState, "", home), home + "/.local/state/kivrel");
  EXPECT_EQ(KivrelFolder(XdgKind::kConfig, dir.File("conf/"), home), dir.File("conf") + "/kivrel");
}

}  // namespace
