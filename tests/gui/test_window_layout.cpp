// The window as it starts: controls, menus, status bar, and the minimum size.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>

#include <functional>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

using WindowLayout = FrameTest;

// Visits the descendants of parent depth first, each child before its own children; parent itself
// is not visited. GetChildren() lists direct children only, so without the recursion a control
// nested in an inner panel would be missed.
void ForEachControl(wxWindow* parent, const std::function<void(wxWindow*)>& visit) {
  for (wxWindow* child : parent->GetChildren()) {
    visit(child);
    ForEachControl(child, visit);
  }
}

// Each table row is looked up by command id and compared with the live menu bar, so a changed
// label, shortcut or help text must be changed here too. An item missing from the table goes
// unnoticed.
TEST_F(WindowLayout, MenusCarryTheirLabelsShortcutsAndHelp) {
  struct Item {
    int id;
    // The part after the tab is the accelerator: "\tF8" binds the key as well as showing it, so a
    // typo here is about a shortcut and not just about text.
    const char* label;
    const char* help;
  };
  // Mnemonics in the "読込(&R)" form, so that they can be typed; help in
  // the status bar in the learner's language.
  const Item items[] = {
      {kIdOpenMenu, "読込(&R)...\tAlt-R", "エピソードの音声やメモファイルを開きます"},
      {kIdSaveMemoMenu, "メモ保存(&S)\tAlt-S", "メモをメモファイルに保存します"},
      {kIdQuit, "終了(&X)\tAlt-X", "Kivrel を終了します"},
      {kIdRestoreDictation, "書き取りを戻す(&B)\tF4", "最後に入力した書き取りを戻します"},
      {kIdDictationCheckMenu, "書き取り 確認(&C)\tF5", "書き取った文をスクリプトと比べます"},
      {kIdShowScript, "スクリプトを一時的に表示(&D)\tF6", "メモのスクリプトを一時的に表示します"},
      {kIdHideScript, "スクリプトを一時的に非表示(&H)\tF7", "メモのスクリプトを一時的に隠します"},
      {kIdPlay, "再生(&P)\tF8", "選んだ範囲を再生します (Space でも再生・停止)"},
      {kIdStop, "停止(&T)\tF9", "再生を止めます"},
      {kIdPrevMemo, "前のメモへ(&V)\tF10", "前のメモを表示します"},
      {kIdNextMemo, "次のメモへ(&N)\tF11", "次のメモを表示します"},
      {kIdCheckOkMenu, "合格(&O)\tF12", "表示中のメモを合格にします"},
      {kIdUndo, "元に戻す(&U)\tCtrl+Z", "メモの最後の変更を元に戻します"},
      {kIdRedo, "やり直し(&R)\tCtrl+Y", "元に戻したメモの変更をやり直します"},
      {kIdPodcastAddShow, "番組を追加(&A)...", "ポッドキャストのフィードのアドレスを入力して番組を登録します"},
      {kIdPodcastShows, "番組とエピソード(&L)...", "登録した番組とエピソードの一覧: 練習の準備をして開きます"},
      {kIdPodcastRefresh, "すべての番組を更新(&U)", "登録したすべての番組のフィードを取り直します"},
      {kIdPodcastImportOpml, "OPML から読み込む(&I)...", "ほかのポッドキャストアプリの登録 (OPML) を読み込みます"},
      {kIdPodcastExportOpml, "OPML へ書き出す(&E)...", "登録した番組を OPML ファイルに書き出します"},
      {kIdAbout, "Kivrel について(&A)...", "版とライセンスを表示します"},
  };
  wxMenuBar* bar = frame->GetMenuBar();
  // An assertion rather than an expectation, because the lines below index menus 0 to 4.
  ASSERT_EQ(bar->GetMenuCount(), 5u);
  EXPECT_EQ(bar->GetMenuLabel(0), wxString::FromUTF8("ファイル(&F)"));
  EXPECT_EQ(bar->GetMenuLabel(1), wxString::FromUTF8("メモ(&M)"));
  EXPECT_EQ(bar->GetMenuLabel(2), wxString::FromUTF8("編集(&E)"));
  EXPECT_EQ(bar->GetMenuLabel(3), wxString::FromUTF8("ポッドキャスト(&P)"));
  EXPECT_EQ(bar->GetMenuLabel(4), wxString::FromUTF8("ヘルプ(&H)"));
  for (const Item& item : items) {
    SCOPED_TRACE(item.label);
    // FindItem searches all the menus, so this proves that the item exists but not which menu
    // holds it.
    wxMenuItem* found = bar->FindItem(item.id);
    ASSERT_NE(found, nullptr);
    // GetItemLabel() keeps the "&" and the tab part, which GetItemLabelText() would strip; that is
    // what lets one comparison cover mnemonic and shortcut.
    EXPECT_EQ(found->GetItemLabel(), wxString::FromUTF8(item.label));
    EXPECT_EQ(found->GetHelp(), wxString::FromUTF8(item.help));
  }
}

