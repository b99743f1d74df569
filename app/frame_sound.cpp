// Playback and recording seen from the window: what Playback and Recorder ask
// of the window, the timers, the commands and the take list.
#include "app/frame_sound.h"
#include "session/command_guard.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/utils.h>

#include <cmath>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/frame_ids.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "app/window_prompter.h"
#include "canvas/my_canvas_panel.h"
#include "sound/sound_messages.h"

namespace kivrel {

namespace {

// Joins the sound engine to the window. A command or timer event reaches a MyFrame method, which
// calls Playback or Recorder through m_frameSound, and these call back into FrameSound's host
// methods to read controls, draw on the panels and run timers. FrameSound keeps little state of
// its own: the model pair, the take pair, the recording flag and the timers all live in MyFrame. A
// take pair is replaced only after the take's panels have been cleared, because they draw from its
// arrays. The MyFrame methods that go through m_frameSound test it for null first.
LogSink WindowLog() {
  return [](LogLevel level, const std::string& text) {
    switch (level) {
      case LogLevel::kMessage: wxLogMessage("%s", U(text)); break;
      case LogLevel::kStatus: wxLogStatus("%s", U(text)); break;
      case LogLevel::kError: wxLogError("%s", U(text)); break;
    }
  };
}

}  // namespace

// Members are built in the order the class declares them, not the order written here. m_recorder
// receives m_playback, so m_playback has to stay declared before it.
FrameSound::FrameSound(MyFrame& frame, SoundFileContext context)
    : m_frame(frame), m_playback(*this, *this, WindowLog(), context), m_recorder(*this, m_playback, *this, WindowLog(), context) {}

// The body runs before m_recorder and m_playback are destroyed, so no tick can reach them half
// gone. The timers belong to MyFrame, which therefore has to outlive this object.
FrameSound::~FrameSound() { StopAllTimers(); }

void FrameSound::StopAllTimers() {
  // The timers are listed by hand: a new SoundTimer value must be added here as well as in
  // TimerOf(), or it keeps ticking after the stop.
  for (SoundTimer timer : {SoundTimer::kWaitRec, SoundTimer::kPlayCursor, SoundTimer::kRecordCursor,
                           SoundTimer::kStreamPlay, SoundTimer::kRecordStream})
    StopTimer(timer);
}

// ---- PlaybackHost

CWavPara* FrameSound::SoundWave() { return m_frame.m_wavePara.get(); }
CWorkMemory* FrameSound::SoundWork() { return m_frame.m_workPara.get(); }

// A non-null record pointer does not mean there is a take: LoadRecording() on failure and
// MyFrame::RemoveTake() both leave an empty CWavPara behind. Only a loaded one counts, and callers
// get null otherwise.
CWavPara* FrameSound::TakeWave() {
  CWavPara* take = m_frame.m_wavePara_record.get();
  return take && take->IsLoaded() ? take : nullptr;
}

// Tied to TakeWave(), so the arrays of an unloaded take are never handed out on their own.
CWorkMemory* FrameSound::TakeWork() { return TakeWave() ? m_frame.m_workPara_record.get() : nullptr; }

myCanvasPanel* FrameSound::WavePanelOf(WavePanel panel) {
  return panel == WavePanel::kSound ? m_frame.m_canvasPanelUp : m_frame.m_rec_canvasPanelUp;
}

myCanvasPanel* FrameSound::CanvasOf(WavePanel panel) {
  return panel == WavePanel::kSound ? m_frame.m_canvasPanel : m_frame.m_rec_canvasPanel;
}

PlayRange FrameSound::SelectedRange(WavePanel panel) {
  const myCanvasPanel* wave = WavePanelOf(panel);
  // A panel without a wave has nothing selected, whatever its fields say.
  if (!wave->m_wave || wave->m_waveCount <= 0) return {};
  // Start and length are counted in samples of the shown span, so after SelectWholeSpan() on 8000
  // samples this is {0, 8000}.
  return {wave->m_playStart, wave->m_playLength};
}

bool FrameSound::TakeSelected() { return m_frame.m_recordedChoice->GetSelection() != wxNOT_FOUND; }

PlayOptions FrameSound::Options() {
  PlayOptions options;
  options.mute = m_frame.m_playMute->GetValue();
  options.noSpectrum = m_frame.m_playNoSpect->GetValue();
  options.normalVolume = m_frame.m_playNormalVol->GetValue();
  options.speed = m_frame.PlaySpeed();
  // The repeat box and the method choice may be null, which counts as off. The three boxes read
  // above are used without a test and must exist.
  options.repeat = m_frame.m_playRepeat && m_frame.m_playRepeat->GetValue();
  options.pauseBetweenRepeats = m_frame.m_methodChoice && m_frame.m_methodChoice->GetSelection() == kRepeating;
  return options;
}

bool FrameSound::MemoTourRunning() { return m_frame.m_memoTourRunning; }
bool FrameSound::RecordingRuns() { return m_frame.m_recording; }

bool FrameSound::CanvasShowsSpectrum(WavePanel panel) { return CanvasOf(panel)->m_displayMode == kDisplaySpectrum; }

void FrameSound::ClearPlayMarks() {
  for (myCanvasPanel* wave : {m_frame.m_canvasPanelUp, m_frame.m_rec_canvasPanelUp}) {
    wave->ClearPositionMark();
    wave->Refresh();
  }
}

// Only the main picture drags memos: the take's picture selects ranges, and
// its press calls this stop itself, which must not end the selection it begins.
void FrameSound::ClearMemoDrag() { m_frame.m_canvasPanel->m_dragState = 0; }

void FrameSound::ShowPlayCursor(WavePanel panel, int sample) {
  myCanvasPanel* wave = WavePanelOf(panel);
  wave->MarkSample(sample);
  wave->Refresh();
}

void FrameSound::ClearPlayCursor(WavePanel panel) {
  myCanvasPanel* wave = WavePanelOf(panel);
  wave->ClearPositionMark();
  wave->Refresh();
}

void FrameSound::ShowLiveSpectrum(WavePanel panel) {
  const CWavPara* wave = panel == WavePanel::kSound ? SoundWave() : TakeWave();
  const CWorkMemory* work = panel == WavePanel::kSound ? SoundWork() : TakeWork();
  // Without a loaded take the recording side draws nothing and keeps the picture it has.
  if (!wave || !work) return;
  const int bins = work->BinCount();
  if (bins <= 0 || wave->m_sampleRate <= 0) return;
  // The bins spread evenly from 0 to half the sample rate. At 44100 Hz with 1024 bins each covers
  // about 21.53 Hz, so a low limit of 100 Hz falls in bin 4 and a high limit of 5000 Hz in bin
  // 232. The test above keeps both divisions away from zero.
  const double hzPerBin = wave->m_sampleRate * 0.5 / bins;
  myCanvasPanel* canvas = CanvasOf(panel);
  canvas->SetSpectrum(work->m_frameRestoredDb.data(), bins, int(std::floor(wave->m_freqLow / hzPerBin)),
                      int(std::floor(wave->m_freqHigh / hzPerBin)), wave->m_dbLow, wave->m_dbHigh,
                      wave->m_sampleRate);
  canvas->Refresh();
}

// Calls may nest, and every wxEndBusyCursor needs its own begin. The depth swallows a surplus
// false: true, true, false, false, false counts 1, 2, 1, 0 and the last call does nothing.
void FrameSound::SetBusy(bool busy) {
  if (busy) {
    ++m_busyDepth;
    wxBeginBusyCursor();
  } else if (m_busyDepth > 0) {
    --m_busyDepth;
    wxEndBusyCursor();
  }
}

// Caption and message are ignored in favour of one fixed notice. The flag is never reset, so later
// failures only renew the status bar text.
void FrameSound::ShowDeviceError(const std::string&, const std::string&) {
  // Every calculation ends with a play: without a device that would be a box
  // each time. Said once in the log, and kept in the status bar.
  if (m_frame.GetStatusBar()) m_frame.SetStatusText(U(sound_messages::kNoDeviceNotice), 0);
  if (m_deviceMissingSaid) return;
  m_deviceMissingSaid = true;
  wxLogMessage("%s", U(sound_messages::kNoDeviceNotice));
}

// Emptying the choice also makes TakeSelected() false. The take pair itself stays in the window,
// so TakeWave() can still return it.
void FrameSound::PrepareBlockMove() {
  m_frame.m_recordedChoice->Clear();
  ClearRecordingPanels();
}

void FrameSound::ShowMovedBlock(const BlockAdvance& advance) {
  if (!advance.moved) return;
  m_frame.ShowSoundViews();
  m_frame.SetSliderToSpan();
}

void FrameSound::ShowResetFrames(const SpanChange& change) {
  // Both copies take the new block before the views are redrawn, and CurrentParameterBlock()
  // answers with it from here on.
  m_frame.m_currentBlock = change.parameterBlock;
  m_frame.m_text = change.parameterBlock;
  m_frame.m_recordedChoice->Clear();
  ClearRecordingPanels();
  m_frame.ShowSoundViews();
  m_frame.SetSliderToSpan();
}

std::string FrameSound::CurrentParameterBlock() { return m_frame.m_currentBlock; }
std::string FrameSound::OpenedParameterBlock() { return m_frame.m_openedBlock; }

// ValidateParameters() takes no argument, so the block has to be in m_text before the call.
// m_currentBlock is not written here.
void FrameSound::ApplyParameterBlock(const std::string& block) {
  m_frame.m_text = block;
  m_frame.ValidateParameters();
}

// ---- RecordingHost

bool FrameSound::RecordingFlag() { return m_frame.m_recording; }
void FrameSound::SetRecordingFlag(bool recording) { m_frame.m_recording = recording; }

PlayRange FrameSound::SelectWholeSpan() {
  myCanvasPanel* wave = m_frame.m_canvasPanelUp;
  if (!m_frame.SoundReady() || !wave->m_wave) return {};
  // The range fields and the highlight are separate: SelectedRange() reads the fields, the learner
  // sees the highlight. Both are set here so that they agree.
  wave->m_playStart = 0;
  wave->m_playLength = wave->m_waveCount;
  wave->ClearHighlight();
  wave->HighlightSamples(0, wave->m_waveCount);
  return {0, wave->m_waveCount};
}

int FrameSound::PracticeModeChoice() { return m_frame.m_methodChoice->GetSelection(); }
std::string FrameSound::BasePath() { return m_frame.m_basePath; }

// The model pair is dereferenced untested, so a sound must be open. Until the next ClearCanvas()
// or SetWave() the take's panel draws from the model's samples, not from a take's.
void FrameSound::ShowModelOnRecordingPanel() {
  const CWavPara& wave = *m_frame.m_wavePara;
  const CWorkMemory& work = *m_frame.m_workPara;
  myCanvasPanel* panel = m_frame.m_rec_canvasPanelUp;
  panel->SetWave(work.m_spanSamples.data(), work.m_spanLength, wave.m_maxSample, wave.m_minSample);
  // The model is shown, not loaded: nothing of it is the take's range.
  panel->m_playStart = panel->m_playLength = 0;
  panel->Refresh();
  panel->Update();
}

void FrameSound::AddTakeToChoice(const std::string& name) {
  wxChoice* choice = m_frame.m_recordedChoice;
  // Append() returns the new entry's index. SetSelection() sends no wxEVT_CHOICE, so selecting the
  // take here does not run OnRecordedChoice().
  choice->SetSelection(choice->Append(U(name)));
}

void FrameSound::ClearRecordingPanels() {
  m_frame.m_rec_canvasPanelUp->ClearCanvas();
  m_frame.m_rec_canvasPanel->ClearCanvas();
}

// The new pair is read completely before the old one is touched, then the panels are cleared, the
// pairs swapped and the take drawn and scored. A failed load also drops the previous take and
// leaves empty panels.
bool FrameSound::LoadRecording(const std::string& path) {
  RecordingPair pair;
  const CWavPara* model = m_frame.m_wavePara && m_frame.m_wavePara->IsLoaded() ? m_frame.m_wavePara.get() : nullptr;
  // The model's arrays are passed on only together with a loaded model, so modelWork is never set
  // while model is null.
  const CWorkMemory* modelWork = model && m_frame.m_workPara->HasArrays() ? m_frame.m_workPara.get() : nullptr;
  const bool loaded = LoadRecordingPair(path, model, modelWork, &pair, WindowLog());
  // The panels borrow the old pair's arrays: they let go before it goes.
  ClearRecordingPanels();
  // A missing half becomes an empty object, never null, since ShowTakePitch() dereferences both
  // without a null test.
  m_frame.m_wavePara_record = pair.wave ? std::move(pair.wave) : std::make_unique<CWavPara>();
  m_frame.m_workPara_record = pair.work ? std::move(pair.work) : std::make_unique<CWorkMemory>();
  if (!loaded) {
    // A half-made pair must not be played or analysed.
    m_frame.m_wavePara_record = std::make_unique<CWavPara>();
    m_frame.m_workPara_record = std::make_unique<CWorkMemory>();
    return false;
  }

  const CWavPara& take = *m_frame.m_wavePara_record;
  const CWorkMemory& takeWork = *m_frame.m_workPara_record;
  // With a model open the take is drawn on the model's vertical scale, so loudness can be compared
  // by eye. If the model peaks at 12000 and the take at 3000, the top is 12000.
  const double top = model ? model->m_maxSample : take.m_maxSample;
  const double bottom = model ? model->m_minSample : take.m_minSample;
  myCanvasPanel* panel = m_frame.m_rec_canvasPanelUp;
  panel->SetWave(takeWork.m_spanSamples.data(), takeWork.m_spanLength, top, bottom);
  panel->m_hasData = true;
  panel->Refresh();
  panel->Update();
  m_frame.m_rec_canvasPanel->m_hasData = true;
  // This looks the take up through TakeWave() and TakeWork(), so it works only after the pair has
  // been swapped in above.
  ShowLiveSpectrum(WavePanel::kRecording);
  m_frame.m_rec_canvasPanel->Update();
  // "/rec/a_01.wav" gives "a_01.wav". Without a slash find_last_of returns npos, npos + 1 wraps to
  // 0, and the whole path is the name.
  m_frame.ScoreTake(path.substr(path.find_last_of('/') + 1), path);
  return true;
}

// -1 stands for no memo shown; ApplySpanChange() sets it.
bool FrameSound::MemoShown() { return m_frame.m_currentMemo != -1; }

void FrameSound::NoteTakeInMemo(const SoundMemoNote& note) { m_frame.NoteTakeInShownMemo(note); }
void FrameSound::SaveMemoFile() { m_frame.SaveMemosAfterTake(); }

// ---- TimerPort

wxTimer& FrameSound::TimerOf(MyFrame& frame, SoundTimer timer) {
  switch (timer) {
    case SoundTimer::kWaitRec: return frame.m_waitRec;
    case SoundTimer::kPlayCursor: return frame.m_refreshTimer;
    case SoundTimer::kRecordCursor: return frame.m_rec_refreshTimer;
    case SoundTimer::kStreamPlay: return frame.m_refreshTimerStreamPlay;
    // Leaves the switch for the return below, so every path yields a timer. With no default,
    // compilers can warn about an enumerator that has no case.
    case SoundTimer::kRecordStream: break;
  }
  return frame.m_refreshTimerStreamRec;
}

void FrameSound::StartTimer(SoundTimer timer, int intervalMs) {
  // The timer repeats until StopTimer(), so whoever starts it must also stop it. Starting a
  // running timer restarts it with the new interval.
  TimerOf(m_frame, timer).Start(intervalMs, wxTIMER_CONTINUOUS);
}

void FrameSound::StopTimer(SoundTimer timer) { TimerOf(m_frame, timer).Stop(); }

// ---- The window's sound commands

void MyFrame::BindSoundCommands() {
  // The inner lambda holds the event by reference, so it has to run before this handler returns.
  // Unlike the timers below, this goes through Give() as a window command.
  Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { Give(WindowCommand::kChooseTake, [&] { OnRecordedChoice(e); }); },
       kIdRecordedChoice);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (m_frameSound) m_frameSound->Record().OnWaitRecTimer();
  }, kIdWaitRecTimer);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (m_frameSound) m_frameSound->Play().OnPlayCursorTimer();
  }, kIdPlayCursorTimer);
  // The record cursor's ticks go to Playback, not to Recorder, which gets only the wait and record
  // stream timers.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (m_frameSound) m_frameSound->Play().OnRecordCursorTimer();
  }, kIdRecordCursorTimer);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (m_frameSound) m_frameSound->Play().OnStreamPlayTimer();
  }, kIdStreamPlayTimer);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (m_frameSound) m_frameSound->Record().OnRecordStreamTimer();
  }, kIdRecordStreamTimer);
}

