// Practice commands of the window: the memo tour (start, stop and the steps
// its thread asks for), the memo search buttons, and dictation (check,
// restore, pass).
#include "app/frame_practice.h"

#include <wx/choice.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/frame_ids.h"
#include "app/frame_sound.h"
#include "app/my_app.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "canvas/drag_shape.h"
#include "canvas/my_canvas_panel.h"
#include "memos/memo_search.h"

namespace kivrel {

namespace {
constexpr const char* kScriptTag = "[EslScript]=";
}

FramePractice::FramePractice(MyFrame& frame) : m_frame(frame) {}

FramePractice::~FramePractice() {
  m_refresh.Stop();
  m_ownTours.StopAll();
}

void FramePractice::PostTourEvent(TourEvent event, int memoNumber) {
  if (event == kTourShowAndRecord) m_stepPending.store(true);
  auto* posted = new wxCommandEvent(wxEVT_MENU, int(event));
  posted->SetInt(memoNumber);
  wxQueueEvent(&m_frame, posted);
}

wxCriticalSection& FramePractice::GuiLock() {
  if (MyApp* app = MyApp::Get()) return app->GuiLock();
  return m_ownLock;
}

TourThreadList& FramePractice::Tours() {
  if (MyApp* app = MyApp::Get()) return app->m_tourThreads;
  return m_ownTours;
}

void FramePractice::RefreshCopies() {
  // The pause between memos follows the analysed span (what a memo plays),
  // not the execution block around it.
  double seconds = 0.0;
  if (m_frame.m_wavePara && m_frame.m_workPara && m_frame.m_wavePara->m_sampleRate > 0) {
    const CWorkMemory& work = *m_frame.m_workPara;
    seconds = double(SpanLength(work.m_ssftSize, work.m_interval, work.m_frameCount)) /
              m_frame.m_wavePara->m_sampleRate;
  }
  m_executionSec.store(seconds);
  m_takeLoaded.store(m_frame.m_takeLoaded);
  m_recordingRunning.store(m_frame.m_recording);
}

// ---- binding

void MyFrame::BindPracticeCommands() {
  if (!m_practice) m_practice = std::make_unique<FramePractice>(*this);
  // The tour thread's requests pass the guard like the learner's commands.
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { Give(WindowCommand::kTourShowAndCalc, [&] { OnTourShowAndCalc(e); }); },
       kIdTourShowAndCalc);
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { Give(WindowCommand::kTourShowAndPlay, [&] { OnTourShowAndPlay(e); }); },
       kIdTourShowAndPlay);
  Bind(wxEVT_MENU,
       [this](wxCommandEvent& e) { Give(WindowCommand::kTourShowAndRecord, [&] { OnTourShowAndRecord(e); }); },
       kIdTourShowAndRecord);
  Bind(wxEVT_MENU, &MyFrame::OnTourEnd, this, kIdTourEnd);
}

void MyFrame::StopPracticeTours() {
  if (!m_practice) return;
  m_practice->StopRefreshing();
  // The tour thread may be waiting for the GUI lock this window holds for a
  // calculation; it never blocks on it, so joining here cannot deadlock.
  m_practice->Tours().StopAll();
}

// ---- the memo tour

void MyFrame::OnMemoTour(wxCommandEvent&) { StartMemoTour(false); }
void MyFrame::OnMemoTourCont(wxCommandEvent&) { StartMemoTour(true); }

