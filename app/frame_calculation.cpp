// The time-frequency calculation seen from the window: the worker thread that
// runs the frame loop, the progress dialog, and what happens when the worker
// has finished or was cancelled.
#include <wx/choice.h>
#include <wx/checkbox.h>
#include <wx/progdlg.h>

#include "analysis/calculation.h"
#include "analysis/pitch.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "session/command_guard.h"
#include "app/frame_ids.h"
#include "app/modal_progress.h"
#include "app/my_app.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "canvas/my_canvas_panel.h"

namespace kivrel {

// Computes frame rows only; everything the learner sees happens on the main
// thread in OnCalculationEvent.
class MyWorkerThread : public wxThread {
 public:
  MyWorkerThread(MyFrame* frame, AnalysisPair first, AnalysisPair second, bool withPitch)
      : wxThread(wxTHREAD_DETACHED), m_frame(frame), m_first(first), m_second(second), m_withPitch(withPitch) {
    wxASSERT_MSG(m_frame, "m_frame");
    wxASSERT_MSG(first.wave, "m_wavePara");
    wxASSERT_MSG(first.work, "m_workPara");
  }

 protected:
  ExitCode Entry() override {
    CalculationCallbacks callbacks;
    callbacks.progress = [this](int percent) { m_frame->PostFromWorker(percent); };
    // Called from every analysing thread, so it reads only the window's flag
    // (the toolkit's own destroy test belongs to this thread alone).
    callbacks.cancelled = [this] { return m_frame->WorkerCancelled(); };
    // The decibels, the alignment and the pitch track are worked out here too,
    // so that the window only has to draw them when the finish event comes.
    if (RunCalculationFrames(m_first, m_second, callbacks) && !m_frame->WorkerCancelled()) {
      for (const AnalysisPair& pair : {m_first, m_second}) {
        if (!pair.valid()) continue;
        FinishCalculation(*pair.work);
        if (m_withPitch) ExtractPitch(*pair.work, pair.wave->m_sampleRate, true);
      }
    }
    // Events posted from one thread to one window arrive in order, so the
    // finish event needs no pause to come after the last progress event.
    m_frame->WorkerEnded();
    return nullptr;
  }