void MyFrame::StopPlayback() {
  if (m_frameSound) m_frameSound->Play().OnStop();
}

void MyFrame::PlayShownRange() {
  if (m_frameSound) m_frameSound->Play().OnPlay();
}
void MyFrame::PlayModelAndRecording() {
  if (m_frameSound) m_frameSound->Play().PlayModelAndRecording();
}
void MyFrame::PlayTake() {
  if (m_frameSound) m_frameSound->Play().PlayRecording(true);
}
void MyFrame::RecordTake() {
  if (m_frameSound) m_frameSound->Record().StartRecording();
}

void MyFrame::PlayAfterCalculation() {
  if (!m_frameSound) return;
  // Only a calculation on the recording plays the take alone; every other mode makes the same call
  // as PlayShownMemo().
  if (m_calculationMode == kCalcRecording)
    m_frameSound->Play().PlayRecording(false);
  else
    m_frameSound->Play().PlayModelAndRecording();
}

void MyFrame::PlayShownMemo() {
  // A shown memo always plays the model's stretch (then the take, when one is
  // loaded), whatever the last calculation analysed.
  if (m_frameSound) m_frameSound->Play().PlayModelAndRecording();
}

void MyFrame::OnRecordedChoice(wxCommandEvent& event) {
  if (!m_frameSound || event.GetSelection() == wxNOT_FOUND) return;
  m_frameSound->Record().OnRecordedChoice(Utf8(m_recordedChoice->GetString(event.GetSelection())));
}

