// The window's panels, controls, menus and command table.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/frame_ids.h"
#include "app/lbox_logger.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "canvas/my_canvas_panel.h"

namespace kivrel {

namespace {

wxStaticBoxSizer* GroupBox(wxWindow* parent, const char* label) {
  auto* box = new wxStaticBox(parent, wxID_ANY, U(label), wxDefaultPosition, wxDefaultSize, 0, "groupBox");
  return new wxStaticBoxSizer(box, wxVERTICAL);
}

wxButton* Button(wxWindow* parent, int id, const char* label, int minWidth, int minHeight) {
  auto* button = new wxButton(parent, id, U(label));
  button->SetMinSize(wxSize(minWidth, minHeight));
  return button;
}

wxCheckBox* CheckBox(wxWindow* parent, const char* label, bool on) {
  auto* box = new wxCheckBox(parent, wxID_ANY, U(label));
  box->SetValue(on);
  return box;
}

// The sizes were chosen for controls that are 20 pixels tall; GTK's are
// taller, and squeezing them to 20 cuts their text in half.
void KeepNaturalHeight(wxWindow* control) {
  const wxSize min = control->GetMinSize();
  control->SetMinSize(wxSize(min.x, std::max(min.y, control->GetBestSize().y)));
}

wxChoice* Choice(wxWindow* parent, int id, std::initializer_list<const char*> items, wxSize size) {
  wxArrayString strings;
  for (const char* item : items) strings.Add(U(item));
  auto* choice = new wxChoice(parent, id, wxDefaultPosition, size, strings);
  if (!strings.empty()) choice->SetSelection(0);
  KeepNaturalHeight(choice);
  return choice;
}

wxTextCtrl* ReadOnlyText(wxWindow* parent, wxSize size) {
  return new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, size, wxTE_READONLY);
}

void AddSpacer(wxSizer* sizer) { sizer->Add(0, 2, 0, wxEXPAND); }

}  // namespace

