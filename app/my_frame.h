// The main window: owns every control, the canvases, the analysis pairs and
// the timers, opens files, and turns commands into calls on the analysis and
// the canvases. Its behaviour is spread over a few files by subject: the
// layout and command table, the open dispatcher, the display commands and the
// calculation glue.
#pragma once

#include <wx/frame.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/parameter_block.h"
#include "session/command_guard.h"
#include "session/episode_session.h"
#include "canvas/memo_listener.h"
#include "memos/memo_record.h"
#include "memos/memo_editor.h"
#include "memos/memo_list.h"
#include "memos/memo_search.h"
#include "memos/memo_positions.h"
#include "platform/log_sink.h"
#include "practice/take_comparison.h"
#include "sound/play_image.h"

class wxBoxSizer;
class wxSizer;
class wxCheckBox;
class wxFileConfig;
class wxFileHistory;
class wxMenu;
class wxChoice;
class wxStaticText;
class wxListBox;
class wxPanel;
class wxProgressDialog;
class wxSlider;
class wxTextCtrl;

namespace kivrel {

class CWavPara;
class CommandRouter;
class CWorkMemory;
class DragShape;
class FramePractice;
class FrameSound;
class FrameSources;
class LboxLogger;
struct SoundMemoNote;
struct SpanChange;
class MyWorkerThread;
class PodcastDialog;
class WindowPrompter;
class myCanvasPanel;

// What a calculation analyses.
enum CalculationMode : int { kCalcSound = 0, kCalcRecording = 1, kCalcBoth = 2 };

class MyFrame : public wxFrame, public IProcMemoListener {
 public:
  explicit MyFrame(const wxString& title);
  ~MyFrame() override;

  // Runs once after the window is shown: sets up the canvases and opens
  // `path` when it is not empty.
  void StartWithFile(const wxString& path);
  // Opens m_filePath (chosen as m_fileName): decides the kind, loads the
  // sound and analyses the first frame.
  void OpenCurrentFile();

  // Moves the analysed span to `offset` within the execution block (clamped)
  // and shows it.
  void MoveSpanTo(long long offset);
  // Builds the parameter block from the pair, keeps it as the current block
  // and redraws the sound views; `opened` marks the block written on opening.
  void WriteParameterText(int senseMode, bool opened = false);
  // Validates and applies the block in m_text.
  void ValidateParameters();

  // Starts the time-frequency calculation of the sound (and of a selected
  // recording with a selected range) or of the recording alone. False when
  // nothing was started.
  bool StartCalculation();
  bool StartRecordingCalculation();
  bool IsCalculationRunning();

  // The canvases' requests go through the command table (frame_commands.cpp).
  void RunCommand(const CanvasRequest& request) override;
  bool CommandEnabled(WindowCommand command) const override;
  // What the canvas requests do once allowed (memo operations in frame_memos*.cpp).
  void StoreShapePositions();
  void RestoreShapePositions();
  void ShowMemo(int memoNo);
  void ShowLastMemo();
  void ShowNextMemo(int memoNo);
  void ShowPrevMemo(int memoNo);
  void ShowAllMemosInView(int memoNo);
  void UpdateMemoParameters(int memoNo);
  void AddMemo(int x, int y, const std::string& text);
  void EditMemo(int memoNo, int itemNo);
  void DeleteMemo(int memoNo, int itemNo);
  void SortMemosByTime();
  void MoveMemoToFirst(int memoNo);
  void MoveMemoToLast(int memoNo);
  void Redraw();
  void SaveMemos();
  void ShowScript();
  void HideScript();
  void ShowStandardResult();
  void ShowRestoredResult();
  void ShowTimeFrequency();
  void SetMemoPriority(int memoNo, int priority);
  void ShowPriorityStatistics();
  void ShowPitch();

  // Memo operations of the window itself.
  void CreateMemo(const std::string& text, int x, int y);
  void AddMemoItem(const std::string& text, int x, int y);
  void LowerMemoPriority();
  void DisplayMemo(int memoNo);
  void RedrawMemoShapes();
  void RefreshMemoTakes();
  void SaveMemoFile();
  // "元に戻す" / "やり直し" of the memo changes.
  void UndoMemoEdit();
  void RedoMemoEdit();
  // "スクリプトからメモを作成": the edited script aligned to the sound, then a
  // memo per line added (one undo step) or the lines written as a transcript.
  void MemosFromScript();

  // Questions go through this; tests replace it with scripted answers.
  void SetPrompter(std::unique_ptr<WindowPrompter> prompter);
  WindowPrompter& Prompt() { return *m_prompter; }

