// The memo tour: a thread of its own walks through the memo list, asks the
// window to show (and play, analyse or record) one memo after another, and
// pauses long enough to listen. It never touches the window: it posts events
// that the window handles on its main thread, in posting order, and between
// its steps it takes the application-wide GUI lock, so a step waits for a
// running calculation. Sleeping and the lock come in through small interfaces
// so that the window supplies the real ones and the tests their own.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "memos/memo_list.h"

namespace kivrel {

namespace tour_messages {
inline constexpr const char* kStarting = " メモの順次表示を始めます。";
inline constexpr const char* kEnding = " メモの順次表示を終わります。";
inline constexpr const char* kThreadNotCreated = " thread の生成ができませんでした。";
inline constexpr const char* kThreadNotStarted = " thread を開始できませんでした。";
inline constexpr const char* kThreadEnded = " thread を終了しました。";
inline constexpr const char* kThreadNotRunning = " thread は動いていません。";
}  // namespace tour_messages

// What the tour asks the window to do; the values are the window's command ids.
enum TourEvent : int {
  kTourShowAndCalc = 5056,    // show the memo and calculate its time-frequency display
  kTourShowAndPlay = 5057,    // show the memo and play it
  kTourShowAndRecord = 5058,  // show the memo and record a take
  kTourEnd = 5073,            // the tour is over (the number carries nothing)
};

enum TourMode : int { kTourPlay = 0, kTourRecord = 1 };

// The window's settings as they were when the tour started; they hold for the
// whole tour.
struct TourSettings {
  bool m_tourContainSsft = false;  // also calculate each memo's time-frequency display
  bool m_tourMute = false;         // muted: shorter pauses
  int m_tourPriorityLimit = 0;     // priority filter selection
  int m_tourModeSel = kTourPlay;   // practice-mode choice: play or record
};

// One memo as the tour sees it: the number to post and the priority the
// filter tests. The memo list cannot change while a tour runs (every command
// that changes it is refused meanwhile), so the tour works on this copy and
// never reads the window's list from its thread.
struct TourMemo {
  int number = 0;
  int priority = 0;
};
std::vector<TourMemo> TourMemos(const MemoList& memos);

// Where a tour starts: at the first memo, or, to continue, right after the
// shown memo (wrapping to the first after the last, or when none is shown).
int TourStartPosition(const MemoList& memos, bool afterShownMemo, int currentMemo);

// The pause before each memo but the first, long enough to listen to the one
// before: the span's length (shortened when muted) plus half a second,
// doubled when that memo's take was loaded and plays too.
int TourPause_ms(double executionSec, bool mute, bool takeLoaded);

// Pauses are slept in pieces no longer than this, with a stop check after
// each, so a stop request ends the tour within half a second.
inline constexpr int kTourPausePiece_ms = 500;
// How often a tour waiting for the GUI lock looks again (and for a stop).
inline constexpr int kTourLockPoll_ms = 10;

// The window as the tour thread sees it. Every call comes from the tour thread.
class TourHost {
 public:
  virtual ~TourHost() = default;
  // Queues the event for the main thread (wxQueueEvent or the like) and
  // returns at once; it is called while the tour holds the GUI lock, so it must
  // not wait for the main thread.
  virtual void PostTourEvent(TourEvent event, int memoNumber) = 0;
  // Length of the analysed span in seconds. Asked while the tour holds the GUI
  // lock, which the tour's own event handlers also hold when they change it.
  virtual double ExecutionSec() = 0;
  // Whether the shown memo's take is loaded, and whether a recording runs.
  // Asked with or without the GUI lock, while the main thread may be changing
  // them: answer from atomic flags.
  virtual bool TakeLoaded() = 0;
  virtual bool RecordingRunning() = 0;
  // Whether a posted "show and record" is still waiting in the window's queue
  // (a busy window takes it up late). Asked without the GUI lock, which the
  // window holds while it takes the step up; answer from an atomic flag.
  virtual bool StepPending() { return false; }
};

// The application-wide GUI lock. The tour never blocks on it: it tries, and
// while the lock is taken it sleeps a little and looks for a stop request, so
// that the window can stop the tour while it holds the lock itself.
class TourLock {
 public:
  virtual ~TourLock() = default;
  virtual bool TryEnter() = 0;
  virtual void Leave() = 0;
};

class TourClock {
 public:
  virtual ~TourClock() = default;
  virtual void SleepMs(int ms) = 0;
};

// Real time.
class SteadyTourClock : public TourClock {
 public:
  void SleepMs(int ms) override;
};

// One tour. Entry runs it to its end (then posts kTourEnd) or until a stop
// request; a stopped tour posts nothing more, since the stop command does what
// the end event would. The lock is never held when Entry returns.
class MyThread {
 public:
  MyThread(TourHost& frame, TourLock& guiLock, TourClock& clock, const TourSettings& settings,
           std::vector<TourMemo> memos, int tourStart);

  void Entry();
  // Safe from any thread; the tour ends at its next stop check.
  void RequestStop() { m_stop.store(true); }
  bool TestDestroy() const { return m_stop.load(); }

  const int m_tourMode;   // kTourPlay or kTourRecord
  const int m_tourStart;  // list position of the first memo
  TourHost* const m_frame;

 private:
  bool Run();
  bool PlayStep(const TourMemo& memo, bool firstShown);
  bool RecordStep(const TourMemo& memo);
  bool Post(TourEvent event, int number);
  bool Sleep(int ms);
  bool EnterLock();
  void LeaveLock();

  TourLock& m_lock;
  TourClock& m_clock;
  const TourSettings m_settings;
  const std::vector<TourMemo> m_memos;
  bool m_holdingLock = false;  // touched by the tour thread only
  std::atomic<bool> m_stop{false};
};

// The running tour threads, owned by the application object. A thread leaves
// the list when its tour ends; the stop command stops the last one and waits
// for it. Start, StopLast and StopAll are for one thread (the main thread).
class TourThreadList {
 public:
  enum class StartResult { kStarted, kNotCreated, kNotStarted };

  TourThreadList() = default;
  ~TourThreadList() { StopAll(); }
  TourThreadList(const TourThreadList&) = delete;
  TourThreadList& operator=(const TourThreadList&) = delete;

  // Creates a tour and runs it on a new thread.
  StartResult Start(TourHost& frame, TourLock& guiLock, TourClock& clock, const TourSettings& settings,
                    std::vector<TourMemo> memos, int tourStart);
  // Asks the last running tour to stop and waits until its thread has ended;
  // false when no tour runs. The caller may hold the GUI lock meanwhile.
  bool StopLast();
  // Stops every tour (the window is closing).
  void StopAll();
  size_t RunningCount() const;

 private:
  struct Slot {
    std::unique_ptr<MyThread> tour;
    std::thread thread;
    bool running = true;  // guarded by m_lock
  };
  void OnExit(Slot* slot);
  void JoinFinished();

  mutable std::mutex m_lock;
  std::vector<std::shared_ptr<Slot>> m_slots;
};

}  // namespace kivrel