TEST_F(WindowLayout, ControlsStartInTheirInitialState) {
  EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 2);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Welcome to wideband phase restoration application!");
  EXPECT_EQ(Control<wxTextCtrl>("jump").GetValue(), "441000");
  EXPECT_EQ(Control<wxSlider>("spanSlider").GetMin(), 0);
  EXPECT_EQ(Control<wxSlider>("spanSlider").GetMax(), 1000);
  EXPECT_EQ(Control<wxSlider>("spanSlider").GetValue(), 0);
  EXPECT_TRUE(Control<wxCheckBox>("hideScript").GetValue());
  EXPECT_FALSE(Control<wxCheckBox>("noSpectrum").GetValue());
  EXPECT_TRUE(Control<wxCheckBox>("normalVolume").GetValue());
  EXPECT_FALSE(Control<wxCheckBox>("mute").GetValue());
  EXPECT_FALSE(Control<wxCheckBox>("tourWithImage").GetValue());
  EXPECT_EQ(Control<wxChoice>("method").GetCount(), 3u);
  EXPECT_EQ(Control<wxChoice>("method").GetSelection(), 0);
  EXPECT_EQ(Control<wxChoice>("priorityLimit").GetString(2), wxString::FromUTF8("全て"));
  EXPECT_EQ(Control<wxChoice>("tourMode").GetSelection(), 0);
  // Unlike the other choices, which start on entry 0, this one starts with nothing selected.
  EXPECT_EQ(Control<wxChoice>("takes").GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(Control<wxChoice>("takes").GetId(), kIdRecordedChoice);
  EXPECT_TRUE(Control<wxTextCtrl>("position").GetValue().empty());
  EXPECT_FALSE(Control<wxTextCtrl>("fileName").IsEditable());
  EXPECT_EQ(Control<wxChoice>("senseMode").GetSelection(), 0);
  // Every button and choice says what it does.
  ForEachControl(frame->ControlPanel(), [](wxWindow* control) {
    // dynamic_cast gives null for any other kind of control, so text fields and sliders pass
    // without a tooltip. Check boxes are held to the rule as well.
    if (dynamic_cast<wxButton*>(control) || dynamic_cast<wxChoice*>(control) || dynamic_cast<wxCheckBox*>(control))
      EXPECT_FALSE(control->GetToolTipText().empty()) << control->GetLabel();
  });
  // Buttons have no members; they are found by their command ids.
  EXPECT_EQ(wxWindow::FindWindowById(kIdRead, frame)->GetLabel(), wxString::FromUTF8("&読込"));
  EXPECT_EQ(wxWindow::FindWindowById(kIdSearchRight, frame)->GetLabel(), "|>>>>>");
  EXPECT_EQ(wxWindow::FindWindowById(kIdJumpRight, frame)->GetLabel(), ">>>>");
  // Starting without a file opens nothing.
  EXPECT_EQ(LogCount(), 0u);
  EXPECT_FALSE(frame->SoundReady());
  // The take canvas carries both flags, while the stretch canvas must not have m_tfCanvas set.
  EXPECT_TRUE(Canvas(kImageCanvas).m_tfCanvas);
  EXPECT_TRUE(Canvas(kTakeImageCanvas).m_recCanvas && Canvas(kTakeImageCanvas).m_tfCanvas);
  EXPECT_TRUE(Canvas(kEpisodeStripCanvas).m_tfCanvas);
  EXPECT_FALSE(Canvas(kStretchCanvas).m_tfCanvas);
}

TEST_F(WindowLayout, WindowCannotShrinkBelowWhatItsControlsNeed) {
  // Read before the shrink, as the limit for the whole window including its frame; the next two
  // checks compare the client area with what the layout needs.
  const wxSize minimum = frame->GetMinSize();
  EXPECT_GE(frame->GetClientSize().x, frame->LaidOutMinSize().x);
  EXPECT_GE(frame->GetClientSize().y, frame->LaidOutMinSize().y);
  frame->SetSize(1, 1);
  // The size request has to be processed before the resulting size is read.
  Pump();
  EXPECT_GE(frame->GetSize().x, minimum.x);
  EXPECT_GE(frame->GetSize().y, minimum.y);
  // At the minimum every canvas still has a picture to draw into.
  Open(SamplePath());
  // The sound is opened after the shrink, so this redraw runs with the window at its smallest.
  CanvasAsks(WindowCommand::kRedraw);
  EXPECT_TRUE(Logged("データを再描画しました。"));
  EXPECT_FALSE(Canvas(kImageCanvas).IsCanvasSizeChanged());
}

// No file is opened here, so no memo can be showing when the commands run.
TEST_F(WindowLayout, MemoCommandsWithoutAShownMemoAskForOne) {
  for (int id : {kIdPrevMemo, kIdNextMemo, kIdShowScript, kIdHideScript}) {
    // Taken anew for each command: once the first has logged its line, the second must be compared
    // from index 1 more, or it would see both lines.
    const size_t before = LogCount();
    Menu(id);
    // The whole list is compared, so a command that logs nothing, or a second line besides the
    // request, fails.
    EXPECT_EQ(LogSince(before), std::vector<std::string>{"メモのある位置にいません。まず適当なメモを表示してください"});
  }
}

}  // namespace