void MyFrame::StartMemoTour(bool continuing) {
  if (!m_practice || m_memos.Empty()) return;
  if (m_frameSound) m_frameSound->Play().StopContinuousPlay();
  LogLine(tour_messages::kStarting);
  m_memoTourRunning = true;
  TourSettings settings;
  settings.m_tourContainSsft = m_containSsft && m_containSsft->GetValue();
  settings.m_tourMute = m_playMute && m_playMute->GetValue();
  settings.m_tourPriorityLimit = m_priorlimit ? std::max(m_priorlimit->GetSelection(), 0) : 0;
  settings.m_tourModeSel = m_memoTourMode && m_memoTourMode->GetSelection() == kTourRecord ? kTourRecord : kTourPlay;
  m_methodChoice->Disable();
  m_practice->RefreshCopies();
  const auto started = m_practice->Tours().Start(*m_practice, *m_practice, m_practice->Clock(), settings,
                                                 TourMemos(m_memos),
                                                 TourStartPosition(m_memos, continuing, m_currentMemo));
  if (started == TourThreadList::StartResult::kStarted) {
    m_practice->StartRefreshing();
    return;
  }
  LogLine(started == TourThreadList::StartResult::kNotCreated ? tour_messages::kThreadNotCreated
                                                              : tour_messages::kThreadNotStarted);
  // Nothing runs: the window must not stay locked as if a tour did.
  m_methodChoice->Enable();
  m_memoTourRunning = false;
}

void MyFrame::OnStopMemoTour(wxCommandEvent&) {
  if (!m_practice || !m_memoTourRunning) {
    StopPlayback();
    return;
  }
  if (SoundReady()) {
    m_canvasPanelUp->RedrawWave();
    m_canvasPanel->RedrawTimeFrequency();
    RestoreShapePositions();
    m_canvasPanel->SnapshotCanvas();
    m_canvasPanelSub->RedrawWave16();
    m_canvasPanelSub2->RedrawWave();
  }
  if (m_practice->Tours().StopLast()) {
    LogLine(tour_messages::kThreadEnded);
    m_methodChoice->Enable();
    StopPlayback();
  } else {
    LogLine(tour_messages::kThreadNotRunning);
  }
  m_practice->StopRefreshing();
  m_memoTourRunning = false;
}

void MyFrame::OnTourShowAndCalc(wxCommandEvent& event) {
  // Posted before a stop that already ended the tour, or arriving over a take
  // or a calculation: the step is skipped.
  if (!m_memoTourRunning) return;
  wxCriticalSectionLocker lock(m_practice->GuiLock());
  DisplayMemo(event.GetInt());
  // The calculation holds the lock itself until it ends, so the tour waits for it.
  StartCalculation();
  m_practice->RefreshCopies();
}

void MyFrame::OnTourShowAndPlay(wxCommandEvent& event) {
  // Posted before a stop that already ended the tour, or arriving over a take
  // or a calculation: the step is skipped.
  if (!m_memoTourRunning) return;
  wxCriticalSectionLocker lock(m_practice->GuiLock());
  ShowMemo(event.GetInt());
  m_practice->RefreshCopies();
}

void MyFrame::OnTourShowAndRecord(wxCommandEvent& event) {
  // However the step ends, the tour may go on watching the take (if any).
  struct TakenUp {
    FramePractice* practice;
    ~TakenUp() {
      if (practice) practice->StepTakenUp();
    }
  } takenUp{m_practice.get()};
  // Posted before a stop that already ended the tour, or arriving over a take
  // or a calculation: the step is skipped.
  if (!m_memoTourRunning) return;
  wxCriticalSectionLocker lock(m_practice->GuiLock());
  DisplayMemo(event.GetInt());
  wxMilliSleep(500);
  RecordTake();
  m_practice->RefreshCopies();
}

void MyFrame::OnTourEnd(wxCommandEvent&) {
  m_methodChoice->Enable();
  m_memoTourRunning = false;
  if (m_practice) m_practice->StopRefreshing();
  LogLine(tour_messages::kEnding);
}

// ---- search