void MyFrame::BuildControls() {
  m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
  wxWindow* p = m_panel;
  m_sizerFrame = new wxBoxSizer(wxVERTICAL);
  m_sizerFrame->SetMinSize(900, 750);

  // Row 1: main and parameter panels beside the two overview canvases.
  auto* sizerParaBtn = new wxBoxSizer(wxHORIZONTAL);
  wxStaticBoxSizer* mainPanel = GroupBox(p, "&メインパネル");
  mainPanel->Add(Button(p, kIdRead, "&読込", 120, 20), 0, wxEXPAND);
  mainPanel->Add(Button(p, kIdSave, "&メモ保存", 120, 20), 0, wxEXPAND);
  mainPanel->Add(Button(p, kIdRestore, "&再描画", 120, 20), 0, wxEXPAND);
  wxStaticBoxSizer* parameterPanel = GroupBox(p, "&パラメータパネル");
  m_methodChoice = Choice(p, wxID_ANY, {"オーバーラッピング", "リピーティング", "シャドーイング"}, wxSize(120, 20));
  parameterPanel->Add(m_methodChoice, 0, 0);
  m_canvasPanelSub = new myCanvasPanel(p, this);
  m_canvasPanelSub2 = new myCanvasPanel(p, this);
  auto* sizerCanvasSub = new wxBoxSizer(wxVERTICAL);
  sizerCanvasSub->Add(m_canvasPanelSub, 1, wxEXPAND);
  sizerCanvasSub->Add(m_canvasPanelSub2, 1, wxEXPAND);
  sizerParaBtn->Add(mainPanel, 0, 0);
  sizerParaBtn->Add(parameterPanel, 0, 0);
  sizerParaBtn->Add(sizerCanvasSub, 1, wxEXPAND);

  // Row 2: file name, span steps, position, block jumps.
  auto* sizerCtrlBtns = new wxBoxSizer(wxHORIZONTAL);
  m_filenametext = ReadOnlyText(p, wxSize(250, 25));
  sizerCtrlBtns->Add(m_filenametext, 0, 0);
  sizerCtrlBtns->Add(Button(p, kIdStepLLLeft, "<<<", 40, 25), 0, 0);
  sizerCtrlBtns->Add(Button(p, kIdStepLLeft, "<<", 40, 25), 0, 0);
  sizerCtrlBtns->Add(Button(p, kIdStepLeft, "<", 40, 25), 0, 0);
  m_postext = ReadOnlyText(p, wxDefaultSize);
  sizerCtrlBtns->Add(m_postext, 1, wxEXPAND);
  sizerCtrlBtns->Add(Button(p, kIdStepRight, ">", 40, 25), 0, 0);
  sizerCtrlBtns->Add(Button(p, kIdStepRRight, ">>", 40, 25), 0, 0);
  sizerCtrlBtns->Add(Button(p, kIdStepRRRight, ">>>", 40, 25), 0, 0);
  sizerCtrlBtns->Add(Button(p, kIdJumpToStart, "|<", 40, 25), 0, 0);
  sizerCtrlBtns->Add(Button(p, kIdJumpLeft, "<<<<", 60, 25), 0, 0);
  m_jumptext = new wxTextCtrl(p, wxID_ANY, "");
  sizerCtrlBtns->Add(m_jumptext, 1, wxEXPAND);
  m_jumptext->SetValue("441000");
  sizerCtrlBtns->Add(Button(p, kIdJumpRight, ">>>>", 60, 25), 0, 0);

  // Row 3: the span position within the execution block.
  m_slider = new wxSlider(p, kIdSlider, 0, 0, 1000, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);

  // Row 10: play, log, search and memo panels.
  wxStaticBoxSizer* playPanel = GroupBox(p, "&再生パネル");
  playPanel->Add(Button(p, kIdContinuousPlay, "&連続再生", 100, 20), 0, wxEXPAND);
  AddSpacer(playPanel);
  m_nonDispScript = CheckBox(p, "&スクリプト非表示", true);
  m_playNoSpect = CheckBox(p, "&周波数非表示", false);
  m_playNormalVol = CheckBox(p, "&音量調整", true);
  playPanel->Add(Button(p, kIdContinuousStop, "&連続再生停止", 100, 20), 0, wxEXPAND);
  AddSpacer(playPanel);
  playPanel->Add(m_nonDispScript, 0, wxLEFT | wxRIGHT, 5);
  AddSpacer(playPanel);
  playPanel->Add(m_playNoSpect, 0, wxLEFT | wxRIGHT, 5);
  AddSpacer(playPanel);
  playPanel->Add(m_playNormalVol, 0, wxLEFT | wxRIGHT, 5);
  AddSpacer(playPanel);

  wxStaticBoxSizer* logPanel = GroupBox(p, "&ログパネル");
  logPanel->SetMinSize(600, 100);
  m_lboxLog = new wxListBox(p, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  m_lboxLog->SetMinSize(wxSize(500, 50));
  m_logTarget = new LboxLogger(m_lboxLog, wxLog::GetActiveTarget());
  wxLog::SetActiveTarget(m_logTarget);
  logPanel->Add(m_lboxLog, 1, wxEXPAND);

  wxStaticBoxSizer* sizerSearchMemo = GroupBox(p, "&検索パネル");
  sizerSearchMemo->Add(Button(p, kIdSearchRight, "|>>>>>", 120, 20), 0, wxEXPAND);
  m_searchtext = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(120, 20));
  KeepNaturalHeight(m_searchtext);
  sizerSearchMemo->Add(m_searchtext, 1, wxEXPAND);
  sizerSearchMemo->Add(Button(p, kIdSearchLeft, "<<<<<|", 120, 20), 0, wxEXPAND);
  m_playMute = CheckBox(p, "消音", false);
  sizerSearchMemo->Add(m_playMute, 0, wxLEFT | wxRIGHT, 5);
  m_priorlimit = Choice(p, wxID_ANY, {"優先度 高 以上", "優先度 中 以上", "全て"}, wxSize(120, 20));
  sizerSearchMemo->Add(m_priorlimit, 0, wxEXPAND);

  wxStaticBoxSizer* memoPanel = GroupBox(p, "&メモパネル");
  memoPanel->Add(Button(p, kIdMemoTour, "&メモ順次表示", 120, 20), 0, wxEXPAND);
  m_containSsft = CheckBox(p, "&時間-周波数表示を含む", false);
  memoPanel->Add(m_containSsft, 0, wxLEFT | wxRIGHT, 5);
  memoPanel->Add(Button(p, kIdLockMemo, "&停止", 120, 19), 0, wxEXPAND);
  memoPanel->Add(Button(p, kIdMemoTourCont, "&メモ順次表示(続き)", 120, 20), 0, wxEXPAND);
  m_memoTourMode = Choice(p, wxID_ANY, {"再生", "録音"}, wxSize(120, 20));
  memoPanel->Add(m_memoTourMode, 0, wxEXPAND);

  auto* sizerPlayLog = new wxBoxSizer(wxHORIZONTAL);
  sizerPlayLog->Add(playPanel, 0, 0);
  sizerPlayLog->Add(logPanel, 0, wxEXPAND);
  sizerPlayLog->Add(sizerSearchMemo, 0, 0);
  sizerPlayLog->Add(memoPanel, 0, 0);

  // The canvases of the sound and of the recording, the dictation field and
  // the recording buttons.
  m_canvasPanelUp = new myCanvasPanel(p, this);
  m_canvasPanelUp->SetMinSize(wxSize(700, 60));
  m_canvasPanel = new myCanvasPanel(p, this);
  m_rec_canvasPanelUp = new myCanvasPanel(p, this);
  m_rec_canvasPanelUp->SetMinSize(wxSize(700, 60));
  m_rec_canvasPanel = new myCanvasPanel(p, this);
  m_decttext = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_CENTRE);
  m_decttext->SetMinSize(wxSize(700, 36));
  m_recordedChoice = new wxChoice(p, kIdRecordedChoice, wxDefaultPosition, wxSize(350, 18));
  KeepNaturalHeight(m_recordedChoice);
  auto* sizerTitle = new wxBoxSizer(wxHORIZONTAL);
  sizerTitle->Add(m_recordedChoice, 1, wxEXPAND);
  sizerTitle->Add(Button(p, kIdRecDel, "&録音データを消去", 130, 20), 0, wxEXPAND);
  sizerTitle->Add(Button(p, kIdRec, "&録音", 130, 20), 0, wxEXPAND);
  sizerTitle->Add(Button(p, kIdDictationCheck, "&書き取り 確認", 130, 20), 0, wxEXPAND);
  sizerTitle->Add(Button(p, kIdCheckOk, "&合格", 130, 20), 0, wxEXPAND);

  m_sizerFrame->Add(sizerParaBtn, 0, wxEXPAND);
  m_sizerFrame->Add(sizerCtrlBtns, 0, wxEXPAND);
  m_sizerFrame->Add(m_slider, 0, wxEXPAND | wxALL, 5);
  m_sizerFrame->Add(m_canvasPanelUp, 0, wxEXPAND);
  m_sizerFrame->Add(m_canvasPanel, 1, wxEXPAND);
  m_sizerFrame->Add(m_decttext, 0, wxEXPAND);
  m_sizerFrame->Add(sizerTitle, 0, wxEXPAND);
  m_sizerFrame->Add(m_rec_canvasPanelUp, 0, wxEXPAND);
  m_sizerFrame->Add(m_rec_canvasPanel, 1, wxEXPAND);
  m_sizerFrame->Add(sizerPlayLog, 0, wxEXPAND);
}