  // A sound is open and analysed (the open passed its geometry step).
  bool SoundReady() const;

  // Moving through the episode: the execution block to start at `start`
  // (kept inside the file, the span at its start), the jump field's time as
  // such a start, and the block centred on where the whole-episode strip was
  // clicked (`x` in the strip's pixels).
  void MoveBlockTo(long long start);
  void JumpToTypedTime();
  void MoveBlockToStripColumn(int x);
  // Space: stops whatever plays, or plays the selected range.
  void TogglePlay();
  // The analysis's sense mode ("通常"/"精細") and a level range fitted to the
  // time-frequency picture on show.
  void ChangeSenseMode(int senseMode);
  void FitLevelRangeToPicture();
  // Opens a file as "&読込" does after its dialog: a dropped file, a recent one.
  void OpenPath(const std::string& path);
  // The settings that outlive the window (wxConfig in the learner's config
  // folder): read when the window is made, written when it closes.
  void LoadSettings();
  void SaveSettings();
  // What the status bar says about the point under the mouse on `canvas`.
  void ShowReadout(myCanvasPanel* canvas, const wxPoint& at);

  // Sound commands, for the menus, the canvases and the memo tour.
  void PlayShownRange();         // "&再生": the selected range of the sound
  void PlayModelAndRecording();  // the range, then the loaded take's range
  void PlayTake();               // "&録音データを再生": the selected take
  void StopPlayback();           // "&停止": every play, cursor and continuous play
  void RecordTake();             // "&録音"
  void SetRangeToSelection();    // "&範囲指定"
  void ReleaseRange();           // "&範囲解除"
  void ShowTakeTimeFrequency();  // "&録音データの時間-周波数表示"
  void ShowTakePitch();          // "録音データのピッチ(音高)抽出"
  // Unloads the take pair and deletes the take's file, logging the outcome.
  void RemoveTake(const std::string& name);
  // What the sound commands ask of the memos: the delete-take button, and a
  // finished take's note and save (these two while m_recording is set).
  void DeleteSelectedTake();
  void NoteTakeInShownMemo(const SoundMemoNote& note);
  void SaveMemosAfterTake();
  FrameSound& Sound() { return *m_frameSound; }
  FrameSources& Sources() { return *m_frameSources; }
  // The podcast window ("ポッドキャスト" menu), made when first needed.
  PodcastDialog& Podcasts();
  // The podcast window when it has been made, else null (read-only view).
  const PodcastDialog* PodcastWindow() const { return m_podcasts; }

  // What the window shows, read-only: tests and screen checks look at the
  // window through these as a learner does, and change it only by using it
  // (commands, controls found by name, canvas popups and mouse events).
  enum class CanvasRole { kImage, kStretch, kTakeImage, kTakeStretch, kEpisodeStrip, kBlockStrip };
  myCanvasPanel& Canvas(CanvasRole role) const;
  const MemoList& Memos() const { return m_session.Memos(); }
  // The shown memo's takes and the scores on show (scoring ends on its own
  // thread: a test pumps until ScoredName() is the take's).
  const TakeList& Takes() const { return m_session.takes; }
  int ShownMemo() const { return m_currentMemo; }
  int LastShownMemo() const { return m_lastMemo; }
  const std::vector<CArchMemo>& ScriptLines() const { return m_scriptLines; }
  // The analysis pairs of the sound and of the loaded take (null before one is made).
  const CWavPara* SoundAnalysis() const { return m_wavePara.get(); }
  const CWorkMemory* SoundWork() const { return m_workPara.get(); }
  const CWavPara* TakeAnalysis() const { return m_wavePara_record.get(); }
  const CWorkMemory* TakeWork() const { return m_workPara_record.get(); }
  // The parameter text in force and the block written when the file was opened.
  const std::string& ParameterText() const { return m_text; }
  const std::string& CurrentBlock() const { return m_currentBlock; }
  bool ImageIsCurrent() const { return m_tfResultValid; }
  // What is running (BusyFlag bits), and whether the plays' and takes' timers run.
  unsigned Busy() const;
  bool PlayCursorRunning() const { return m_refreshTimer.IsRunning(); }
  int PlayCursorInterval() const { return m_refreshTimer.GetInterval(); }
  bool StreamPlayRunning() const { return m_refreshTimerStreamPlay.IsRunning(); }
  int StreamPlayInterval() const { return m_refreshTimerStreamPlay.GetInterval(); }
  bool StreamRecordRunning() const { return m_refreshTimerStreamRec.IsRunning(); }
  bool Mp3ChainRunning() const { return m_mp3downloadTimer.IsRunning() || m_mp3decodeTimer.IsRunning(); }
  // The calculation's progress dialog while it is up, else null.
  wxWindow* ProgressDialog() const;
  // The episode on show (empty after a failed open).
  const std::string& EpisodePath() const { return m_session.EpisodePath(); }
  const std::string& OpenedPath() const { return m_filePath; }
  const std::string& BasePath() const { return m_basePath; }
  int OpenKind() const { return m_openKind; }
  int MemoExecutionSize() const { return m_memoExecutionSize; }
  // The panel that holds every control, and the sizer that lays them out.
  wxWindow* ControlPanel() const;
  wxSize LaidOutMinSize() const;
  wxMenu* RecentMenu() const { return m_recentMenu; }
  // A parameter block put in force as a shown memo's block is: validated and
  // applied, or refused with the reason in the log (the block before stays).
  void ApplyParameterText(const std::string& block);

