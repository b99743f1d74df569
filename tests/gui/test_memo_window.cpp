// Memos in the window: memo files and transcripts opened with the sound,
// saving, and the memo commands of the canvases answered by a script.
#include <sys/stat.h>
#include <wx/choice.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "analysis/wav_para.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"
#include "memo_fixture.h"
#include "memos/memo_file.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void Copy(const std::string& from, const std::string& to) {
  std::ofstream(to, std::ios::binary) << Slurp(from);
}

class MemoWindow : public FrameTest {
 protected:
  // A 30-second tone as talk.wav in a fresh folder.
  std::string Folder(const std::string& name) {
    dir = TempPath(name);
    ::mkdir(dir.c_str(), 0755);
    std::remove((dir + "/talk.wmo").c_str());
    std::remove((dir + "/talk.txt").c_str());
    WriteTone(dir + "/talk.wav", 1323000, 44100);
    return dir;
  }
  void WriteMemos(const std::vector<Memo>& memos) {
    MemoList list;
    for (const Memo& m : memos) list.Append(m);
    std::ofstream(dir + "/talk.wmo", std::ios::binary) << SerializeMemoFile(list);
  }
  void RightClick(myCanvasPanel* canvas, wxPoint at) {
    canvas->m_recordMenusOnly = true;
    wxMouseEvent event(wxEVT_RIGHT_DOWN);
    event.SetPosition(at);
    event.m_rightDown = true;
    canvas->OnMouseEvent(event);
  }
  void Mouse(myCanvasPanel* canvas, wxEventType type, wxPoint at, bool leftHeld) {
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.m_leftDown = leftHeld;
    canvas->OnMouseEvent(event);
    Pump(1);
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const Memo& m : frame->Memos()) titles.push_back(m.Title() ? m.Title()->m_content : "");
    return titles;
  }
  std::string dir;
};

TEST_F(MemoWindow, MemoFileIsReadBeforeTheSoundWithMarkersOnTheStrip) {
  Folder("memowin-read");
  Copy(std::string(KIVREL_FIXTURES) + "/memos/talk.wmo", dir + "/talk.wmo");
  Open(dir + "/talk.wmo");
  ASSERT_TRUE(frame->SoundReady());
  EXPECT_TRUE(Logged(dir + "/talk.wmo : メモ を読み込みました。"));
  EXPECT_EQ(frame->Memos().Count(), 3u);
  ASSERT_EQ(Canvas(kEpisodeStripCanvas).m_shapes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Canvas(kEpisodeStripCanvas).m_shapes[i]->m_groupId, int(i));
    EXPECT_EQ(Canvas(kEpisodeStripCanvas).m_shapes[i]->m_text, "▲");
  }
  // The stored execution size bounds the new sound.
  EXPECT_EQ(frame->MemoExecutionSize(), frame->Memos().At(2).m_param.m_executionSize);
  EXPECT_EQ(frame->SoundAnalysis()->m_maxExecutionSize, frame->MemoExecutionSize());
}

TEST_F(MemoWindow, TranscriptImportAndTheOverwriteQuestion) {
  Folder("memowin-trn");
  Copy(std::string(KIVREL_FIXTURES) + "/memos/talk.trn", dir + "/talk.trn");
  WriteMemos({MakeMemo("old", 0.5f, 0)});
  const std::string before = Slurp(dir + "/talk.wmo");
  Open(dir + "/talk.trn");
  ASSERT_TRUE(frame->SoundReady());
  ASSERT_GT(frame->Memos().Count(), 0u);
  EXPECT_EQ(Canvas(kEpisodeStripCanvas).m_shapes.size(), frame->Memos().Count());
  // No keeps the file; the next save asks again; Yes replaces it.
  prompter->questions.AddAnswer(PromptAnswer::kNo);
  Button(kIdSave);
  EXPECT_EQ(Slurp(dir + "/talk.wmo"), before);
  prompter->questions.AddAnswer(PromptAnswer::kYes);
  Menu(kIdSaveMemoMenu);
  ASSERT_EQ(prompter->questions.Asked().size(), 2u);
  EXPECT_EQ(prompter->questions.Asked()[1].caption, "Confirm to overwrite");
  EXPECT_TRUE(Logged(dir + "/talk.wmo メモ を保存しました。"));
  Button(kIdSave);
  EXPECT_EQ(prompter->questions.Asked().size(), 2u);
  EXPECT_EQ(prompter->questions.Unexpected(), 0);
}

