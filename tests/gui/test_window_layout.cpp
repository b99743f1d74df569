// The window as it starts: controls, menus, status bar, and the minimum size.
#include <wx/checkbox.h>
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

TEST_F(WindowLayout, MenusCarryTheirLabelsShortcutsAndHelp) {
  struct Item {
    int id;
    const char* label;
    const char* help;
  };
  const Item items[] = {
      {kIdOpenMenu, "&読込\tAlt-R", "Read data"},
      {kIdSaveMemoMenu, "&メモ保存\tAlt-S", "Save memo"},
      {kIdQuit, "&終了\tAlt-X", "Quit this program"},
      {kIdRestoreDictation, "&書き取りを戻す\tF4", "Latest Entered"},
      {kIdDictationCheckMenu, "&書き取り 確認\tF5", "Dectiation Check"},
      {kIdShowScript, "&スクリプトを一時的に表示\tF6", "Show Script"},
      {kIdHideScript, "&スクリプトを一時的に非表示\tF7", "Hide Script"},
      {kIdPlay, "&再生\tF8", "Play sound"},
      {kIdStop, "&停止\tF9", "Stop sound"},
      {kIdPrevMemo, "&前のメモへ\tF10", "Prev Memo"},
      {kIdNextMemo, "&次のメモへ\tF11", "Next Memo"},
      {kIdCheckOkMenu, "&合格\tF12", "Check Ok"},
      {kIdUndo, "元に戻す(&U)\tCtrl+Z", "メモの最後の変更を元に戻します"},
      {kIdRedo, "やり直し(&R)\tCtrl+Y", "元に戻したメモの変更をやり直します"},
      {kIdAbout, "&about...", "Show about dialog"},
  };
  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_EQ(bar->GetMenuCount(), 4u);
  EXPECT_EQ(bar->GetMenuLabel(0), wxString::FromUTF8("&ファイル"));
  EXPECT_EQ(bar->GetMenuLabel(1), wxString::FromUTF8("&メモ"));
  EXPECT_EQ(bar->GetMenuLabel(2), wxString::FromUTF8("編集(&E)"));
  EXPECT_EQ(bar->GetMenuLabel(3), wxString::FromUTF8("&ヘルプ"));
  for (const Item& item : items) {
    SCOPED_TRACE(item.label);
    wxMenuItem* found = bar->FindItem(item.id);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetItemLabel(), wxString::FromUTF8(item.label));
    EXPECT_EQ(found->GetHelp(), wxString::FromUTF8(item.help));
  }
}

TEST_F(WindowLayout, ControlsStartInTheirInitialState) {
  EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 2);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Welcome to wideband phase restoration application!");
  EXPECT_EQ(frame->m_jumptext->GetValue(), "441000");
  EXPECT_EQ(frame->m_slider->GetMin(), 0);
  EXPECT_EQ(frame->m_slider->GetMax(), 1000);
  EXPECT_EQ(frame->m_slider->GetValue(), 0);
  EXPECT_TRUE(frame->m_nonDispScript->GetValue());
  EXPECT_FALSE(frame->m_playNoSpect->GetValue());
  EXPECT_TRUE(frame->m_playNormalVol->GetValue());
  EXPECT_FALSE(frame->m_playMute->GetValue());
  EXPECT_FALSE(frame->m_containSsft->GetValue());
  EXPECT_EQ(frame->m_methodChoice->GetCount(), 3u);
  EXPECT_EQ(frame->m_methodChoice->GetSelection(), 0);
  EXPECT_EQ(frame->m_priorlimit->GetString(2), wxString::FromUTF8("全て"));
  EXPECT_EQ(frame->m_memoTourMode->GetSelection(), 0);
  EXPECT_EQ(frame->m_recordedChoice->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(frame->m_recordedChoice->GetId(), kIdRecordedChoice);
  EXPECT_TRUE(frame->m_postext->GetValue().empty());
  EXPECT_FALSE(frame->m_filenametext->IsEditable());
  // Buttons have no members; they are found by their command ids.
  EXPECT_EQ(wxWindow::FindWindowById(kIdRead, frame)->GetLabel(), wxString::FromUTF8("&読込"));
  EXPECT_EQ(wxWindow::FindWindowById(kIdSearchRight, frame)->GetLabel(), "|>>>>>");
  EXPECT_EQ(wxWindow::FindWindowById(kIdJumpRight, frame)->GetLabel(), ">>>>");
  // Starting without a file opens nothing.
  EXPECT_EQ(LogCount(), 0u);
  EXPECT_FALSE(frame->SoundReady());
  EXPECT_TRUE(frame->m_canvasPanel->m_tfCanvas);
  EXPECT_TRUE(frame->m_rec_canvasPanel->m_recCanvas && frame->m_rec_canvasPanel->m_tfCanvas);
  EXPECT_TRUE(frame->m_canvasPanelSub->m_tfCanvas);
  EXPECT_FALSE(frame->m_canvasPanelUp->m_tfCanvas);
}

TEST_F(WindowLayout, WindowCannotShrinkBelowWhatItsControlsNeed) {
  const wxSize minimum = frame->GetMinSize();
  EXPECT_GE(frame->m_sizerFrame->GetMinSize().x, 900);
  EXPECT_GE(frame->m_sizerFrame->GetMinSize().y, 750);
  EXPECT_GE(frame->GetClientSize().x, 900);
  EXPECT_GE(frame->GetClientSize().y, 750);
  frame->SetSize(1, 1);
  Pump();
  EXPECT_GE(frame->GetSize().x, minimum.x);
  EXPECT_GE(frame->GetSize().y, minimum.y);
  // At the minimum every canvas still has a picture to draw into.
  Open(SamplePath());
  frame->Redraw();
  EXPECT_TRUE(Logged("データを再描画しました。"));
  EXPECT_FALSE(frame->m_canvasPanel->IsCanvasSizeChanged());
}

TEST_F(WindowLayout, MemoCommandsWithoutAShownMemoAskForOne) {
  for (int id : {kIdPrevMemo, kIdNextMemo, kIdShowScript, kIdHideScript}) {
    const size_t before = LogCount();
    Menu(id);
    EXPECT_EQ(LogSince(before), std::vector<std::string>{"メモのある位置にいません。まず適当なメモを表示してください"});
  }
}

}  // namespace