  // The model's playing pace ("0.7" … "1.0"), as the learner chooses it.
  double PlaySpeed() const;
  void SetPlaySpeed(double speed);
  // Scores a take just loaded against the model on show (on its own thread).
  void ScoreTake(const std::string& name, const std::string& takePath);

 private:
  // The window's parts and state: only the window (and its parts by subject,
  // its friends below) reaches them; everyone else reads the views above.
  // The open episode (session/episode_session.h); the names below are the
  // window's long-standing names for its parts.
  EpisodeSession m_session;
  std::string& m_text = m_session.parameterText;
  MemoEditor& m_memoEditor = m_session.Editor();
  MemoList& m_memos = m_session.Memos();
  std::vector<CArchMemo>& m_scriptLines = m_session.scriptLines;
  std::string& m_dictationScript = m_session.dictationScript;
  int& m_currentMemo = m_session.currentMemo;
  int& m_lastMemo = m_session.lastMemo;
  int& m_memoExecutionSize = m_session.memoExecutionSize;
  std::string& m_filePath = m_session.filePath;
  std::string& m_fileName = m_session.fileName;
  std::string& m_basePath = m_session.basePath;
  int& m_openKind = m_session.openKind;
  std::unique_ptr<CWavPara>& m_wavePara = m_session.wave;
  std::unique_ptr<CWorkMemory>& m_workPara = m_session.work;
  std::unique_ptr<CWavPara>& m_wavePara_record = m_session.takeWave;
  std::unique_ptr<CWorkMemory>& m_workPara_record = m_session.takeWork;
  std::string& m_currentBlock = m_session.currentBlock;
  std::string& m_openedBlock = m_session.openedBlock;
  std::string& m_savedBlock = m_session.savedBlock;
  bool& m_tfResultValid = m_session.resultValid;

  // Controls (created in the documented order; buttons have no members).
  wxPanel* m_panel = nullptr;
  wxBoxSizer* m_sizerFrame = nullptr;
  wxTextCtrl* m_decttext = nullptr;
  wxTextCtrl* m_postext = nullptr;
  wxTextCtrl* m_filenametext = nullptr;
  wxTextCtrl* m_jumptext = nullptr;
  wxTextCtrl* m_searchtext = nullptr;
  wxSlider* m_slider = nullptr;
  myCanvasPanel* m_canvasPanelUp = nullptr;
  myCanvasPanel* m_canvasPanel = nullptr;
  myCanvasPanel* m_rec_canvasPanelUp = nullptr;
  myCanvasPanel* m_rec_canvasPanel = nullptr;
  myCanvasPanel* m_canvasPanelSub = nullptr;
  myCanvasPanel* m_canvasPanelSub2 = nullptr;
  wxChoice* m_methodChoice = nullptr;
  wxChoice* m_senseChoice = nullptr;
  wxChoice* m_recordedChoice = nullptr;
  wxMenu* m_recentMenu = nullptr;
  std::unique_ptr<wxFileHistory> m_fileHistory;
  std::string m_lastFolder;  // where the open dialog starts
  // Practice feedback (frame_feedback.cpp): the pace of the model's plays and
  // the scores of the chosen take.
  wxChoice* m_playSpeedChoice = nullptr;
  wxStaticText* m_takeScores = nullptr;
  wxCheckBox* m_playRepeat = nullptr;
  wxWindow* m_scorePlot = nullptr;
  // The scores of the shown memo's takes are the session's take list's; the
  // scoring runs on this thread, and the model's range it was scored on.
  std::thread m_scoring;
  PlayRange m_scoredRange;
  void WaitForScoring();
  void ShowTakeScores();
  void PaintScorePlot();
  void AddFeedbackControls(wxWindow* p, wxSizer* playPanel, wxSizer* takeRow);