TEST_F(MemoWindow, AddEditDeleteThroughThePopupsAndReadBackByTheCli) {
  Folder("memowin-add");
  Open(dir + "/talk.wav");
  ASSERT_TRUE(frame->SoundReady());
  myCanvasPanel* canvas = &Canvas(kImageCanvas);
  // On the spectrum the main menu offers play, and no memo add.
  RightClick(canvas, {40, 40});
  ASSERT_FALSE(canvas->m_lastMenu.empty());
  EXPECT_EQ(canvas->m_lastMenu[0].id, kPopupPlay);
  // Adding from the image's menu: the position is used once.
  canvas->m_displayMode = kDisplayTimeFrequency;
  RightClick(canvas, {40, 40});
  EXPECT_EQ(canvas->m_lastMenu[0].id, kPopupAddMemo);
  prompter->questions.AddText(std::string("first title"));
  canvas->RunPopupCommand(kPopupAddMemo);
  canvas->RunPopupCommand(kPopupAddMemo);
  EXPECT_EQ(prompter->questions.Unexpected(), 0);
  EXPECT_TRUE(Logged("first title : [題]として追加します。"));
  ASSERT_EQ(frame->Memos().Count(), 1u);
  EXPECT_EQ(frame->ShownMemo(), 0);
  ASSERT_EQ(canvas->m_shapes.size(), 1u);
  EXPECT_EQ(canvas->m_shapes[0]->m_position, wxPoint(40, 40));
  EXPECT_EQ(Canvas(kEpisodeStripCanvas).m_shapes.size(), 1u);
  // An item beside it.
  RightClick(canvas, {200, 100});
  prompter->questions.AddText(std::string("an item"));
  canvas->RunPopupCommand(kPopupAddMemo);
  EXPECT_TRUE(Logged("an item : 既に[題]がありますので<項目>として追加します。"));
  ASSERT_EQ(frame->Memos().At(0).m_items.size(), 2u);
  EXPECT_EQ(frame->Memos().At(0).m_items[1].m_itemNo, 1);
  ASSERT_EQ(canvas->m_shapes.size(), 2u);
  // The title's menu, then editing it.
  RightClick(canvas, {42, 42});
  EXPECT_EQ(canvas->m_lastMenu[0].id, kPopupNextMemo);
  // Phonetic symbols are outside CP932: the memo file keeps them as character references.
  prompter->questions.AddText(std::string("edited title [pɑ́dkæ̀st]"));
  canvas->RunPopupCommand(kPopupEditMemo);
  EXPECT_EQ(frame->Memos().At(0).m_items[0].m_content, "edited title [pɑ́dkæ̀st]");
  EXPECT_EQ(canvas->m_shapes[0]->m_text, "edited title [pɑ́dkæ̀st]");
  // Deleting the item after confirming; No first leaves it.
  const wxPoint item = canvas->m_shapes[1]->m_position + wxPoint(2, 2);
  RightClick(canvas, item);
  EXPECT_EQ(canvas->m_lastMenu[0].id, kPopupEditMemo);
  prompter->questions.AddAnswer(PromptAnswer::kNo);
  canvas->RunPopupCommand(kPopupDeleteMemo);
  EXPECT_EQ(canvas->m_shapes.size(), 2u);
  RightClick(canvas, item);
  prompter->questions.AddAnswer(PromptAnswer::kYes);
  canvas->RunPopupCommand(kPopupDeleteMemo);
  EXPECT_EQ(prompter->questions.Asked().back().message, "このメモを削除");
  EXPECT_EQ(canvas->m_shapes.size(), 1u);
  EXPECT_EQ(frame->Memos().At(0).m_items.size(), 1u);
  // Saved, and read back by the companion program.
  Button(kIdSave);
  EXPECT_TRUE(Logged(dir + "/talk.wmo メモ を保存しました。"));
#ifdef KIVREL_CLI
  const std::string output = RunCli("memos '" + dir + "/talk.wmo' --json 2>&1");
  EXPECT_NE(output.find("\"content\":\"edited title [pɑ́dkæ̀st]\""), std::string::npos) << output;
  std::stringstream stored;
  stored << std::ifstream(dir + "/talk.wmo", std::ios::binary).rdbuf();
  EXPECT_NE(stored.str().find("edited title [p&#x251;&#x301;dk&#xE6;&#x300;st]\r\n"), std::string::npos);
  EXPECT_EQ(output.find("an item"), std::string::npos);
#endif
  // The whole memo, through the title's delete.
  RightClick(canvas, {42, 42});
  prompter->questions.AddAnswer(PromptAnswer::kYes);
  canvas->RunPopupCommand(kPopupDeleteMemo);
  EXPECT_EQ(prompter->questions.Asked().back().message, "画面に表示されている全てのメモを削除  ");
  EXPECT_TRUE(frame->Memos().Empty());
  EXPECT_TRUE(canvas->m_shapes.empty());
  EXPECT_TRUE(Canvas(kEpisodeStripCanvas).m_shapes.empty());
  EXPECT_EQ(frame->ShownMemo(), -1);
}