void MyFrame::ShowTakeTimeFrequency() {
  StopPlayback();
  StartRecordingCalculation();
}

void MyFrame::ShowTakePitch() {
  if (!m_workPara_record->HasArrays() || !m_wavePara_record->IsLoaded()) return;
  // Pitch is drawn over the time-frequency picture only; in any other display mode the command
  // does nothing.
  if (m_rec_canvasPanel->m_displayMode != kDisplayTimeFrequency) return;
  ExtractPitchFor(m_rec_canvasPanel, *m_wavePara_record, *m_workPara_record);
  m_rec_canvasPanel->Refresh();
  m_rec_canvasPanel->Update();
}

void MyFrame::RemoveTake(const std::string& name) {
  StopPlayback();
  // Playback is stopped and the panels cleared before the pair they draw from is replaced. The
  // pair is gone even if the path turns out empty below and no file is removed.
  m_rec_canvasPanelUp->ClearCanvas();
  m_rec_canvasPanel->ClearCanvas();
  m_wavePara_record = std::make_unique<CWavPara>();
  m_workPara_record = std::make_unique<CWorkMemory>();
  const std::string path = TakePath(m_basePath, name);
  if (path.empty()) {
    LogLine(name + sound_messages::kRemoveFailedSuffix);
    return;
  }
  std::vector<std::string> lines;
  // The qualifier is needed: inside this method a plain RemoveTake would find the member, which
  // takes only a name.
  kivrel::RemoveTake(path, &lines);
  for (const std::string& line : lines) LogLine(line);
}

