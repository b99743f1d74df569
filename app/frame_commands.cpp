// The window's command table: every menu item, button, key, control event and
// canvas request reaches its handler through the one router, which checks the
// guard, says why a command is refused and greys what cannot run now.
#include <wx/choice.h>
#include <wx/statusbr.h>

#include "app/command_router.h"
#include "app/frame_ids.h"
#include "app/frame_practice.h"
#include "app/frame_sound.h"
#include "app/my_frame.h"
#include "app/podcast_dialog.h"
#include "app/ui_text.h"
#include "canvas/memo_listener.h"
#include "memos/memo_search.h"

namespace kivrel {

// Handed to the router as its way of saying why a command was refused. The log line is written in
// any case; the status bar is a second place for the same text.
void MyFrame::SayRefusal(const std::string& message) {
  LogLine(message);
  // SetStatusText asserts on a frame that has no status bar, hence the test first.
  if (GetStatusBar()) SetStatusText(U(message), 0);
}

// A handler written for a menu or button event, called from the table.
void MyFrame::CallHandler(void (MyFrame::*handler)(wxCommandEvent&), int id) {
  // The made-up event carries an id and nothing else of use: no control, text or value. A handler
  // called this way may rely on GetId, as OnStep and OnJump do, but not on the event's other
  // fields.
  wxCommandEvent event(wxEVT_BUTTON, id);
  (this->*handler)(event);
}

// The way in for work that the table does not hold itself: the caller names the command for the
// guard and brings the action. BuildCommandTable must have run, because m_router is used here
// untested.
bool MyFrame::Give(WindowCommand command, const std::function<void()>& action) {
  return m_router->Run(command, action);
}

// The order matters: the router is made first, the rows are added, BindTo connects them to the
// window, and the two handlers that need the event's id are bound last. The row conditions are
// lambdas, so they look at the window's state when asked, not at the state while the table is
// built.
void MyFrame::BuildCommandTable() {
  using W = WindowCommand;
  m_router = std::make_unique<CommandRouter>([this] { return BusyFlags(); },
                                             [this](const std::string& message) { SayRefusal(message); });
  CommandRouter& r = *m_router;
  const auto sound = [this] { return SoundReady(); };
  const auto memos = [this] { return !m_memos.Empty(); };
  // Both parts are needed: m_currentMemo is -1 while no memo is shown, and a number left over from
  // an emptied list would point at nothing.
  const auto shown = [this] { return m_currentMemo >= 0 && !m_memos.Empty(); };
  const auto episode = [this] { return !m_session.EpisodePath().empty(); };

  // Files and the program.
  r.Add(W::kOpen, {kIdOpenMenu, kIdRead}, [this] { CallHandler(&MyFrame::OnOpenFile, kIdRead); });
  // Saving depends on the episode's path, not on a loaded sound, so memos can be saved even where
  // the commands with the sound condition are refused.
  r.Add(W::kSave, {kIdSaveMemoMenu, kIdSave}, [this] { SaveMemos(); }, episode);
  // Close(true) forces the window shut without letting a close handler veto it, so unsaved memos
  // have to be settled beforehand. If SettleUnsavedMemos returns false the window stays open.
  r.Add(W::kQuit, {kIdQuit}, [this] {
    if (SettleUnsavedMemos()) Close(true);
  });
  r.Add(W::kAbout, {kIdAbout}, [this] { CallHandler(&MyFrame::OnAbout, kIdAbout); });
  // Sound.
  r.Add(W::kPlay, {kIdPlay}, [this] { PlayShownRange(); }, sound);
  r.Add(W::kStop, {kIdStop}, [this] { StopPlayback(); });
  r.Add(W::kContinuousPlay, {kIdContinuousPlay}, [this] {
    if (m_frameSound) m_frameSound->Play().StartContinuousPlay();
  }, sound);
  // Unlike its start command, the stop has no sound condition, so this row does not refuse it when
  // the sound is not ready.
  r.Add(W::kContinuousStop, {kIdContinuousStop}, [this] {
    if (m_frameSound) m_frameSound->Play().StopContinuousPlay();
  });
  r.Add(W::kRecord, {kIdRec}, [this] { RecordTake(); }, sound);
  r.Add(W::kDeleteTake, {kIdRecDel}, [this] { DeleteSelectedTake(); }, [this] { return m_recordedChoice->GetSelection() != wxNOT_FOUND; });
  // The id list is empty, so no menu item or button leads here; a canvas request for kPlayTake
  // reaches PlayTake through DispatchCanvasRequest.
  r.Add(W::kPlayTake, {}, [this] { PlayTake(); });
  // Display.
  r.Add(W::kRedraw, {kIdRestore}, [this] { Redraw(); });
  r.Add(W::kFitLevels, {kIdFitLevels}, [this] { FitLevelRangeToPicture(); }, sound);
  // One row per button, with the id captured by value so each lambda keeps its own. The ids from
  // kIdStepLLLeft to kIdStepRRRight must stay consecutive and in order, since OnStep turns the id
  // into an index.
  for (int id = kIdStepLLLeft; id <= kIdStepRRRight; ++id)
    r.Add(W::kStep, {id}, [this, id] { CallHandler(&MyFrame::OnStep, id); }, sound);
  for (int id = kIdJumpToStart; id <= kIdJumpRight; ++id)
    r.Add(W::kJump, {id}, [this, id] { CallHandler(&MyFrame::OnJump, id); }, sound);
  // A null action leaves the row with its ids and condition alone. The slider's work is done in
  // OnSliderScroll, which needs the scroll event itself.
  r.Add(W::kSlider, {kIdSlider}, nullptr, sound);
  r.Add(W::kSenseMode, {kIdSenseChoice}, nullptr, sound);
  r.Add(W::kChooseTake, {kIdRecordedChoice}, nullptr);
  // Memos.
  r.Add(W::kPrevMemo, {kIdPrevMemo}, [this] { CallHandler(&MyFrame::OnMemoNavigation, kIdPrevMemo); }, memos);
  r.Add(W::kNextMemo, {kIdNextMemo}, [this] { CallHandler(&MyFrame::OnMemoNavigation, kIdNextMemo); }, memos);
  r.Add(W::kShowScript, {kIdShowScript}, [this] { CallHandler(&MyFrame::OnMemoNavigation, kIdShowScript); });
  r.Add(W::kHideScript, {kIdHideScript}, [this] { CallHandler(&MyFrame::OnMemoNavigation, kIdHideScript); });
  r.Add(W::kUndo, {kIdUndo}, [this] { UndoMemoEdit(); }, [this] { return m_memoEditor.CanUndo(); });
  r.Add(W::kRedo, {kIdRedo}, [this] { RedoMemoEdit(); }, [this] { return m_memoEditor.CanRedo(); });
  r.Add(W::kMemosFromScript, {kIdMemosFromScript}, [this] { MemosFromScript(); }, sound);
  // Practice.
  r.Add(W::kStartTour, {kIdMemoTour, kIdMemoTourCont}, nullptr, memos);
  r.Add(W::kStopTour, {kIdLockMemo}, [this] { CallHandler(&MyFrame::OnStopMemoTour, kIdLockMemo); });
  r.Add(W::kSearch, {kIdSearchLeft, kIdSearchRight}, nullptr, memos);
  // The button and the menu item share one row, and the handler is given kIdDictationCheck for
  // both, so it cannot tell which was used.
  r.Add(W::kDictationCheck, {kIdDictationCheck, kIdDictationCheckMenu}, [this] { CallHandler(&MyFrame::OnDictationCheck, kIdDictationCheck); }, shown);
  r.Add(W::kRestoreDictation, {kIdRestoreDictation}, [this] { CallHandler(&MyFrame::OnRestoreDictation, kIdRestoreDictation); });
  r.Add(W::kPass, {kIdCheckOk, kIdCheckOkMenu}, [this] { CallHandler(&MyFrame::OnCheckOk, kIdCheckOk); }, shown);
  // Podcasts: each command shows the podcast window, where its outcome is
  // said; preparing an episode is the window's own button (its guard row is
  // checked there through Give).
  r.Add(W::kAddShow, {kIdPodcastAddShow}, [this] { Podcasts().AskAndAddShow(); });
  r.Add(W::kShowList, {kIdPodcastShows}, [this] { Podcasts().Present(); });
  r.Add(W::kRefreshShows, {kIdPodcastRefresh}, [this] { Podcasts().RefreshAllShows(); });
  r.Add(W::kImportOpml, {kIdPodcastImportOpml}, [this] { Podcasts().ImportOpml(); });
  r.Add(W::kExportOpml, {kIdPodcastExportOpml}, [this] { Podcasts().ExportOpml(); });
  r.BindTo(*this);
  // The commands whose handler depends on which of their ids was given.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
    // Read before Give and captured by value, so the action does not touch the event. The Bind
    // covers the id range from kIdMemoTour to kIdMemoTourCont; an id placed between them would be
    // taken for a tour start.
    const bool continuing = event.GetId() == kIdMemoTourCont;
    Give(WindowCommand::kStartTour, [this, continuing] { StartMemoTour(continuing); });
  }, kIdMemoTour, kIdMemoTourCont);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
    // Whatever in the bound range is not kIdSearchLeft searches forward, so these two ids must
    // stay next to each other as well.
    const SearchDirection direction = event.GetId() == kIdSearchLeft ? SearchDirection::kBackward : SearchDirection::kForward;
    Give(WindowCommand::kSearch, [this, direction] { SearchMemo(direction); });
  }, kIdSearchLeft, kIdSearchRight);
}