void MyFrame::BuildMenuBar() {
  auto* fileMenu = new wxMenu;
  fileMenu->Append(kIdOpenMenu, U("&読込\tAlt-R"), "Read data");
  fileMenu->Append(kIdSaveMemoMenu, U("&メモ保存\tAlt-S"), "Save memo");
  fileMenu->Append(kIdQuit, U("&終了\tAlt-X"), "Quit this program");
  auto* memoMenu = new wxMenu;
  memoMenu->Append(kIdRestoreDictation, U("&書き取りを戻す\tF4"), "Latest Entered");
  memoMenu->Append(kIdDictationCheckMenu, U("&書き取り 確認\tF5"), "Dectiation Check");
  memoMenu->Append(kIdShowScript, U("&スクリプトを一時的に表示\tF6"), "Show Script");
  memoMenu->Append(kIdHideScript, U("&スクリプトを一時的に非表示\tF7"), "Hide Script");
  memoMenu->Append(kIdPlay, U("&再生\tF8"), "Play sound");
  memoMenu->Append(kIdStop, U("&停止\tF9"), "Stop sound");
  memoMenu->Append(kIdPrevMemo, U("&前のメモへ\tF10"), "Prev Memo");
  memoMenu->Append(kIdNextMemo, U("&次のメモへ\tF11"), "Next Memo");
  memoMenu->Append(kIdCheckOkMenu, U("&合格\tF12"), "Check Ok");
#ifdef KIVREL_HAVE_ALIGN
  memoMenu->Append(kIdMemosFromScript, U("スクリプトからメモを作成"), "Memos from the script");
#endif
  auto* editMenu = new wxMenu;
  editMenu->Append(kIdUndo, U("元に戻す(&U)\tCtrl+Z"), U("メモの最後の変更を元に戻します"));
  editMenu->Append(kIdRedo, U("やり直し(&R)\tCtrl+Y"), U("元に戻したメモの変更をやり直します"));
  auto* helpMenu = new wxMenu;
  helpMenu->Append(kIdAbout, "&about...", "Show about dialog");
  auto* menuBar = new wxMenuBar;
  menuBar->Append(fileMenu, U("&ファイル"));
  menuBar->Append(memoMenu, U("&メモ"));
  menuBar->Append(editMenu, U("編集(&E)"));
  menuBar->Append(helpMenu, U("&ヘルプ"));
  SetMenuBar(menuBar);
}

