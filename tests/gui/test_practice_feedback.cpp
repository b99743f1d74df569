// Practice feedback in the window: the model heard slower, and the chosen
// take scored against it.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "analysis/wav_para.h"
#include "app/frame_sound.h"
#include "app/ui_text.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"
#include "practice/time_stretch.h"
#include "sound/sound_test_support.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

class PracticeFeedback : public FrameTest {
 protected:
  void TearDown() override {
    FrameTest::TearDown();
    alsa.reset();
  }

  TempDir dir{"feedback"};
  std::unique_ptr<AlsaFileDevice> alsa;
};

}  // namespace

// A learner slows a memo to 0.7 and repeats it slowly with the model's
// melody: the model reaches the device slowed, the take is as long as the
// slowed model and a second, and the take is scored close to the model.
TEST_F(PracticeFeedback, SlowedMemoAndAFaithfulTakeScoreHigh) {
  const std::vector<int16_t> speech = Samples16(ReadBytes(SamplePath()), 44);
  alsa = std::make_unique<AlsaFileDevice>(dir, std::vector<int16_t>{});
  WavSpec spec;
  spec.sampleRate = 44100;
  ASSERT_TRUE(WriteFile(dir.File("lesson.wav"), MakeWavBytes(spec, speech)));
  std::ofstream(dir.File("lesson.trn"), std::ios::binary) << "1 0.5-3.0 first\n";
  Open(dir.File("lesson.trn"));
  ASSERT_TRUE(frame->SoundReady());
  frame->m_playNormalVol->SetValue(false);
  frame->ShowMemo(0);
  Pump();

  // The learner's voice: the memo's stretch at 0.7 of its pace, then quiet.
  const CWavPara& wave = *frame->m_wavePara;
  const long first = long(wave.m_startPos) + wave.m_spanOffset, length = frame->m_workPara->m_spanLength;
  ASSERT_LE(first + length, long(speech.size()));
  const std::vector<int16_t> stretch(speech.begin() + first, speech.begin() + first + length);
  std::vector<int16_t> learner = ChangeSpeed16(stretch, 1, 44100, 0.7);
  learner.resize(learner.size() + 5 * 44100, 0);
  std::vector<uint8_t> raw;
  for (int16_t v : learner) PutLe(raw, uint16_t(v) | uint32_t(uint16_t(v)) << 16, 4);  // the device records two channels
  ASSERT_TRUE(WriteFile(dir.File("in.raw"), raw));

  frame->SetPlaySpeed(0.7);
  ASSERT_DOUBLE_EQ(frame->PlaySpeed(), 0.7);
  ASSERT_DOUBLE_EQ(frame->Sound().Play().ModelSpeed(), 0.7);
  const std::string take = RecordTakeWithButton();
  ASSERT_FALSE(take.empty());

  // The take records for the slowed stretch and one second more.
  const std::vector<int16_t> taken = Samples16(ReadBytes(dir.File("lesson-" + take)), 44);
  EXPECT_NEAR(double(taken.size()) / 2 / 44100, length / 0.7 / 44100 + 1, 0.001);
  const PlayImage& image = frame->Sound().Play().LastImage();
  EXPECT_EQ(image.firstPlayedLength, int(std::llround(image.firstLength / 0.7)));

  // The score comes from its own thread, once.
  ASSERT_TRUE(PumpUntil([&] { return frame->Takes().ScoredName() == "lesson-" + take; }, 60));
  const TakeComparison& r = frame->Takes().ChosenComparison();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_GT(r.intonation, 75);
  EXPECT_GT(r.timing, 75);
  EXPECT_NEAR(r.paceRatio, 1 / 0.7, 0.15);
  // kivrel-cli compare gives the same scores for the same files and stretch.
  char stretchArgs[96];
  std::snprintf(stretchArgs, sizeof stretchArgs, " --model-start %.6f --model-end %.6f", first / 44100.0,
                (first + length) / 44100.0);
  std::string json;
  if (std::FILE* pipe = popen((std::string(KIVREL_CLI) + " compare --json '" +
                               dir.File("lesson.wav") + "' '" + dir.File("lesson-" + take) + "'" + stretchArgs)
                                  .c_str(),
                              "r")) {
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) json.append(buffer, n);
    pclose(pipe);
  }
  auto field = [&](const std::string& key) {
    const size_t at = json.find("\"" + key + "\":");
    return at == std::string::npos ? -1.0 : std::atof(json.c_str() + at + key.size() + 3);
  };
  EXPECT_NEAR(field("intonation"), r.intonation, 1e-6) << json;
  EXPECT_NEAR(field("timing"), r.timing, 1e-6) << json;
  const std::string shown(frame->m_takeScores->GetLabel().utf8_str());
  EXPECT_EQ(shown.rfind("イントネーション ", 0), 0u) << shown;
  int logged = 0;
  bool offered = false;
  for (const std::string& line : Log()) {
    logged += line.rfind("lesson-" + take + ": イントネーション ", 0) == 0;
    offered |= line.find("「&合格」") != std::string::npos;
  }
  EXPECT_EQ(logged, 1);  // one score for one take
  EXPECT_TRUE(offered);
  // The memo's progress plot holds this take, chosen.
  ASSERT_EQ(frame->Takes().MemoScores().size(), size_t(frame->m_recordedChoice->GetCount()));
  EXPECT_TRUE(frame->Takes().MemoScores().back().chosen);
  EXPECT_DOUBLE_EQ(frame->Takes().MemoScores().back().intonation, r.intonation);
  // Both melodies lie over the model's picture, across the span.
  const myCanvasPanel::MelodyOverlay& melody = frame->m_canvasPanel->Melody();
  ASSERT_EQ(melody.position.size(), r.aligned.size());
  ASSERT_FALSE(melody.position.empty());
  EXPECT_GE(melody.position.front(), 0.0);
  EXPECT_LE(melody.position.back(), 1.0);
  EXPECT_LT(melody.position.front(), 0.2);
  EXPECT_GT(melody.position.back(), 0.8);

  // At the normal pace again the model plays as it is.
  frame->SetPlaySpeed(1.0);
  frame->Sound().Play().PlayModelAndRecording();
  Pump();
  EXPECT_EQ(frame->Sound().Play().LastImage().firstPlayedLength, frame->Sound().Play().LastImage().firstLength);
}