void MyFrame::SearchMemo(SearchDirection direction) {
  MemoSearchRequest request;
  request.text = Utf8(m_searchtext->GetValue());
  request.direction = direction;
  request.currentMemo = m_currentMemo;
  request.lastMemo = m_lastMemo;
  request.priorityLimit = m_priorlimit ? std::max(m_priorlimit->GetSelection(), 0) : 0;
  request.busy = !CommandAllowed(WindowCommand::kSearch, BusyFlags());
  const MemoSearchResult result = SearchMemos(m_memos, m_scriptLines, request);
  if (result.outcome == SearchOutcome::kNothing) return;
  LogLine(result.message);
  if (result.outcome != SearchOutcome::kFound) return;
  StopPlayback();
  if (SoundReady()) {
    m_canvasPanelUp->RedrawWave();
    m_canvasPanel->DeleteAllShapes();
    m_canvasPanel->RedrawTimeFrequency();
    m_canvasPanelSub->RedrawWave16();
    m_canvasPanelSub2->RedrawWave();
  }
  ShowMemo(result.memoNumber);
}

// ---- dictation

void MyFrame::OnDictationCheck(wxCommandEvent&) {
  if (!m_practice) return;
  // The reference is the script shapes as they stand on the canvas, so that a
  // second check sees the same words as the first.
  std::vector<size_t> shapeIndices;
  std::vector<std::string> pieces;
  Dictation& dictation = m_practice->Dictator();
  dictation.ClearScript();
  for (size_t i = 0; i < m_canvasPanel->m_shapes.size(); ++i) {
    const DragShape& shape = *m_canvasPanel->m_shapes[i];
    if (shape.m_memoText.find(kScriptTag) == std::string::npos) continue;
    shapeIndices.push_back(i);
    pieces.push_back(shape.m_scriptPiece);
    if (!shape.m_scriptPiece.empty()) dictation.AppendScriptPiece(shape.m_scriptPiece);
  }
  DictationContext context;
  context.tourRunning = m_memoTourRunning;
  context.recording = m_recording;
  context.currentMemo = m_currentMemo;
  context.memoListEmpty = m_memos.Empty();
  std::string typed;
  if (m_decttext) typed = Utf8(m_decttext->GetValue());
  const auto result = dictation.OnDictationCheck(m_decttext ? &typed : nullptr, context);
  if (!result) return;
  const std::vector<std::string> texts = RevealScriptWords(*result, pieces);
  for (size_t k = 0; k < shapeIndices.size() && k < texts.size(); ++k) {
    const DragShape& old = *m_canvasPanel->m_shapes[shapeIndices[k]];
    if (old.m_scriptPiece.empty()) continue;  // a broken reference keeps its warning
    auto shape = std::make_unique<DragShape>(texts[k], old.m_priority);
    shape->m_position = old.m_position;
    shape->m_dragKind = old.m_dragKind;
    shape->m_visible = old.m_visible;
    shape->m_groupId = old.m_groupId;
    shape->m_itemIndex = old.m_itemIndex;
    shape->m_memoText = old.m_memoText;
    shape->m_scriptPiece = old.m_scriptPiece;
    m_canvasPanel->ReplaceShape(shapeIndices[k], std::move(shape));
  }
  m_canvasPanel->Refresh();
}

void MyFrame::OnRestoreDictation(wxCommandEvent&) {
  if (!m_practice) return;
  std::string field;
  if (m_decttext) field = Utf8(m_decttext->GetValue());
  const DictationRestore restore = m_practice->Dictator().OnRestoreDictation(m_decttext ? &field : nullptr);
  if (restore.fieldText) {
    m_decttext->SetValue(U(*restore.fieldText));
  } else if (!restore.message.empty()) {
    LogLine(restore.message);
  }
}

void MyFrame::OnCheckOk(wxCommandEvent&) {
  const PriorityStep step = kivrel::LowerMemoPriority(m_memos, m_currentMemo, !CommandAllowed(WindowCommand::kPass, BusyFlags()));
  if (!step.message.empty()) LogLine(step.message);
  if (step.change) SetMemoPriority(step.memoNumber, step.priority);
}

}  // namespace kivrel