TEST_F(MemoWindow, SortMoveAndPrioritiesFromTheStrip) {
  Folder("memowin-order");
  WriteMemos({MakeMemo("a", 0.5f, 0), MakeMemo("b", 0.2f, 0), MakeMemo("c", 0.5f, 0), MakeMemo("d", 0.1f, 0)});
  Open(dir + "/talk.wav");
  ASSERT_EQ(frame->Memos().Count(), 4u);
  myCanvasPanel* strip = &Canvas(kEpisodeStripCanvas);
  RightClick(strip, {1, 1});
  // The strip is a waveform until a sound is open; with markers it offers the sort.
  strip->RunPopupCommand(kPopupSortByTime);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"d", "b", "a", "c"}));
  std::vector<int> groups;
  for (const auto& s : strip->m_shapes) groups.push_back(s->m_groupId);
  EXPECT_EQ(groups, (std::vector<int>{3, 1, 0, 2}));
  EXPECT_TRUE(Logged("sorting memo by time"));
  CanvasAsks(WindowCommand::kMoveMemoLast, 3);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"b", "a", "c", "d"}));
  CanvasAsks(WindowCommand::kMoveMemoFirst, 2);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"c", "b", "a", "d"}));
  EXPECT_EQ(strip->m_shapes[0]->m_groupId, 2);
  // Priorities: 7 counts as high; the marker is redrawn in the new colour.
  CanvasAsks(WindowCommand::kSetPriority, 1, 0, 2);
  EXPECT_EQ(frame->Memos().At(1).Priority(), 2);
  EXPECT_EQ(strip->m_shapes[1]->m_priority, 2);
  CanvasAsks(WindowCommand::kSetPriority, 1, 0, 7);
  EXPECT_EQ(frame->Memos().At(1).Priority(), 0);
}

TEST_F(MemoWindow, NextAndPreviousUnderThePriorityFilter) {
  Folder("memowin-next");
  WriteMemos({MakeMemo("a", 0.1f, 1), MakeMemo("b", 0.2f, 2), MakeMemo("c", 0.3f, 1)});
  Open(dir + "/talk.wav");
  ASSERT_EQ(frame->Memos().Count(), 3u);
  // No memo shown: the menu commands only say so.
  Menu(kIdNextMemo);
  EXPECT_TRUE(Logged("メモのある位置にいません。まず適当なメモを表示してください"));
  Choose("priorityLimit", 0);
  CanvasAsks(WindowCommand::kNextMemo, 0);
  EXPECT_TRUE(Logged("memo not found."));
  Choose("priorityLimit", 1);
  ShowMemoByRequest(0);
  EXPECT_EQ(frame->ShownMemo(), 0);
  Menu(kIdNextMemo);
  EXPECT_EQ(frame->ShownMemo(), 2);  // b is low priority
  Menu(kIdNextMemo);
  EXPECT_EQ(frame->ShownMemo(), 0);  // round again
  Menu(kIdPrevMemo);
  EXPECT_EQ(frame->ShownMemo(), 2);
  Choose("priorityLimit", 2);
  Menu(kIdPrevMemo);
  EXPECT_EQ(frame->ShownMemo(), 1);
  EXPECT_EQ(frame->LastShownMemo(), 2);
  EXPECT_FALSE(Busy(kBusyTouring));
  // The shown memo: its title centred, "recorded data not exist." without takes.
  ASSERT_EQ(Canvas(kImageCanvas).m_shapes.size(), 1u);
  EXPECT_EQ(Canvas(kImageCanvas).m_shapes[0]->m_text, "b");
  EXPECT_TRUE(Logged("recorded data not exist."));
  CanvasAsks(WindowCommand::kShowLastMemo);
  EXPECT_EQ(frame->ShownMemo(), 2);
}

TEST_F(MemoWindow, ShapeDragMovesInsideAndStaysForADropOutside) {
  Folder("memowin-drag");
  Open(dir + "/talk.wav");
  myCanvasPanel* canvas = &Canvas(kImageCanvas);
  canvas->m_displayMode = kDisplayTimeFrequency;
  AddMemoByRequest(50, 40, "drag me");
  ASSERT_EQ(canvas->m_shapes.size(), 1u);
  DragShape* shape = canvas->m_shapes[0].get();
  // Within 2 pixels: no drag.
  Mouse(canvas, wxEVT_LEFT_DOWN, {52, 42}, true);
  Mouse(canvas, wxEVT_MOTION, {54, 44}, true);
  Mouse(canvas, wxEVT_LEFT_UP, {54, 44}, false);
  EXPECT_EQ(shape->m_position, wxPoint(50, 40));
  EXPECT_TRUE(shape->m_visible);
  // A real drag: the memo's stored place follows.
  Mouse(canvas, wxEVT_LEFT_DOWN, {52, 42}, true);
  Mouse(canvas, wxEVT_MOTION, {70, 60}, true);
  Mouse(canvas, wxEVT_MOTION, {82, 72}, true);
  Mouse(canvas, wxEVT_LEFT_UP, {82, 72}, false);
  EXPECT_EQ(shape->m_position, wxPoint(80, 70));
  EXPECT_TRUE(shape->m_visible);
  const wxSize size = canvas->GetClientSize();
  EXPECT_FLOAT_EQ(frame->Memos().At(0).m_items[0].m_xRatio, float(80.0 / size.x));
  // Dropped so that the corner would lie left of the panel: it stays.
  Mouse(canvas, wxEVT_LEFT_DOWN, {82, 72}, true);
  Mouse(canvas, wxEVT_MOTION, {40, 72}, true);
  Mouse(canvas, wxEVT_LEFT_UP, {1, 72}, false);
  EXPECT_EQ(shape->m_position, wxPoint(80, 70));
  EXPECT_TRUE(shape->m_visible);
}

}  // namespace
