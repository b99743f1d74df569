#include "app/my_frame.h"

#include <wx/aboutdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/filehistory.h>
#include <wx/fileconf.h>
#include <wx/textctrl.h>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/command_router.h"
#include "app/frame_ids.h"
#include "app/frame_practice.h"
#include "app/frame_sound.h"
#include "app/frame_sources.h"
#include "app/record_folder.h"
#include "app/lbox_logger.h"
#include "app/window_prompter.h"
#include "canvas/my_canvas_panel.h"
#include "app/kivrel_icon.xpm"
#include "platform/version.h"

namespace kivrel {

MyFrame::MyFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN,
              "frame") {
  SetIcon(wxICON(sample));
  m_prompter = std::make_unique<WxPrompter>(this);

  m_refreshTimerStreamPlay.SetOwner(this, kIdStreamPlayTimer);
  m_refreshTimerStreamRec.SetOwner(this, kIdRecordStreamTimer);
  m_waitRec.SetOwner(this, kIdWaitRecTimer);
  m_refreshTimer.SetOwner(this, kIdPlayCursorTimer);
  m_rec_refreshTimer.SetOwner(this, kIdRecordCursorTimer);
  m_mp3downloadTimer.SetOwner(this, kIdMp3DownloadTimer);
  m_mp3decodeTimer.SetOwner(this, kIdMp3DecodeTimer);

  BuildControls();
  // The keys (Space, the arrows, PageUp/PageDown) start out the window's,
  // not the dictation field's: the learner clicks into the field to type.
  m_canvasPanel->SetFocus();
  m_panel->SetSizer(m_sizerFrame);

  SoundFileContext sound;
  // Installed system-wide the program's folder is read-only: takes are then
  // recorded in the learner's cache folder.
  sound.programFolder = [] { return RecordFolderOfThisProgram(); };
  m_frameSound = std::make_unique<FrameSound>(*this, sound);
  m_frameSources = std::make_unique<FrameSources>(*this);

  BuildMenuBar();
  CreateStatusBar(2, wxSTB_DEFAULT_STYLE, wxID_ANY, "status_line");
  SetStatusText("Welcome to wideband phase restoration application!", 0);
  // Fitted once the menu and status bars take their share of the frame, so
  // that the panel itself gets all the room its sizer needs.
  m_sizerFrame->SetSizeHints(this);

  BindCommandTable();
  LoadSettings();
}

MyFrame::~MyFrame() {
  // Normally done on close; a window destroyed without closing (tests) gets here first.
  ShutDown();
}

void MyFrame::SetPrompter(std::unique_ptr<WindowPrompter> prompter) {
  m_prompter = std::move(prompter);
  // The canvases ask the add and delete questions of their popup commands.
  for (myCanvasPanel* canvas : {m_canvasPanelUp, m_canvasPanel, m_rec_canvasPanelUp, m_rec_canvasPanel,
                                m_canvasPanelSub, m_canvasPanelSub2})
    if (canvas) canvas->SetPrompter(m_prompter.get());
}

bool MyFrame::SoundReady() const { return m_soundReady && m_workPara->HasArrays(); }

void MyFrame::StartWithFile(const wxString& path) {
  m_canvasPanel->m_tfCanvas = true;
  m_rec_canvasPanel->m_tfCanvas = true;
  m_canvasPanelSub->m_tfCanvas = true;
  m_rec_canvasPanelUp->m_recCanvas = true;
  m_rec_canvasPanel->m_recCanvas = true;
  for (myCanvasPanel* canvas : {m_canvasPanelUp, m_canvasPanel, m_rec_canvasPanelUp, m_rec_canvasPanel,
                                m_canvasPanelSub, m_canvasPanelSub2}) {
    canvas->InitCanvas();
    canvas->SetPrompter(m_prompter.get());
  }
  ShowFirstScreen();
  if (path.empty()) return;
  wxLogMessage("command line param = %s", path);
  m_filePath = std::string(path.utf8_str());
  m_fileName = m_filePath;
  OpenCurrentFile();
}

void MyFrame::OnQuit(wxCommandEvent&) {
  if (!SettleUnsavedMemos()) return;
  Close(true);
}