// A silent take is not scored, and says why.
TEST_F(PracticeFeedback, SilentTakeIsNotScored) {
  alsa = std::make_unique<AlsaFileDevice>(dir, std::vector<int16_t>(6 * 44100, 0));
  const std::vector<int16_t> speech = Samples16(ReadBytes(SamplePath()), 44);
  WavSpec spec;
  spec.sampleRate = 44100;
  ASSERT_TRUE(WriteFile(dir.File("lesson.wav"), MakeWavBytes(spec, speech)));
  std::ofstream(dir.File("lesson.trn"), std::ios::binary) << "1 0.5-2.0 first\n";
  Open(dir.File("lesson.trn"));
  frame->ShowMemo(0);
  Pump();
  const std::string take = RecordTakeWithButton();
  ASSERT_FALSE(take.empty());
  ASSERT_TRUE(PumpUntil([&] { return frame->Takes().ScoredName() == "lesson-" + take; }, 60));
  EXPECT_FALSE(frame->Takes().ChosenComparison().ok);
  bool said = false;
  for (const std::string& line : Log()) said |= line.find("を採点できません") != std::string::npos;
  EXPECT_TRUE(said);
  EXPECT_TRUE(frame->m_takeScores->GetLabel().empty());
  EXPECT_TRUE(frame->m_canvasPanel->Melody().empty());
}

// "くり返し" plays the range again until stopped; in the repeating practice
// mode each play ends with a pause as long as the range.
TEST_F(PracticeFeedback, RepeatPlaysTheRangeUntilStopped) {
  alsa = std::make_unique<AlsaFileDevice>(dir, std::vector<int16_t>{});
  Open(SamplePath());
  ASSERT_TRUE(frame->SoundReady());
  frame->m_playMute->SetValue(false);
  frame->m_playRepeat->SetValue(true);
  frame->m_methodChoice->SetSelection(kRepeating);
  frame->SetPlaySpeed(0.8);
  frame->m_canvasPanelUp->m_playStart = 1000;  // half a second of the stretch
  frame->m_canvasPanelUp->m_playLength = 22050;
  Playback& playback = frame->Sound().Play();
  playback.OnPlay();
  Pump();
  ASSERT_TRUE(playback.Repeating());
  const PlayImage& image = playback.LastImage();
  // The slowed range, then as long again of quiet.
  EXPECT_EQ(image.firstLength, 22050);
  EXPECT_EQ(image.firstPlayedLength, int(std::llround(22050 / 0.8)));
  EXPECT_EQ(image.quietLength, image.firstPlayedLength);

  // Three starts of the model's cursor: the play and two repeats.
  int starts = 1, last = playback.Cursor(WavePanel::kSound).cursor;
  ASSERT_TRUE(PumpUntil([&] {
    const PlayCursor& cursor = playback.Cursor(WavePanel::kSound);
    if (cursor.active && cursor.cursor < last) ++starts;
    if (cursor.active) last = cursor.cursor;
    return starts >= 3;
  }, 30));
  playback.OnStop();
  Pump();
  EXPECT_FALSE(playback.Repeating());
  EXPECT_FALSE(playback.Cursor(WavePanel::kSound).active);

  // Unticked, the range plays once.
  frame->m_playRepeat->SetValue(false);
  playback.OnPlay();
  Pump();
  EXPECT_FALSE(playback.Repeating());
  EXPECT_EQ(playback.LastImage().quietLength, 0);
}