  // The memo list (each memo's parameter record, marker record and item list
  // together) and the script lines that "[EslScript]=" items point into.
  bool m_takeLoaded = false;

  std::string m_latestWords;

  wxListBox* m_lboxLog = nullptr;
  LboxLogger* m_logTarget = nullptr;

  wxProgressDialog* m_dlgProgress = nullptr;

  wxCheckBox* m_nonDispScript = nullptr;
  wxCheckBox* m_playMute = nullptr;
  wxCheckBox* m_playNoSpect = nullptr;
  wxCheckBox* m_playNormalVol = nullptr;
  wxCheckBox* m_containSsft = nullptr;
  wxChoice* m_priorlimit = nullptr;
  wxChoice* m_memoTourMode = nullptr;


  bool m_memoTourRunning = false;
  bool m_recording = false;


  wxTimer m_refreshTimerStreamPlay;
  wxTimer m_refreshTimerStreamRec;
  wxTimer m_waitRec;
  wxTimer m_refreshTimer;
  wxTimer m_rec_refreshTimer;
  wxTimer m_mp3downloadTimer;
  wxTimer m_mp3decodeTimer;
  wxTimer m_resizeTimer;  // redraws the pictures once a resize has settled

  // Parameter blocks: the current one, the one written on opening, and the one
  // saved while continuous play runs with other parameters.

  // The dB results of the last calculation belong to the present geometry.
  int m_calculationMode = kCalcSound;

  friend class MyWorkerThread;
  friend class FrameSound;
  friend class FrameSources;
  friend class FramePractice;

  // Layout and command table.
  void BuildCommandTable();
  void DispatchCanvasRequest(const CanvasRequest& request);
  void CallHandler(void (MyFrame::*handler)(wxCommandEvent&), int id);
  // The learner's command `command`: the guard, then `action`; a refusal is
  // said in the status bar and the log. False when refused.
  bool Give(WindowCommand command, const std::function<void()>& action);
  void SayRefusal(const std::string& message);
  void BuildControls();
  wxSizer* BuildPracticePanels(wxWindow* p, wxSizer** playButtons);
  void BuildMenuBar();
  void BindCommandTable();
  void AddToolTips();
  void NameControls();
  void BindNavigation();
  void OnCharHook(wxKeyEvent& event);
  void OnStripMouse(wxMouseEvent& event);
  // After a resize: the pictures are drawn again at their new size, unless
  // the window is busy, which only postpones it.
  void RedrawAfterResize();
  void RedrawPictures();
  void UpdateTimeAxes();
  void ShowFirstScreen();
  std::unique_ptr<wxFileConfig> OpenSettings() const;
  void RememberOpenedFile(const std::string& path);