 private:
  MyFrame* m_frame;
  AnalysisPair m_first, m_second;
  bool m_withPitch;
};

// Called for every frame: only the latest percentage is kept, and a new event
// is posted only once the window has taken the one before, so the queue never
// fills with progress that the dialog would work through long after the end.
void MyFrame::PostFromWorker(int value) {
  if (m_progressLatest.exchange(value) == value) return;
  if (m_progressPending.exchange(true)) return;
  wxMutexLocker lock(m_calcMutex);
  if (m_closing) return;
  auto* event = new wxCommandEvent(wxEVT_MENU, kIdCalculation);
  event->SetInt(value);
  wxQueueEvent(this, event);
}

bool MyFrame::WorkerCancelled() {
  wxMutexLocker lock(m_calcMutex);
  return m_calcCancelled;
}

void MyFrame::WorkerEnded() {
  wxMutexLocker lock(m_calcMutex);
  if (!m_closing) {
    auto* event = new wxCommandEvent(wxEVT_MENU, kIdCalculation);
    event->SetInt(kCalculationFinished);
    wxQueueEvent(this, event);
  }
  m_workerAlive = false;
  m_calcEnded.Broadcast();
}

bool MyFrame::IsCalculationRunning() {
  wxMutexLocker lock(m_calcMutex);
  return m_workerAlive || m_dlgProgress != nullptr;
}

void MyFrame::ReleaseGuiLock() {
  if (!m_guiLockHeld) return;
  m_guiLockHeld = false;
  if (MyApp* app = MyApp::Get()) app->GuiLock().Leave();
}

void MyFrame::ShowTimeFrequency() {
  if (!SoundReady()) return;
  StopPlayback();
  m_recordedChoice->SetSelection(wxNOT_FOUND);
  m_rec_canvasPanelUp->ClearCanvas();
  m_rec_canvasPanel->ClearCanvas();
  StartCalculation();
}

bool MyFrame::StartCalculation() {
  if (m_recording || !SoundReady() || IsCalculationRunning()) return false;
  const bool withRecording = m_recordedChoice->GetSelection() != wxNOT_FOUND && m_workPara_record->HasArrays() &&
                             m_rec_canvasPanelUp->m_playLength > 0 && m_rec_canvasPanelUp->m_waveCount > 0;
  return LaunchWorker(withRecording ? kCalcBoth : kCalcSound);
}

bool MyFrame::StartRecordingCalculation() {
  if (m_recording || IsCalculationRunning()) return false;
  if (m_recordedChoice->GetSelection() == wxNOT_FOUND || !m_workPara_record->HasArrays()) return false;
  return LaunchWorker(kCalcRecording);
}

bool MyFrame::LaunchWorker(int mode) {
  if (mode != kCalcSound && mode != kCalcRecording && mode != kCalcBoth) {
    wxLogError("internal error, something wrong!");
    return false;
  }
  // The worker reads the sound that a play is reading and the span that a
  // continuous play moves on: every play stops first.
  StopPlayback();
  if (MyApp* app = MyApp::Get()) {
    app->GuiLock().Enter();
    m_guiLockHeld = true;
  }
  m_calculationMode = mode;
  if (mode != kCalcRecording) {
    m_canvasPanelUp->ClearPositionMark();
    m_canvasPanel->ClearCanvas();
    // The worker rewrites the work memory: an earlier result is gone with it,
    // and a cancelled run leaves none to switch views or draw pitch from.
    m_tfResultValid = false;
  }
  if (mode != kCalcSound) {
    m_rec_canvasPanelUp->ClearPositionMark();
    m_rec_canvasPanel->ClearCanvas();
  }
  LogLine("時間-周波数表示処理を開始しました。");

  const AnalysisPair sound{m_wavePara.get(), m_workPara.get()};
  const AnalysisPair recording{m_wavePara_record.get(), m_workPara_record.get()};
  // The pitch track goes with the image when the option asks for it (each
  // canvas shows its restored view after a calculation).
  m_calcWithPitch = m_containSsft->GetValue();
  auto* worker = new MyWorkerThread(this, mode == kCalcRecording ? recording : sound,
                                    mode == kCalcBoth ? recording : AnalysisPair{}, m_calcWithPitch);
  if (worker->Create() != wxTHREAD_NO_ERROR) {
    wxLogError("Can't create thread!");
    delete worker;
    // The lock would otherwise stay taken with no calculation to release it.
    ReleaseGuiLock();
    return false;
  }

  delete m_dlgProgress;
  m_dlgProgress = NewApplicationModalProgress(
      "Status dialog", "Wait until the calculation terminates or press [Cancel]", 100, this,
      wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
  wxASSERT_MSG(m_dlgProgress, "m_dlgProgress");
  {
    wxMutexLocker lock(m_calcMutex);
    m_calcCancelled = false;
    m_workerAlive = true;
  }
  m_progressLatest = -1;
  m_progressPending = false;
  m_progressShownAt = std::chrono::steady_clock::now();
  if (worker->Run() != wxTHREAD_NO_ERROR) {
    {
      wxMutexLocker lock(m_calcMutex);
      m_workerAlive = false;
    }
    delete worker;
    delete m_dlgProgress;
    m_dlgProgress = nullptr;
    wxLogError("Can't create thread!");
    ReleaseGuiLock();
    return false;
  }
  return true;
}

void MyFrame::OnCalculationEvent(wxCommandEvent& event) {
  const int value = event.GetInt();
  if (value >= 0) {
    m_progressPending = false;
    // The dialog redraws itself on every update: a few updates a second are
    // what the eye takes in.
    const auto now = std::chrono::steady_clock::now();
    if (m_dlgProgress && now - m_progressShownAt >= std::chrono::milliseconds(100)) {
      m_progressShownAt = now;
      if (!m_dlgProgress->Update(m_progressLatest.load(), wxEmptyString)) {
        wxMutexLocker lock(m_calcMutex);
        m_calcCancelled = true;
      }
    }
    return;
  }
  // Cancel pressed after the last update the dialog showed still counts.
  const bool cancelPressed = m_dlgProgress && m_dlgProgress->WasCancelled();
  delete m_dlgProgress;
  m_dlgProgress = nullptr;
  bool cancelled;
  {
    wxMutexLocker lock(m_calcMutex);
    if (cancelPressed) m_calcCancelled = true;
    cancelled = m_calcCancelled;
  }
  const int mode = m_calculationMode;
  if (cancelled) {
    LogLine("時間-周波数表示処理を中断しました。");
    // The cleared canvases take commands again (the calculation can be restarted).
    if (mode != kCalcRecording) m_canvasPanel->m_hasData = true;
    ReleaseGuiLock();
    // Stopping a running memo tour lands here with the tour.
    return;
  }
  if (mode == kCalcRecording || mode == kCalcBoth)
    ShowCalculatedResult(m_rec_canvasPanel, *m_wavePara_record, *m_workPara_record);
  if (mode == kCalcSound || mode == kCalcBoth) {
    ShowCalculatedResult(m_canvasPanel, *m_wavePara, *m_workPara);
    m_tfResultValid = true;
    RedrawMemoShapes();
  }
  LogLine("時間-周波数表示処理を終了しました。");
  ReleaseGuiLock();
  // The image goes on screen before the play is set going (opening the
  // sound device takes a while), not after it.
  if (mode != kCalcRecording) m_canvasPanel->Update();
  if (mode != kCalcSound) m_rec_canvasPanel->Update();
  PlayAfterCalculation();
}

void MyFrame::ShowCalculatedResult(myCanvasPanel* canvas, CWavPara& wave, CWorkMemory& work) {
  // The worker has already turned the result into decibels (and the pitch track).
  canvas->SetFreqAxis(wave.m_sampleRate, wave.m_freqLow, wave.m_freqHigh);
  canvas->SetSpectrogram(work.m_restoredDb.data(), work.m_frameCount, work.BinCount(), wave.m_sampleRate,
                         work.m_interval, wave.m_freqLow, wave.m_freqHigh, wave.m_dbLow, wave.m_dbHigh);
  canvas->m_resultView = kViewRestored;
  canvas->m_hasData = true;
  if (m_calcWithPitch && canvas->m_displayMode == kDisplayTimeFrequency)
    canvas->SetPitchCurves(work.m_pitchHz.data(), work.m_frameCount, kPitchScaleTopHz, kPitchScaleBottomHz,
                           work.m_pitchLevel.data(), work.m_frameLevel.data(), work.m_pitchHarmonicLevel.data());
  canvas->Refresh();
}

void MyFrame::ShowPitch() {
  if (!SoundReady() || !m_tfResultValid) return;
  ExtractPitchFor(m_canvasPanel, *m_wavePara, *m_workPara);
  m_canvasPanel->Refresh();
  m_canvasPanel->Update();
}

void MyFrame::ExtractPitchFor(myCanvasPanel* canvas, const CWavPara& wave, CWorkMemory& work) {
  if (m_recording || canvas->m_displayMode != kDisplayTimeFrequency) return;
  StopPlayback();
  ExtractPitch(work, wave.m_sampleRate, canvas->m_resultView == kViewRestored);
  canvas->SetPitchCurves(work.m_pitchHz.data(), work.m_frameCount, kPitchScaleTopHz, kPitchScaleBottomHz,
                         work.m_pitchLevel.data(), work.m_frameLevel.data(), work.m_pitchHarmonicLevel.data());
}

}  // namespace kivrel