// Both range commands keep working during a memo tour or a recording, as the
// popup offers them then too; they only need a loaded sound.
void MyFrame::SetRangeToSelection() {
  if (!SoundReady() || m_wavePara->m_analysisInput.empty()) return;
  const PlayRange range{m_canvasPanelUp->m_playStart, m_canvasPanelUp->m_playLength};
  // A selection as long as the whole span would narrow nothing. For 8000 samples a length of 8000
  // returns here, before playback is stopped.
  if (range.length == m_canvasPanelUp->m_waveCount) return;
  StopPlayback();
  ApplySpanChange(SetAnalysisRange(*m_wavePara, *m_workPara, range, m_canvasPanelUp->m_waveCount));
}

void MyFrame::ReleaseRange() {
  if (!SoundReady() || m_wavePara->m_analysisInput.empty()) return;
  StopPlayback();
  ApplySpanChange(ClearAnalysisRange(*m_wavePara, *m_workPara));
}

void MyFrame::ApplySpanChange(const SpanChange& change) {
  // The message is logged for a refused change too; after that a refusal leaves block, memo and
  // views as they were.
  if (!change.message.empty()) LogLine(change.message);
  if (!change.ok()) return;
  m_currentBlock = change.parameterBlock;
  m_text = change.parameterBlock;
  // The time-frequency result was computed for the old span and must not be taken for the new one.
  m_tfResultValid = false;
  // The shown memo is remembered before m_currentMemo is reset below. With none shown, m_lastMemo
  // keeps its earlier value instead of becoming -1.
  if (m_currentMemo != -1) m_lastMemo = m_currentMemo;
  m_canvasPanel->ClearCanvas();
  m_canvasPanel->m_hasData = true;
  m_rec_canvasPanelUp->ClearCanvas();
  m_rec_canvasPanel->ClearCanvas();
  m_currentMemo = -1;
  ShowSoundViews();
  MoveSpanTo(m_wavePara->m_spanOffset);
  Refresh();
  Update();
}

}  // namespace kivrel