// Handlers of commands that belong to later work (saving memos, playback,
// recording, dictation, search, the memo tour) are bound when they land.
void MyFrame::BindCommandTable() {
  Bind(wxEVT_MENU, &MyFrame::OnQuit, this, kIdQuit);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { UndoMemoEdit(); }, kIdUndo);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { RedoMemoEdit(); }, kIdRedo);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { MemosFromScript(); }, kIdMemosFromScript);
  Bind(wxEVT_MENU, &MyFrame::OnAbout, this, kIdAbout);
  Bind(wxEVT_MENU, &MyFrame::OnMemoNavigation, this, kIdPrevMemo, kIdHideScript);
  Bind(wxEVT_MENU, &MyFrame::OnOpenFile, this, kIdOpenMenu);
  Bind(wxEVT_BUTTON, &MyFrame::OnOpenFile, this, kIdRead);
  Bind(wxEVT_BUTTON, &MyFrame::OnRedraw, this, kIdRestore);
  Bind(wxEVT_MENU, &MyFrame::OnSaveMemo, this, kIdSaveMemoMenu);
  Bind(wxEVT_BUTTON, &MyFrame::OnSaveMemo, this, kIdSave);
  Bind(wxEVT_BUTTON, &MyFrame::OnStep, this, kIdStepLLLeft, kIdStepRRRight);
  Bind(wxEVT_BUTTON, &MyFrame::OnJump, this, kIdJumpToStart, kIdJumpRight);
  for (const wxEventTypeTag<wxScrollEvent>& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                           wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                           wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
    Bind(type, &MyFrame::OnSliderScroll, this, kIdSlider);
  Bind(wxEVT_MENU, &MyFrame::OnCalculationEvent, this, kIdCalculation);
  BindSoundCommands();
  BindPracticeCommands();
  Bind(wxEVT_SIZE, &MyFrame::OnSize, this);
  Bind(wxEVT_CLOSE_WINDOW, &MyFrame::OnCloseWindow, this);
}

}  // namespace kivrel