void MyFrame::OnAbout(wxCommandEvent&) {
  wxAboutDialogInfo info;
  info.SetName("Kivrel");
  info.SetVersion(KIVREL_VERSION);
  info.SetDescription(wxString::FromUTF8("話し言葉の英語を学ぶための時間-周波数表示 (広帯域位相回復)"));
  info.SetCopyright("Copyright (C) 2026 Kivrel developers");
  info.SetLicence(
      "Kivrel is free software: you can redistribute it and/or modify it under the terms of the GNU General "
      "Public License as published by the Free Software Foundation, either version 2 of the License, or (at "
      "your option) any later version.\n\nKivrel is distributed in the hope that it will be useful, but WITHOUT "
      "ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. "
      "See the GNU General Public License for more details (/usr/share/common-licenses/GPL-2).");
  info.SetWebSite(KIVREL_HOMEPAGE);
  info.SetIcon(GetIcon());
  wxAboutBox(info, this);
}

unsigned MyFrame::BusyFlags() {
  unsigned busy = kBusyNone;
  if (IsCalculationRunning()) busy |= kBusyCalculating;
  if (m_memoTourRunning) busy |= kBusyTouring;
  if (m_recording) busy |= kBusyRecording;
  if (m_mp3downloadTimer.IsRunning() || m_mp3decodeTimer.IsRunning() ||
      (m_frameSources && m_frameSources->FetchingScript()))
    busy |= kBusyDownloading;
  return busy;
}

bool MyFrame::Allowed(WindowCommand command) { return CommandAllowed(command, BusyFlags()); }

unsigned MyFrame::Busy() const { return const_cast<MyFrame*>(this)->BusyFlags(); }

myCanvasPanel& MyFrame::Canvas(CanvasRole role) const {
  switch (role) {
    case CanvasRole::kImage: return *m_canvasPanel;
    case CanvasRole::kStretch: return *m_canvasPanelUp;
    case CanvasRole::kTakeImage: return *m_rec_canvasPanel;
    case CanvasRole::kTakeStretch: return *m_rec_canvasPanelUp;
    case CanvasRole::kEpisodeStrip: return *m_canvasPanelSub;
    case CanvasRole::kBlockStrip: break;
  }
  return *m_canvasPanelSub2;
}

wxWindow* MyFrame::ProgressDialog() const { return m_dlgProgress; }

void MyFrame::ApplyParameterText(const std::string& block) {
  m_text = block;
  ValidateParameters();
}
wxWindow* MyFrame::ControlPanel() const { return m_panel; }
wxSize MyFrame::LaidOutMinSize() const { return m_sizerFrame->GetMinSize(); }

void MyFrame::OnSize(wxSizeEvent&) {
  if (m_panel) m_panel->SetSize(GetClientSize());
  // The pictures follow once the size has settled, not at every step of a drag.
  if (m_canvasPanel) m_resizeTimer.StartOnce(250);
}

void MyFrame::OnCloseWindow(wxCloseEvent& event) {
  // A close that cannot be refused (the session ending) just closes: the
  // recovery copy keeps the memos not saved.
  if (event.CanVeto() && !SettleUnsavedMemos()) {
    event.Veto();
    return;
  }
  SaveSettings();
  ShutDown();
  Destroy();
}

// Nothing may reach the window once it goes: the worker is cancelled and
// waited for (it writes into the window's work memory), the timers stop, and
// the log is taken off the list box.
void MyFrame::ShutDown() {
  ClosePodcasts();
  StopPracticeTours();
  WaitForScoring();
  {
    wxMutexLocker lock(m_calcMutex);
    m_closing = true;
    m_calcCancelled = true;
    while (m_workerAlive) m_calcEnded.Wait();
  }
  if (m_dlgProgress) {
    delete m_dlgProgress;
    m_dlgProgress = nullptr;
  }
  ReleaseGuiLock();
  // Sound streams and child programs end before the window they report to.
  if (m_frameSound) m_frameSound->StopAllTimers();
  m_frameSound.reset();
  if (m_frameSources) m_frameSources->ShutDown();
  for (wxTimer* timer : {&m_resizeTimer, &m_refreshTimerStreamPlay, &m_refreshTimerStreamRec, &m_waitRec, &m_refreshTimer,
                         &m_rec_refreshTimer, &m_mp3downloadTimer, &m_mp3decodeTimer})
    timer->Stop();
  if (m_logTarget) {
    if (wxLog::GetActiveTarget() == m_logTarget) {
      wxLog::SetActiveTarget(m_logTarget->PreviousTarget());
      delete m_logTarget;
    } else {
      // Another target was installed on top of ours and forwards to it: keep
      // the object, but let it write only to the file from now on.
      m_logTarget->DetachListBox();
    }
    m_logTarget = nullptr;
  }
}

}  // namespace kivrel