// Answers false until the table exists, so it can be asked while the window is still being built.
bool MyFrame::CommandEnabled(WindowCommand command) const { return m_router && m_router->Enabled(command); }

// The guard is asked here, before the switch. The request is captured by reference, which holds
// only as long as the router runs the action before Run returns; an action kept for later would
// need a copy.
void MyFrame::RunCommand(const CanvasRequest& request) {
  Give(request.command, [this, &request] { DispatchCanvasRequest(request); });
}

// What each canvas request does once the guard let it through.
void MyFrame::DispatchCanvasRequest(const CanvasRequest& q) {
  using W = WindowCommand;
  switch (q.command) {
    case W::kStorePositions: StoreShapePositions(); break;
    case W::kRestorePositions: RestoreShapePositions(); break;
    case W::kShowMemo: ShowMemo(q.memoNo); break;
    case W::kShowLastMemo: ShowLastMemo(); break;
    // The table's row for this command goes through OnMemoNavigation; a canvas request instead
    // carries the memo number to start from. That is why commands with a row in the table can
    // still have a case here.
    case W::kNextMemo: ShowNextMemo(q.memoNo); break;
    case W::kPrevMemo: ShowPrevMemo(q.memoNo); break;
    case W::kShowAllMemos: ShowAllMemosInView(q.memoNo); break;
    case W::kUpdateParameters: UpdateMemoParameters(q.memoNo); break;
    case W::kAddMemo: AddMemo(q.x, q.y, q.text); break;
    case W::kEditMemo: EditMemo(q.memoNo, q.itemNo); break;
    case W::kDeleteMemo: DeleteMemo(q.memoNo, q.itemNo); break;
    case W::kSortMemos: SortMemosByTime(); break;
    case W::kMoveMemoFirst: MoveMemoToFirst(q.memoNo); break;
    case W::kMoveMemoLast: MoveMemoToLast(q.memoNo); break;
    case W::kSetPriority: SetMemoPriority(q.memoNo, q.priority); break;
    case W::kPriorityStatistics: ShowPriorityStatistics(); break;
    case W::kRecord: RecordTake(); break;
    case W::kPlayTake: PlayTake(); break;
    case W::kDeleteTake: DeleteSelectedTake(); break;
    case W::kPlay: PlayShownRange(); break;
    case W::kStop: StopPlayback(); break;
    case W::kRedraw: Redraw(); break;
    case W::kSave: SaveMemos(); break;
    case W::kShowScript: ShowScript(); break;
    case W::kHideScript: HideScript(); break;
    case W::kShowStandard: ShowStandardResult(); break;
    case W::kShowRestored: ShowRestoredResult(); break;
    case W::kSetRange: SetRangeToSelection(); break;
    case W::kClearRange: ReleaseRange(); break;
    case W::kTimeFrequency: ShowTimeFrequency(); break;
    case W::kTakeTimeFrequency: ShowTakeTimeFrequency(); break;
    case W::kPitch: ShowPitch(); break;
    case W::kTakePitch: ShowTakePitch(); break;
    // Commands without a case fall back on their table row: a request for kUndo, for example, ends
    // in UndoMemoEdit. The guard is then asked a second time, from inside the first Run.
    default: m_router->Run(q.command); break;
  }
}

}  // namespace kivrel
