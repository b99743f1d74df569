// Practice in the window: the memo tour walking through the memos on its own
// thread, the search buttons, and the dictation commands.
#include <sys/stat.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "app/ui_text.h"
#include "canvas/drag_shape.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"
#include "memo_fixture.h"
#include "memos/dictation.h"
#include "memos/memo_file.h"
#include "memos/memo_tour.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

class PracticeWindow : public FrameTest {
 protected:
  // Three memos ("alpha", "beta", "gamma") on a ten-second tone.
  void OpenWithMemos(const std::string& name) {
    const std::string dir = TempPath(name);
    ::mkdir(dir.c_str(), 0755);
    WriteTone(dir + "/talk.wav", 441000, 44100);
    MemoList list;
    list.Append(MakeMemo("alpha", 0.1f, 0));
    list.Append(MakeMemo("beta", 0.4f, 1));
    list.Append(MakeMemo("gamma", 0.7f, 2));
    std::ofstream(dir + "/talk.wmo", std::ios::binary) << SerializeMemoFile(list);
    Open(dir + "/talk.wav");
    ASSERT_EQ(frame->Memos().Count(), 3u);
    Choose("priorityLimit", 2);
  }
};

TEST_F(PracticeWindow, TourShowsEveryMemoAndEndsOrIsStopped) {
  OpenWithMemos("practice-tour");
  Tick("mute", true);
  const size_t from = LogCount();
  Button(kIdMemoTour);
  EXPECT_TRUE(Busy(kBusyTouring));
  EXPECT_FALSE(Control<wxChoice>("method").IsEnabled());
  // A second start while it runs is ignored.
  Button(kIdMemoTour);
  ASSERT_TRUE(PumpUntil([&] { return !Busy(kBusyTouring); }, 60));
  const std::vector<std::string> lines = LogSince(from);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(tour_messages::kStarting)), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(tour_messages::kEnding)), 1);
  EXPECT_EQ(frame->ShownMemo(), 2);
  EXPECT_EQ(frame->LastShownMemo(), 1);
  EXPECT_TRUE(Control<wxChoice>("method").IsEnabled());

  // Continuing after the last memo starts again at the first; the stop button
  // ends the tour, which then posts nothing more. (Muted, each memo is shown
  // for its stretch: an unpaced sound device would otherwise run the tour
  // past the first memo between two looks.)
  Button(kIdMemoTourCont);
  ASSERT_TRUE(PumpUntil([&] { return frame->ShownMemo() == 0; }, 30));
  const size_t beforeStop = LogCount();
  Button(kIdLockMemo);
  EXPECT_FALSE(Busy(kBusyTouring));
  EXPECT_TRUE(Control<wxChoice>("method").IsEnabled());
  EXPECT_TRUE(Logged(tour_messages::kThreadEnded));
  wxMilliSleep(300);
  Pump();
  for (const std::string& line : LogSince(beforeStop)) EXPECT_NE(line, tour_messages::kEnding);
  EXPECT_EQ(frame->ShownMemo(), 0);
  // With no tour, the stop button only stops playback and logs nothing.
  const size_t idle = LogCount();
  Button(kIdLockMemo);
  EXPECT_EQ(LogCount(), idle);
}

TEST_F(PracticeWindow, WindowClosingDuringATourStopsIt) {
  OpenWithMemos("practice-close");
  Button(kIdMemoTour);
  ASSERT_TRUE(Busy(kBusyTouring));
  // TearDown closes the window with the tour's thread still pausing.
}

TEST_F(PracticeWindow, SearchButtonsFindTitles) {
  OpenWithMemos("practice-search");
  struct Case {
    std::string text;
    int button;
    std::string line;
    int shown;
  };
  const std::vector<Case> cases = {
      {"beta", kIdSearchRight, "beta : found.", 1},
      {"beta", kIdSearchRight, "beta : found, but same title. not move.", 1},
      {"alpha", kIdSearchLeft, "alpha : found.", 0},
      {"delta", kIdSearchLeft, "delta : not found.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Type("search", c.text);
    const size_t from = LogCount();
    Button(c.button);
    const std::vector<std::string> lines = LogSince(from);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.line);  // showing the memo logs after it
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("データを再描画しました。")), 0);
    EXPECT_EQ(frame->ShownMemo(), c.shown);
  }
}

TEST_F(PracticeWindow, DictationCheckRevealsWordsAndRestoreKeepsTyping) {
  OpenWithMemos("practice-dictation");
  // Before any check there is nothing to put back.
  Menu(kIdRestoreDictation);
  EXPECT_EQ(Log().back(), dictation_messages::kNothingKept);

  ShowMemoByRequest(0);
  auto script = std::make_unique<DragShape>(HiddenScriptText("Hello, wide world."), 0);
  script->m_memoText = "[EslScript]=0,0,3";
  script->m_scriptPiece = "Hello, wide world.";
  script->m_position = wxPoint(40, 50);
  Canvas(kImageCanvas).AddShape(std::move(script));
  const size_t index = Canvas(kImageCanvas).m_shapes.size() - 1;

  Type("dictation", "HELLO world");
  Menu(kIdDictationCheckMenu);
  const DragShape& shown = *Canvas(kImageCanvas).m_shapes[index];
  EXPECT_EQ(shown.m_text, " Hello, ---- world. ");
  EXPECT_EQ(shown.m_position, wxPoint(40, 50));
  EXPECT_EQ(shown.m_scriptPiece, "Hello, wide world.");

  // A field with text in it is left alone; an empty one gets the last check back.
  Type("dictation", "wide");
  Menu(kIdRestoreDictation);
  EXPECT_EQ(Log().back(), dictation_messages::kFieldNotEmpty);
  EXPECT_EQ(Utf8(Control<wxTextCtrl>("dictation").GetValue()), "wide");
  Type("dictation", "");
  Menu(kIdRestoreDictation);
  EXPECT_EQ(Utf8(Control<wxTextCtrl>("dictation").GetValue()), "HELLO world");

  // Passing the memo (F12) lowers its priority a step; the words found stay shown.
  ASSERT_EQ(frame->Memos().At(0).Priority(), 0);
  Menu(kIdCheckOkMenu);
  EXPECT_EQ(frame->Memos().At(0).Priority(), 1);
  EXPECT_EQ(Canvas(kImageCanvas).m_shapes[index]->m_text, " Hello, ---- world. ");
}

}  // namespace