  // Lifecycle.
  void OnQuit(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnCloseWindow(wxCloseEvent& event);
  void ShutDown();

  // Opening files.
  void OnOpenFile(wxCommandEvent& event);
  bool PrepareMp3Source();
  void ReadMemoFile();
  void ImportTranscript();
  // A recovery copy newer than the memo file that was just read: asks whether
  // to take its memos instead.
  void OfferRecoveryCopy();
  // The previous episode's memos and file name are let go when an open fails,
  // so that nothing of it can be saved under the new name.
  void LetGoOfEpisode();
  void LoadScript();
  bool SetUpAnalysis();

  // Memos: saving, the menu commands, shapes made from records.
  void OnSaveMemo(wxCommandEvent& event);
  LogSink MemoLog();
  // The busy state and the command guard (see command_guard.h).
  unsigned BusyFlags();
  bool Allowed(WindowCommand command);
  CanvasSize MainCanvasSize() const;
  CanvasSize StripCanvasSize() const;
  void AddMarkerShapes(const std::vector<MarkerPlacement>& markers);
  MemoPlacement Placement() const;
  void LogEdit(const MemoEdit& edit);
  void RebuildMarkers();
  void ApplyOrderEdit(const MemoEdit& edit);
  // After every change of the memo list: the title's unsaved mark and the
  // recovery copy.
  void MemosChanged();
  void RemoveRecoveryCopy();
  // Before the memos are left (quit, another file): save, discard or stay.
  // True when the caller may go on.
  bool SettleUnsavedMemos();
  void ShowTitle();
  void ShowMemosAfterUndo();
  std::unique_ptr<DragShape> MakeItemShape(const std::string& text, int priority);
  std::unique_ptr<DragShape> MakePictureShape(const std::string& text, int priority);
  std::unique_ptr<DragShape> MakeScriptShape(const std::string& text, int priority);
  void PlaceShapeCentred(DragShape& shape);
  bool ItemInRange(CArchMemo& record);
  void SelectLastTake();
  // The shapes of memo `memoNo` on the main canvas: as it is first shown, or
  // for the view the canvas has now.
  enum class MemoShapes { kJustShown, kForView };
  void AddMemoShapes(int memoNo, MemoShapes which);
  void ListMemoTakes(const Memo& memo);
  // Removes the take selected in m_recordedChoice from the shown memo and its
  // file from the disk; `save` writes the memo file after it. True when a take went.
  bool RemoveSelectedTake(bool save);
  void ShowNeighbourMemo(int memoNo, bool next);
  void ReadEditedScriptLines();

  // Display commands.
  void OnRedraw(wxCommandEvent& event);
  void OnStep(wxCommandEvent& event);
  void OnJump(wxCommandEvent& event);
  void OnSliderScroll(wxScrollEvent& event);
  void OnMemoNavigation(wxCommandEvent& event);
  void ResetDisplayForMove();
  void ShowSoundViews();
  void ShowSingleFrameSpectrum();
  void MarkBlockOnOverview();
  void SetSliderToSpan();
  void ShowResult(int view);
  void ForgetAnalysisViews();

  // Sound.
  void BindSoundCommands();
  void OnRecordedChoice(wxCommandEvent& event);

  // Practice: the memo tour, memo search and dictation.
  void BindPracticeCommands();
  void StopPracticeTours();
  void StartMemoTour(bool continuing);
  void OnMemoTour(wxCommandEvent& event);
  void OnMemoTourCont(wxCommandEvent& event);
  void OnStopMemoTour(wxCommandEvent& event);
  void OnTourShowAndCalc(wxCommandEvent& event);
  void OnTourShowAndPlay(wxCommandEvent& event);
  void OnTourShowAndRecord(wxCommandEvent& event);
  void OnTourEnd(wxCommandEvent& event);
  void SearchMemo(SearchDirection direction);
  void OnDictationCheck(wxCommandEvent& event);
  void OnRestoreDictation(wxCommandEvent& event);
  void OnCheckOk(wxCommandEvent& event);
  void ApplySpanChange(const SpanChange& change);

  // Calculation.
  void OnCalculationEvent(wxCommandEvent& event);
  bool LaunchWorker(int mode);
  void ShowCalculatedResult(myCanvasPanel* canvas, CWavPara& wave, CWorkMemory& work);
  void ExtractPitchFor(myCanvasPanel* canvas, const CWavPara& wave, CWorkMemory& work);
  void ReleaseGuiLock();
  void PlayAfterCalculation();
  void PlayShownMemo();
  void PostFromWorker(int value);
  bool WorkerCancelled();
  void WorkerEnded();

  std::unique_ptr<CommandRouter> m_router;
  std::unique_ptr<WindowPrompter> m_prompter;
  std::unique_ptr<FrameSound> m_frameSound;
  std::unique_ptr<FrameSources> m_frameSources;
  std::unique_ptr<FramePractice> m_practice;
  PodcastDialog* m_podcasts = nullptr;  // a child window, deleted in ShutDown
  void ClosePodcasts();

  // The worker's bookkeeping: the cancel flag, whether a worker exists, and
  // whether the window is closing (then nothing may be posted to it).
  wxMutex m_calcMutex;
  wxCondition m_calcEnded{m_calcMutex};
  bool m_calcCancelled = false;
  bool m_workerAlive = false;
  // The worker's latest percentage, whether an event for it is on its way,
  // and when the progress dialog last showed one.
  std::atomic<int> m_progressLatest{-1};
  std::atomic<bool> m_progressPending{false};
  std::chrono::steady_clock::time_point m_progressShownAt;
  bool m_calcWithPitch = false;  // the worker extracts the pitch track too
  bool m_closing = false;
  bool m_guiLockHeld = false;
  bool m_soundReady = false;
  bool m_recoveryFailureLogged = false;
  // The sound on show, whose memos the list holds; empty after a failed open.
  // Saving and the recovery copy go by it, never by the file last asked for.
  bool m_deletingMemoTakes = false;  // a memo's takes are being deleted, the learner agreed
};

}  // namespace kivrel
