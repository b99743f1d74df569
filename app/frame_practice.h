// The window's side of practice: the memo tour's thread talks to the window
// only through this glue (posted events, atomic copies of the flags it reads,
// the GUI lock it tries), and the dictation state lives here between checks.
#pragma once

#include <wx/thread.h>
#include <wx/timer.h>

#include <atomic>

#include "memos/dictation.h"
#include "memos/memo_tour.h"

namespace kivrel {

class MyFrame;

class FramePractice : public TourHost, public TourLock {
 public:
  explicit FramePractice(MyFrame& frame);
  ~FramePractice() override;

  // TourHost, called on the tour thread.
  void PostTourEvent(TourEvent event, int memoNumber) override;
  double ExecutionSec() override { return m_executionSec.load(); }
  bool TakeLoaded() override { return m_takeLoaded.load(); }
  bool RecordingRunning() override { return m_recordingRunning.load(); }
  bool StepPending() override { return m_stepPending.load(); }

  // TourLock: the application's GUI lock, or our own when no application
  // object of ours runs.
  bool TryEnter() override { return GuiLock().TryEnter(); }
  void Leave() override { GuiLock().Leave(); }
  wxCriticalSection& GuiLock();

  TourThreadList& Tours();
  TourClock& Clock() { return m_clock; }
  Dictation& Dictator() { return m_dictation; }

  // The window has handled the "show and record" it was posted (taken the
  // take up, or skipped the step); on the main thread.
  void StepTakenUp() { m_stepPending.store(false); }

  // Copies the window's flags for the tour thread; on the main thread only.
  void RefreshCopies();
  // Keeps the copies fresh while a tour runs (a recording ends on its own).
  void StartRefreshing() { m_refresh.Start(50); }
  void StopRefreshing() { m_refresh.Stop(); }

 private:
  class RefreshTimer : public wxTimer {
   public:
    explicit RefreshTimer(FramePractice& owner) : m_owner(owner) {}
    void Notify() override { m_owner.RefreshCopies(); }

   private:
    FramePractice& m_owner;
  };

  MyFrame& m_frame;
  std::atomic<double> m_executionSec{0.0};
  std::atomic<bool> m_takeLoaded{false};
  std::atomic<bool> m_recordingRunning{false};
  std::atomic<bool> m_stepPending{false};
  SteadyTourClock m_clock;
  Dictation m_dictation;
  RefreshTimer m_refresh{*this};
  // Used only when the application object is not ours (a host that embeds the window).
  wxCriticalSection m_ownLock;
  TourThreadList m_ownTours;
};

}  // namespace kivrel
