// The window's panels, controls, menus and command table.
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/frame_ids.h"
#include "app/lbox_logger.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "canvas/my_canvas_panel.h"

namespace kivrel {

namespace {

// The controls of a group are created as children of the panel, not of the box, and only placed by
// the returned sizer. The static box is therefore a sibling that frames them, and the sizer owns
// it.
wxStaticBoxSizer* GroupBox(wxWindow* parent, const char* label) {
  auto* box = new wxStaticBox(parent, wxID_ANY, U(label), wxDefaultPosition, wxDefaultSize, 0, "groupBox");
  return new wxStaticBoxSizer(box, wxVERTICAL);
}

// A button at least `minWidth` wide and never narrower than its text.
wxButton* Button(wxWindow* parent, int id, const char* label, int minWidth, int minHeight) {
  // wxBU_EXACTFIT drops the platform's usual button width, so that the minimum size set below
  // decides how wide the button gets.
  auto* button = new wxButton(parent, id, U(label), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  // The text is measured without its "&" mnemonic marks, which take no room on screen; the 24
  // pixels leave space for the button's borders. A label 20 pixels wide asks for 44, which beats a
  // minWidth of 40.
  const int textWidth = button->GetTextExtent(wxStripMenuCodes(U(label))).x + 24;
  // A minWidth of -1 loses to the text width, and a minHeight of -1 leaves the height to the
  // control's own best size.
  button->SetMinSize(wxSize(std::max(minWidth, textWidth), minHeight));
  return button;
}

// The box gets a generated id, so the rest of the class reaches it through the member that keeps
// the returned pointer. SetValue sends no checkbox event, so the starting state triggers no
// handler.
wxCheckBox* CheckBox(wxWindow* parent, const char* label, bool on) {
  auto* box = new wxCheckBox(parent, wxID_ANY, U(label));
  box->SetValue(on);
  return box;
}

// The sizes were chosen for controls that are 20 pixels tall; GTK's are
// taller, and squeezing them to 20 cuts their text in half.
void KeepNaturalHeight(wxWindow* control) {
  // Only the height is raised. The width passes through unchanged, including -1 for "no minimum";
  // a height of -1 or 20 with a best height of 34 becomes 34.
  const wxSize min = control->GetMinSize();
  control->SetMinSize(wxSize(min.x, std::max(min.y, control->GetBestSize().y)));
}

// Builds a drop-down whose entries are known by their position in `items`, so reordering a list
// changes what each selection index means.
wxChoice* Choice(wxWindow* parent, int id, std::initializer_list<const char*> items, wxSize size) {
  wxArrayString strings;
  for (const char* item : items) strings.Add(U(item));
  auto* choice = new wxChoice(parent, id, wxDefaultPosition, size, strings);
  // A new wxChoice has nothing selected and would report wxNOT_FOUND. Choosing entry 0 makes the
  // first item the default; an empty list has no entry to choose.
  if (!strings.empty()) choice->SetSelection(0);
  KeepNaturalHeight(choice);
  return choice;
}

// wxTE_READONLY blocks typing only; the program can still set the text.
wxTextCtrl* ReadOnlyText(wxWindow* parent, wxSize size) {
  return new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, size, wxTE_READONLY);
}

}  // namespace

// The play, search and memo panels: two rows each, side by side. The play
// panel's row of buttons is given back for the feedback controls.
wxSizer* MyFrame::BuildPracticePanels(wxWindow* p, wxSizer** playButtons) {
  wxStaticBoxSizer* playPanel = GroupBox(p, "&再生パネル");
  m_nonDispScript = CheckBox(p, "&スクリプト非表示", true);
  m_playNoSpect = CheckBox(p, "&周波数非表示", false);
  m_playNormalVol = CheckBox(p, "&音量調整", true);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  *playButtons = buttons;
  buttons->Add(Button(p, kIdContinuousPlay, "&連続再生", 100, -1), 1, wxEXPAND);
  buttons->Add(Button(p, kIdContinuousStop, "&連続再生停止", 100, -1), 1, wxEXPAND);
  auto* playChecks = new wxBoxSizer(wxHORIZONTAL);
  playChecks->Add(m_nonDispScript, 0, wxRIGHT, 6);
  playChecks->Add(m_playNoSpect, 0, wxRIGHT, 6);
  playChecks->Add(m_playNormalVol, 0, 0);
  // From here the play panel owns the button row, and the caller's pointer is only borrowed. More
  // controls can still be added through it, as AddFeedbackControls does with the speed choice and
  // the repeat box.
  playPanel->Add(buttons, 0, wxEXPAND);
  playPanel->Add(playChecks, 0, wxTOP, 2);

  wxStaticBoxSizer* sizerSearchMemo = GroupBox(p, "&検索パネル");
  auto* searchRow = new wxBoxSizer(wxHORIZONTAL);
  searchRow->Add(Button(p, kIdSearchLeft, "<<<<<|", 70, -1), 0, 0);
  m_searchtext = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(120, -1));
  searchRow->Add(m_searchtext, 1, wxEXPAND);
  searchRow->Add(Button(p, kIdSearchRight, "|>>>>>", 70, -1), 0, 0);
  m_playMute = CheckBox(p, "消音", false);
  // Each later entry lets more memos through. The window starts with the narrowest limit, because
  // Choice selects entry 0.
  m_priorlimit = Choice(p, wxID_ANY, {"優先度 高 以上", "優先度 中 以上", "全て"}, wxDefaultSize);
  auto* filterRow = new wxBoxSizer(wxHORIZONTAL);
  filterRow->Add(m_playMute, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  filterRow->Add(m_priorlimit, 1, wxEXPAND);
  sizerSearchMemo->Add(searchRow, 0, wxEXPAND);
  sizerSearchMemo->Add(filterRow, 0, wxEXPAND | wxTOP, 2);

  wxStaticBoxSizer* memoPanel = GroupBox(p, "&メモパネル");
  auto* tourButtons = new wxBoxSizer(wxHORIZONTAL);
  tourButtons->Add(Button(p, kIdMemoTour, "&メモ順次表示", 100, -1), 1, wxEXPAND);
  tourButtons->Add(Button(p, kIdLockMemo, "&停止", 60, -1), 0, wxEXPAND);
  tourButtons->Add(Button(p, kIdMemoTourCont, "&メモ順次表示(続き)", 120, -1), 1, wxEXPAND);
  m_containSsft = CheckBox(p, "&時間-周波数表示を含む", false);
  // Entry 0 plays and entry 1 records, so a tour only plays until the learner chooses otherwise.
  m_memoTourMode = Choice(p, wxID_ANY, {"再生", "録音"}, wxDefaultSize);
  auto* tourOptions = new wxBoxSizer(wxHORIZONTAL);
  tourOptions->Add(m_containSsft, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  tourOptions->Add(m_memoTourMode, 1, wxEXPAND);
  memoPanel->Add(tourButtons, 0, wxEXPAND);
  memoPanel->Add(tourOptions, 0, wxEXPAND | wxTOP, 2);

  auto* sizerPlayLog = new wxBoxSizer(wxHORIZONTAL);
  sizerPlayLog->Add(playPanel, 0, wxEXPAND);
  // The search panel alone has a proportion, so it takes the width that the play and memo panels
  // leave.
  sizerPlayLog->Add(sizerSearchMemo, 1, wxEXPAND);
  sizerPlayLog->Add(memoPanel, 0, wxEXPAND);

  return sizerPlayLog;
}

// Creates the controls as children of m_panel and nests their sizers into m_sizerFrame, which this
// method fills but does not attach to the panel. Tab moves through controls in the order they are
// created, not the order they are placed, so moving a block of this code also changes keyboard
// navigation.
void MyFrame::BuildControls() {
  m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
  wxWindow* p = m_panel;
  m_sizerFrame = new wxBoxSizer(wxVERTICAL);

  // Row 1: the main and parameter panels, one above the other, beside the
  // whole-episode strip and the block strip.
  wxStaticBoxSizer* mainPanel = GroupBox(p, "&メインパネル");
  auto* mainRow = new wxBoxSizer(wxHORIZONTAL);
  mainRow->Add(Button(p, kIdRead, "&読込", 90, -1), 1, wxEXPAND);
  mainRow->Add(Button(p, kIdSave, "&メモ保存", 90, -1), 1, wxEXPAND);
  mainRow->Add(Button(p, kIdRestore, "&再描画", 90, -1), 1, wxEXPAND);
  mainPanel->Add(mainRow, 0, wxEXPAND);
  wxStaticBoxSizer* parameterPanel = GroupBox(p, "&パラメータパネル");
  auto* parameterRow = new wxBoxSizer(wxHORIZONTAL);
  m_methodChoice = Choice(p, wxID_ANY, {"オーバーラッピング", "リピーティング", "シャドーイング"}, wxDefaultSize);
  m_senseChoice = Choice(p, kIdSenseChoice, {"通常", "精細"}, wxDefaultSize);
  parameterRow->Add(m_methodChoice, 0, 0);
  parameterRow->Add(m_senseChoice, 0, wxLEFT, 4);
  // With no minimum width given, the label alone sets how narrow this button may get.
  parameterRow->Add(Button(p, kIdFitLevels, "レベル範囲を合わせる", -1, -1), 1, wxEXPAND | wxLEFT, 4);
  parameterPanel->Add(parameterRow, 0, wxEXPAND);
  auto* sizerPanels = new wxBoxSizer(wxVERTICAL);
  sizerPanels->Add(mainPanel, 0, wxEXPAND);
  sizerPanels->Add(parameterPanel, 0, wxEXPAND);
  m_canvasPanelSub = new myCanvasPanel(p, this);
  m_canvasPanelSub2 = new myCanvasPanel(p, this);
  // A canvas has no text or items to derive a size from, so its minimum is stated here. The two
  // strips share their height equally, and the row is at least 88 pixels tall even if the panels
  // on the left need less.
  m_canvasPanelSub->SetMinSize(wxSize(300, 44));
  m_canvasPanelSub2->SetMinSize(wxSize(300, 44));
  auto* sizerCanvasSub = new wxBoxSizer(wxVERTICAL);
  sizerCanvasSub->Add(m_canvasPanelSub, 1, wxEXPAND);
  sizerCanvasSub->Add(m_canvasPanelSub2, 1, wxEXPAND);
  auto* sizerParaBtn = new wxBoxSizer(wxHORIZONTAL);
  // Without wxEXPAND the two group panels keep their natural size, while the strips beside them
  // stretch with the window.
  sizerParaBtn->Add(sizerPanels, 0, 0);
  sizerParaBtn->Add(sizerCanvasSub, 1, wxEXPAND | wxLEFT, 4);

  // Row 2: file name, span steps, position, block jumps.
  auto* sizerCtrlBtns = new wxBoxSizer(wxHORIZONTAL);
  m_filenametext = ReadOnlyText(p, wxSize(180, -1));
  sizerCtrlBtns->Add(m_filenametext, 0, wxEXPAND);
  sizerCtrlBtns->Add(Button(p, kIdStepLLLeft, "<<<", 40, -1), 0, 0);
  sizerCtrlBtns->Add(Button(p, kIdStepLLeft, "<<", 40, -1), 0, 0);
  sizerCtrlBtns->Add(Button(p, kIdStepLeft, "<", 40, -1), 0, 0);
  m_postext = ReadOnlyText(p, wxSize(150, -1));
  // The position field gets two shares of the free width and the jump field one: of 600 pixels
  // left by the buttons, 400 and 200.
  sizerCtrlBtns->Add(m_postext, 2, wxEXPAND);
  sizerCtrlBtns->Add(Button(p, kIdStepRight, ">", 40, -1), 0, 0);
  sizerCtrlBtns->Add(Button(p, kIdStepRRight, ">>", 40, -1), 0, 0);
  sizerCtrlBtns->Add(Button(p, kIdStepRRRight, ">>>", 40, -1), 0, 0);
  sizerCtrlBtns->Add(Button(p, kIdJumpToStart, "|<", 40, -1), 0, wxLEFT, 4);
  sizerCtrlBtns->Add(Button(p, kIdJumpLeft, "<<<<", 56, -1), 0, 0);
  // Without wxTE_PROCESS_ENTER the field would send no text-enter event, and Enter could not start
  // a jump.
  m_jumptext = new wxTextCtrl(p, kIdJumpText, "", wxDefaultPosition, wxSize(100, -1), wxTE_PROCESS_ENTER);
  sizerCtrlBtns->Add(m_jumptext, 1, wxEXPAND);
  // A starting distance in the sample-count form that the field's tooltip lists; at 44100 samples
  // a second it is ten seconds.
  m_jumptext->SetValue("441000");
  sizerCtrlBtns->Add(Button(p, kIdJumpRight, ">>>>", 56, -1), 0, 0);

  // Row 3: the span position within the execution block.
  m_slider = new wxSlider(p, kIdSlider, 0, 0, 1000, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);

  wxSizer* playButtons = nullptr;
  // The practice panels are created here but placed last, at the bottom of the window, so Tab
  // reaches them before the dictation field. The call has to come before AddFeedbackControls,
  // which needs the row it hands back in playButtons.
  wxSizer* sizerPlayLog = BuildPracticePanels(p, &playButtons);

  // The canvases of the sound and of the recording, the dictation field and
  // the recording buttons.
  m_canvasPanelUp = new myCanvasPanel(p, this);
  m_canvasPanelUp->SetMinSize(wxSize(600, 40));
  m_canvasPanel = new myCanvasPanel(p, this);
  m_canvasPanel->SetMinSize(wxSize(600, 100));
  m_rec_canvasPanelUp = new myCanvasPanel(p, this);
  m_rec_canvasPanelUp->SetMinSize(wxSize(500, 36));
  m_rec_canvasPanel = new myCanvasPanel(p, this);
  m_rec_canvasPanel->SetMinSize(wxSize(500, 60));
  m_decttext = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_CENTRE);
  // The row of this field has no proportion, so its minimum is also its height. Without the 28
  // pixels it would take the natural height of a multi-line control.
  m_decttext->SetMinSize(wxSize(600, 28));
  // The list starts empty, with no take selected, so a reader of its selection must expect
  // wxNOT_FOUND. The width of 300 becomes the minimum that KeepNaturalHeight leaves in place.
  m_recordedChoice = new wxChoice(p, kIdRecordedChoice, wxDefaultPosition, wxSize(300, -1));
  KeepNaturalHeight(m_recordedChoice);
  auto* sizerTitle = new wxBoxSizer(wxHORIZONTAL);
  sizerTitle->Add(m_recordedChoice, 1, wxEXPAND);
  sizerTitle->Add(Button(p, kIdRecDel, "&録音データを消去", 130, -1), 0, wxEXPAND);
  sizerTitle->Add(Button(p, kIdRec, "&録音", 110, -1), 0, wxEXPAND);
  sizerTitle->Add(Button(p, kIdDictationCheck, "&書き取り 確認", 120, -1), 0, wxEXPAND);
  sizerTitle->Add(Button(p, kIdCheckOk, "&合格", 100, -1), 0, wxEXPAND);
  // The model's speed and "くり返し" beside the play buttons, the take's scores in its row.
  AddFeedbackControls(p, playButtons, sizerTitle);

  // The log sits beside the recording's canvases and takes a third of the
  // width, so that it widens with the window and shows six lines or more.
  wxStaticBoxSizer* logPanel = GroupBox(p, "&ログパネル");
  m_lboxLog = new wxListBox(p, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE | wxLB_HSCROLL);
  // Six lines at least (a line of the list is the text and 8 pixels).
  m_lboxLog->SetMinSize(wxSize(300, 6 * (m_lboxLog->GetCharHeight() + 8) + 6));
  // The logger gets the list and the target that was active until now. That target has to be read
  // before the next line replaces it.
  m_logTarget = new LboxLogger(m_lboxLog, wxLog::GetActiveTarget());
  // From here on wxLog messages reach m_logTarget; anything logged earlier went to the former
  // target. wxLog does not delete the target it replaces, and the new one must stay alive, with
  // its list box, as long as it is active.
  wxLog::SetActiveTarget(m_logTarget);
  logPanel->Add(m_lboxLog, 1, wxEXPAND);
  auto* sizerRecCanvases = new wxBoxSizer(wxVERTICAL);
  // A box sizer keeps proportions even at its minimum. The upper canvas needs 36 pixels for one
  // share and the lower 60 for two, so the larger need per share, 36, counts three times: 108
  // pixels in all, not 96.
  sizerRecCanvases->Add(m_rec_canvasPanelUp, 1, wxEXPAND);
  sizerRecCanvases->Add(m_rec_canvasPanel, 2, wxEXPAND);
  auto* sizerRecLog = new wxBoxSizer(wxHORIZONTAL);
  // The same rule sets the width of this row: the log list needs 300 pixels for one share of
  // three, so the row asks for at least 900, though the canvases would be content with 500.
  sizerRecLog->Add(sizerRecCanvases, 2, wxEXPAND);
  sizerRecLog->Add(logPanel, 1, wxEXPAND | wxLEFT, 4);

  // The order of these calls is the order of the rows from top to bottom. Rows with proportion 0
  // keep their minimum height when the window grows.
  m_sizerFrame->Add(sizerParaBtn, 0, wxEXPAND);
  m_sizerFrame->Add(sizerCtrlBtns, 0, wxEXPAND | wxTOP, 2);
  m_sizerFrame->Add(m_slider, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  // The image and the take's pictures with the log share what the window
  // has beyond its rows of controls. (A box sizer's minimum grows with
  // uneven proportions, so the two are kept equal.)
  m_sizerFrame->Add(m_canvasPanelUp, 0, wxEXPAND);
  m_sizerFrame->Add(m_canvasPanel, 1, wxEXPAND);
  m_sizerFrame->Add(m_decttext, 0, wxEXPAND);
  m_sizerFrame->Add(sizerTitle, 0, wxEXPAND);
  m_sizerFrame->Add(sizerRecLog, 1, wxEXPAND);
  m_sizerFrame->Add(sizerPlayLog, 0, wxEXPAND);
  // These two calls come last because they work on finished controls: AddToolTips searches the
  // panel for buttons by id and uses the members without checking them, and NameControls reads the
  // pointers as they are at that moment.
  AddToolTips();
  NameControls();
}

// Every control the learner uses carries a name, so that tests and
// accessibility tools find it as the learner does, by what it is.
void MyFrame::NameControls() {
  // The table is built on each call because it holds the member pointers of that moment; a static
  // table would freeze the first ones. The names are separate from the visible labels, so a label
  // can be reworded without changing how a control is found.
  const std::pair<wxWindow*, const char*> named[] = {
      {m_decttext, "dictation"},        {m_postext, "position"},         {m_filenametext, "fileName"},
      {m_jumptext, "jump"},             {m_searchtext, "search"},        {m_slider, "spanSlider"},
      {m_methodChoice, "method"},       {m_senseChoice, "senseMode"},    {m_recordedChoice, "takes"},
      {m_playSpeedChoice, "playSpeed"}, {m_takeScores, "takeScores"},    {m_playRepeat, "repeat"},
      {m_scorePlot, "scorePlot"},       {m_lboxLog, "log"},              {m_nonDispScript, "hideScript"},
      {m_playMute, "mute"},             {m_playNoSpect, "noSpectrum"},   {m_playNormalVol, "normalVolume"},
      {m_containSsft, "tourWithImage"}, {m_priorlimit, "priorityLimit"}, {m_memoTourMode, "tourMode"},
      {m_canvasPanel, "image"},         {m_canvasPanelUp, "stretch"},    {m_rec_canvasPanel, "takeImage"},
      {m_rec_canvasPanelUp, "takeStretch"}, {m_canvasPanelSub, "episodeStrip"}, {m_canvasPanelSub2, "blockStrip"},
  };
  // A control that was not created is passed over, so the table may list optional ones.
  for (const auto& [control, name] : named)
    if (control) control->SetName(name);
}

// Every button and choice says what it does when the pointer rests on it.
void MyFrame::AddToolTips() {
  // Buttons are listed by id because BuildControls hands them straight to their sizers and keeps
  // no pointer. Controls with a generated id cannot be in the table and are handled one by one
  // after the loop; those made by AddFeedbackControls get their tips there.
  struct Tip {
    int id;
    const char* text;
  };
  // Static, unlike the table of names, since it holds nothing but constant ids and literals.
  static const Tip kTips[] = {
      {kIdRead, "エピソードの音声 (WAV/MP3) やメモファイル・トランスクリプトを開きます (Alt+R)"},
      {kIdSave, "メモをメモファイル (.wmo) に保存します (Alt+S)"},
      {kIdRestore, "すべての図を今のウィンドウの大きさで描き直します"},
      {kIdFitLevels, "表示中の時間-周波数画像に合わせて表示レベル (dB) の範囲を決めます"},
      {kIdStepLLLeft, "区間を大きく前へ戻します"},
      {kIdStepLLeft, "区間を前へ戻します (←)"},
      {kIdStepLeft, "区間を少し前へ戻します"},
      {kIdStepRight, "区間を少し先へ進めます"},
      {kIdStepRRight, "区間を先へ進めます (→)"},
      {kIdStepRRRight, "区間を大きく先へ進めます"},
      {kIdJumpToStart, "エピソードの先頭へ戻ります (Home)"},
      {kIdJumpLeft, "右の欄の時間 (またはサンプル数) だけブロックを前へ移します"},
      {kIdJumpRight, "右の欄の時間 (またはサンプル数) だけブロックを先へ移します"},
      {kIdContinuousPlay, "ブロックから先を続けて再生します"},
      {kIdContinuousStop, "連続再生を止めます"},
      {kIdSearchLeft, "検索語を含むメモを前へ探します"},
      {kIdSearchRight, "検索語を含むメモを先へ探します"},
      {kIdMemoTour, "メモを順に表示して再生 (または録音) します"},
      {kIdLockMemo, "メモの順次表示を止めます"},
      {kIdMemoTourCont, "止めたところからメモの順次表示を続けます"},
      {kIdRecDel, "選んだ録音データをメモから外し、ファイルをごみ箱へ移します"},
      {kIdRec, "練習方法にしたがって自分の声を録音します"},
      {kIdDictationCheck, "書き取った文をスクリプトと比べます (F5)"},
      {kIdCheckOk, "このメモを合格にして優先度を下げます (F12)"},
  };
  // The search starts at m_panel and goes through its descendants. An id without a control is
  // skipped silently, so a mistyped or outdated row shows only as a missing tip.
  for (const Tip& tip : kTips)
    if (wxWindow* control = wxWindow::FindWindowById(tip.id, m_panel)) control->SetToolTip(U(tip.text));
  // From here the members are used without a null check, so each of them must have been created by
  // now.
  m_methodChoice->SetToolTip(U("練習方法: オーバーラッピング (見本と同時に話す)・リピーティング (見本の後に話す)・"
                               "シャドーイング (見本を追いかけて話す)"));
  m_senseChoice->SetToolTip(U("時間-周波数表示の精度: 通常か、時間がかかるが細かい精細か"));
  m_priorlimit->SetToolTip(U("順次表示と検索で扱うメモの優先度"));
  m_memoTourMode->SetToolTip(U("順次表示で各メモを再生するか、録音もするか"));
  m_recordedChoice->SetToolTip(U("このメモの録音データ (テイク)"));
  m_jumptext->SetToolTip(U("移動する時間: 秒 (90)、分:秒 (1:30)、時:分:秒 (1:02:03) またはサンプル数 (441000)。"
                           "Enter でその時刻へ移動します"));
  m_searchtext->SetToolTip(U("メモを探す語"));
  m_postext->SetToolTip(U("区間の位置"));
  m_filenametext->SetToolTip(U("開いているファイル"));
  m_slider->SetToolTip(U("ブロック内の区間の位置"));
  m_nonDispScript->SetToolTip(U("メモを表示するときスクリプトを隠します (書き取り練習用)"));
  m_playNoSpect->SetToolTip(U("再生中に周波数の表示を更新しません"));
  m_playNormalVol->SetToolTip(U("再生する音量をそろえます"));
  m_playMute->SetToolTip(U("順次表示のとき見本を再生しません"));
  m_containSsft->SetToolTip(U("順次表示のとき時間-周波数表示も計算します"));
  m_decttext->SetToolTip(U("聞き取った英文を書き取る欄"));
}

// Text after a tab in a label is the item's shortcut, which wxWidgets registers itself, and the
// last argument is the help text for the status bar. Changing a label's tab part therefore changes
// the key that works, not just the one displayed.
void MyFrame::BuildMenuBar() {
  auto* fileMenu = new wxMenu;
  fileMenu->Append(kIdOpenMenu, U("読込(&R)...\tAlt-R"), U("エピソードの音声やメモファイルを開きます"));
  // Empty at first; the member is kept so that entries can be added later. The file menu owns it
  // once it is appended.
  m_recentMenu = new wxMenu;
  fileMenu->AppendSubMenu(m_recentMenu, U("最近使ったファイル(&F)"), U("最近開いたファイルをもう一度開きます"));
  fileMenu->Append(kIdSaveMemoMenu, U("メモ保存(&S)\tAlt-S"), U("メモをメモファイルに保存します"));
  fileMenu->AppendSeparator();
  fileMenu->Append(kIdQuit, U("終了(&X)\tAlt-X"), U("Kivrel を終了します"));
  auto* memoMenu = new wxMenu;
  memoMenu->Append(kIdRestoreDictation, U("書き取りを戻す(&B)\tF4"), U("最後に入力した書き取りを戻します"));
  // This entry and the pass entry have ids of their own, apart from the buttons kIdDictationCheck
  // and kIdCheckOk. A change to either command has to cover both ids.
  memoMenu->Append(kIdDictationCheckMenu, U("書き取り 確認(&C)\tF5"), U("書き取った文をスクリプトと比べます"));
  memoMenu->Append(kIdShowScript, U("スクリプトを一時的に表示(&D)\tF6"), U("メモのスクリプトを一時的に表示します"));
  memoMenu->Append(kIdHideScript, U("スクリプトを一時的に非表示(&H)\tF7"), U("メモのスクリプトを一時的に隠します"));
  memoMenu->Append(kIdPlay, U("再生(&P)\tF8"), U("選んだ範囲を再生します (Space でも再生・停止)"));
  memoMenu->Append(kIdStop, U("停止(&T)\tF9"), U("再生を止めます"));
  // The two items are kept only to receive a second shortcut below.
  wxMenuItem* previous = memoMenu->Append(kIdPrevMemo, U("前のメモへ(&V)\tF10"), U("前のメモを表示します"));
  wxMenuItem* next = memoMenu->Append(kIdNextMemo, U("次のメモへ(&N)\tF11"), U("次のメモを表示します"));
  // For desktops whose window manager keeps F11 (full screen) to itself.
  previous->AddExtraAccel(wxAcceleratorEntry(wxACCEL_CTRL, WXK_PAGEUP, kIdPrevMemo));
  // An extra accelerator sends the same command as the item but is not shown in its label, so the
  // menu still displays only F11.
  next->AddExtraAccel(wxAcceleratorEntry(wxACCEL_CTRL, WXK_PAGEDOWN, kIdNextMemo));
  memoMenu->Append(kIdCheckOkMenu, U("合格(&O)\tF12"), U("表示中のメモを合格にします"));
  memoMenu->AppendSeparator();
  memoMenu->Append(kIdMemosFromScript, U("スクリプトからメモを作成(&A)..."),
                   U("スクリプトを音声に合わせ、スクリプトの各行をメモにします"));
  auto* editMenu = new wxMenu;
  editMenu->Append(kIdUndo, U("元に戻す(&U)\tCtrl+Z"), U("メモの最後の変更を元に戻します"));
  editMenu->Append(kIdRedo, U("やり直し(&R)\tCtrl+Y"), U("元に戻したメモの変更をやり直します"));
  auto* podcastMenu = new wxMenu;
  podcastMenu->Append(kIdPodcastAddShow, U("番組を追加(&A)..."), U("ポッドキャストのフィードのアドレスを入力して番組を登録します"));
  podcastMenu->Append(kIdPodcastShows, U("番組とエピソード(&L)..."),
                      U("登録した番組とエピソードの一覧: 練習の準備をして開きます"));
  podcastMenu->Append(kIdPodcastRefresh, U("すべての番組を更新(&U)"), U("登録したすべての番組のフィードを取り直します"));
  podcastMenu->AppendSeparator();
  podcastMenu->Append(kIdPodcastImportOpml, U("OPML から読み込む(&I)..."), U("ほかのポッドキャストアプリの登録 (OPML) を読み込みます"));
  podcastMenu->Append(kIdPodcastExportOpml, U("OPML へ書き出す(&E)..."), U("登録した番組を OPML ファイルに書き出します"));
  auto* helpMenu = new wxMenu;
  helpMenu->Append(kIdAbout, U("Kivrel について(&A)..."), U("版とライセンスを表示します"));
  auto* menuBar = new wxMenuBar;
  menuBar->Append(fileMenu, U("ファイル(&F)"));
  menuBar->Append(memoMenu, U("メモ(&M)"));
  menuBar->Append(editMenu, U("編集(&E)"));
  menuBar->Append(podcastMenu, U("ポッドキャスト(&P)"));
  menuBar->Append(helpMenu, U("ヘルプ(&H)"));
  // The frame takes ownership of the menu bar, and through it of the menus and their items.
  SetMenuBar(menuBar);
  // The desktop's usual keys beside the menu's own: open, save, quit.
  wxAcceleratorEntry desktopKeys[] = {{wxACCEL_CTRL, 'O', kIdOpenMenu},
                                      {wxACCEL_CTRL, 'S', kIdSaveMemoMenu},
                                      {wxACCEL_CTRL, 'Q', kIdQuit}};
  // The 3 must match the number of entries above. The table copies them, so the local array may
  // go. Each key sends the id of an existing menu item and needs no handler of its own. A later
  // SetAcceleratorTable on this window would replace all three.
  SetAcceleratorTable(wxAcceleratorTable(3, desktopKeys));
}

// The commands go through the command table (frame_commands.cpp); what is
// bound here are the window's own events.
void MyFrame::BindCommandTable() {
  // wxWidgets tries handlers bound later before earlier ones. Where two of these calls bind the
  // same event and id, their order decides which one sees it first.
  BuildCommandTable();
  // One drag sends many THUMBTRACK events and then a release, and a CHANGED may follow, so
  // OnSliderScroll must cope with several calls for one movement. The inner lambda holds the event
  // by reference and is valid only while the outer handler runs.
  for (const wxEventTypeTag<wxScrollEvent>& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                           wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                           wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
    Bind(type, [this](wxScrollEvent& e) { Give(WindowCommand::kSlider, [&] { OnSliderScroll(e); }); }, kIdSlider);
  // No menu item has this id: the worker's notification merely travels as a menu event. Its
  // payload is kCalculationFinished (-1) once the worker is done.
  Bind(wxEVT_MENU, &MyFrame::OnCalculationEvent, this, kIdCalculation);
  BindSoundCommands();
  BindPracticeCommands();
  // This handler runs ahead of the frame's own, which fits a single child to the window; that one
  // still runs only if OnSize skips the event.
  Bind(wxEVT_SIZE, &MyFrame::OnSize, this);
  BindNavigation();
  // The default handling, which destroys the window, no longer runs by itself: OnCloseWindow has
  // to destroy the frame or skip the event for the window to go away.
  Bind(wxEVT_CLOSE_WINDOW, &MyFrame::OnCloseWindow, this);
}

}  // namespace kivrel
