// The faults that sat where the window's flows met, shown gone through the
// window as a learner meets them: an episode whose name has an upper-case
// extension, a memo text too long for one line, a command refused while a
// tour runs, and a take scored once, off the window's thread.
#include <wx/menu.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "align/script_aligner.h"
#include "app/frame_ids.h"
#include "app/my_frame.h"
#include "canvas/canvas_interaction.h"
#include "canvas/drag_shape.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"
#include "session/command_guard.h"
#include "sound/sound_test_support.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

class EpisodeSessionWindow : public FrameTest {
 protected:
  void TearDown() override {
    FrameTest::TearDown();
    alsa.reset();
  }
  // The bundled speech, twice over, as DIR/NAME.
  std::string Lesson(const std::string& name) {
    const std::vector<int16_t> once = Samples16(ReadBytes(SamplePath()), 44);
    std::vector<int16_t> speech = once;
    speech.insert(speech.end(), once.begin(), once.end());
    WavSpec spec;
    spec.sampleRate = 44100;
    EXPECT_TRUE(WriteFile(dir.File(name), MakeWavBytes(spec, speech)));
    return dir.File(name);
  }
  void RightClick(myCanvasPanel& canvas, wxPoint at) {
    canvas.m_recordMenusOnly = true;
    wxMouseEvent event(wxEVT_RIGHT_DOWN);
    event.SetPosition(at);
    event.m_rightDown = true;
    canvas.OnMouseEvent(event);
  }
  bool MenuItemEnabled(int id) {
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    wxMenuItem* item = frame->GetMenuBar()->FindItem(id);
    return item && item->IsEnabled();
  }
  TempDir dir{"session-faults"};
  std::unique_ptr<AlsaFileDevice> alsa;
};

}  // namespace

// "Up.WAV": its script aligns, its memos save as "Up.wmo" beside it, and the
// memo file opens the sound again in the case it has on the disk.
TEST_F(EpisodeSessionWindow, AnUpperCaseEpisodeAlignsSavesAndReopens) {
  if (std::system("espeak-ng --version >/dev/null 2>&1 && sox --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "espeak-ng or sox is not installed";
  const AlignModel model = FindAlignModel();
  if (model.hmmDir.empty() || model.dictPath.empty()) GTEST_SKIP() << "pocketsphinx-en-us is not installed";
  const std::string d = dir.path();
  ASSERT_EQ(std::system(("espeak-ng -v en-us -w " + d + "/a.wav 'Good evening and welcome to our little show.' && "
                         "espeak-ng -v en-gb+f3 -s 150 -w " + d + "/b.wav 'Tonight we practise the weak forms of words.' && "
                         "sox -n -r 22050 -c 1 " + d + "/gap.wav trim 0 1.2 && sox -R " + d + "/a.wav " + d + "/gap.wav " +
                         d + "/b.wav -t wavpcm -r 44100 -c 1 -b 16 " + d + "/Up.WAV")
                            .c_str()),
            0);
  std::ofstream(d + "/Up-EditedScript.txt")
      << "Good evening and welcome to our little show.\r\nTonight we practise the weak forms of words.\r\n";
  frame->OpenPath(d + "/Up.WAV");
  ASSERT_TRUE(frame->SoundReady());
  prompter->questions.AddAnswer(PromptAnswer::kYes);
  Menu(kIdMemosFromScript);
  EXPECT_TRUE(Logged("2 行中 2 行を音声に合わせました。"));
  ASSERT_EQ(frame->Memos().Count(), 2u);
  Menu(kIdSaveMemoMenu);
  EXPECT_EQ(MemosAsRead(d + "/Up.wmo").size(), 2u);
  for (const std::string& line : Log()) EXPECT_EQ(line.find("拡張子"), std::string::npos) << line;
  // Opening the memo file finds "Up.WAV", not a missing "Up.wav".
  frame->OpenPath(d + "/Up.wmo");
  ASSERT_TRUE(frame->SoundReady());
  EXPECT_EQ(frame->EpisodePath(), d + "/Up.WAV");
  EXPECT_EQ(frame->Memos().Count(), 2u);
}

// A memo whose text is wider than the picture, or has line breaks, is drawn
// inside the picture and can be clicked.
TEST_F(EpisodeSessionWindow, LongAndMultiLineMemoTextsAreDrawnAndClickable) {
  frame->OpenPath(Lesson("talk.wav"));
  ASSERT_TRUE(frame->SoundReady());
  myCanvasPanel& canvas = frame->Canvas(MyFrame::CanvasRole::kImage);
  canvas.m_displayMode = kDisplayTimeFrequency;
  std::string longText;
  for (int i = 0; i < 8; ++i) longText += "話し言葉の英語を学ぶためのメモです。";
  const std::string texts[] = {longText, "first line\nsecond line\nthird line\nfourth line"};
  for (const std::string& text : texts) {
    RightClick(canvas, {20, 20});
    prompter->questions.AddText(text);
    canvas.RunPopupCommand(kPopupAddMemo);
    Pump();
    ASSERT_FALSE(canvas.m_shapes.empty());
    const DragShape& shape = *canvas.m_shapes.back();
    const wxRect rect = shape.Rect();
    EXPECT_GT(rect.width, 0) << text;
    EXPECT_GT(rect.height, 0) << text;
    EXPECT_LE(rect.GetRight(), canvas.GetClientSize().x) << text;
    const wxPoint centre(rect.x + rect.width / 2, rect.y + rect.height / 2);
    EXPECT_TRUE(shape.Contains(centre)) << text;
    EXPECT_NE(canvas.ShapeAt(centre), nullptr) << text;
  }
}

// While a tour runs, saving is refused aloud and greyed; saying はい to the
// quit question then says why the window stays open.
TEST_F(EpisodeSessionWindow, ARefusedCommandSaysWhyAndIsGreyed) {
  alsa = std::make_unique<AlsaFileDevice>(dir, Signature(400000));
  Lesson("lesson.wav");
  std::ofstream(dir.File("lesson.trn"), std::ios::binary) << "1 0.5-1.5 first\n2 2.5-3.5 second\n3 4.5-5.5 third\n";
  frame->OpenPath(dir.File("lesson.trn"));
  ASSERT_EQ(frame->Memos().Count(), 3u);
  EXPECT_TRUE(MenuItemEnabled(kIdSaveMemoMenu));
  Button(kIdMemoTour);
  ASSERT_TRUE(frame->Busy() & kBusyTouring);
  EXPECT_FALSE(MenuItemEnabled(kIdSaveMemoMenu));
  EXPECT_FALSE(MenuItemEnabled(kIdOpenMenu));
  EXPECT_TRUE(MenuItemEnabled(kIdAbout));
  Menu(kIdSaveMemoMenu);
  const std::string refused = "「メモ保存」はできません: メモ順次表示の途中です (「停止」で止まります)。";
  EXPECT_TRUE(Logged(refused));
  EXPECT_EQ(std::string(frame->GetStatusBar()->GetStatusText(0).utf8_str()), refused);
  // The imported memos are not saved: はい to the question, and the window
  // stays open saying why.
  ASSERT_TRUE(frame->Busy() & kBusyTouring);
  prompter->questions.AddAnswer(PromptAnswer::kYes);
  Menu(kIdQuit);
  EXPECT_TRUE(frame->IsShown());
  const std::vector<std::string> lines = Log();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), refused), 2);
  Button(kIdLockMemo);
  ASSERT_TRUE(PumpUntil([&] { return !(frame->Busy() & kBusyTouring); }, 30));
  EXPECT_TRUE(MenuItemEnabled(kIdSaveMemoMenu));
}
