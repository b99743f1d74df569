// The memo tour: its timing against a virtual clock, stop requests, the
// order and filter of the memos visited, record mode, and the hand-over of the
// GUI lock with a calculation on real threads.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "memos/memo_tour.h"

using namespace kivrel;

namespace {

struct Post {
  int event;
  int number;
  long long at_ms;
  bool operator==(const Post& o) const { return event == o.event && number == o.number && at_ms == o.at_ms; }
};

std::ostream& operator<<(std::ostream& out, const Post& p) {
  return out << '{' << p.event << ' ' << p.number << " @" << p.at_ms << '}';
}

// Virtual time: sleeping only moves the clock on. `onSleep` sees the time
// after each sleep (to stop the tour at a given moment).
class VirtualClock : public TourClock {
 public:
  void SleepMs(int ms) override {
    m_now += ms;
    m_longestSleep = std::max(m_longestSleep, ms);
    if (onSleep) onSleep(m_now);
  }
  long long Now() const { return m_now; }
  int LongestSleep() const { return m_longestSleep; }
  std::function<void(long long)> onSleep;

 private:
  long long m_now = 0;
  int m_longestSleep = 0;
};

// A lock for a tour run on the test's own thread: nobody else takes it.
class SoloLock : public TourLock {
 public:
  bool TryEnter() override {
    EXPECT_FALSE(m_held) << "entered twice";
    m_held = true;
    ++m_enters;
    return true;
  }
  void Leave() override {
    EXPECT_TRUE(m_held) << "left without holding";
    m_held = false;
  }
  bool Held() const { return m_held; }
  int Enters() const { return m_enters; }

 private:
  bool m_held = false;
  int m_enters = 0;
};

class RecordingHost : public TourHost {
 public:
  explicit RecordingHost(const VirtualClock& clock) : m_clock(clock) {}
  void PostTourEvent(TourEvent event, int number) override { posts.push_back({event, number, m_clock.Now()}); }
  double ExecutionSec() override { return executionSec; }
  bool TakeLoaded() override { return takeLoaded; }
  bool RecordingRunning() override { return m_clock.Now() >= takenUp_ms && recordingUntil_ms > m_clock.Now(); }
  bool StepPending() override { return takenUp_ms > m_clock.Now(); }

  std::vector<Post> posts;
  double executionSec = 2.0;
  bool takeLoaded = false;
  long long recordingUntil_ms = 0;
  long long takenUp_ms = 0;  // a busy window takes the first step up this late

 private:
  const VirtualClock& m_clock;
};

std::vector<TourMemo> Memos(std::initializer_list<int> priorities) {
  std::vector<TourMemo> memos;
  int number = 10;
  for (int p : priorities) memos.push_back({number++, p});
  return memos;
}

TourSettings Play(bool mute = false, bool calc = false, int limit = 2) {
  TourSettings s;
  s.m_tourMute = mute;
  s.m_tourContainSsft = calc;
  s.m_tourPriorityLimit = limit;
  return s;
}

struct SoloRun {
  VirtualClock clock;
  SoloLock lock;
  RecordingHost host{clock};
  void Run(const TourSettings& settings, std::vector<TourMemo> memos, int start = 0) {
    MyThread tour(host, lock, clock, settings, std::move(memos), start);
    tour.Entry();
    EXPECT_FALSE(lock.Held());
    EXPECT_LE(clock.LongestSleep(), kTourPausePiece_ms);
  }
};

}  // namespace

TEST(MemoTour, PauseLengths) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double sec;
    bool mute, take;
    int ms;
  } cases[] = {
      {2.0, false, false, 2500}, {2.0, true, false, 1100}, {2.0, false, true, 5000},
      {0.1234, true, false, 537}, {-5.0, false, false, 0}, {nan, false, true, 0},
      {1e300, false, false, 3600000},
  };
  for (const auto& c : cases) EXPECT_EQ(TourPause_ms(c.sec, c.mute, c.take), c.ms) << c.sec;
}

TEST(MemoTour, PlayTimings) {
  using P = std::vector<Post>;
  const struct {
    const char* name;
    TourSettings settings;
    bool take;
    P posts;
  } cases[] = {
      // 100 ms after each post, then the 2.5 s pause before the next memo.
      {"plain", Play(), false, P{{5057, 10, 0}, {5057, 11, 2600}, {5057, 12, 5200}, {5073, 0, 5300}}},
      {"muted", Play(true), false, P{{5057, 10, 0}, {5057, 11, 1200}, {5057, 12, 2400}, {5073, 0, 2500}}},
      {"take", Play(), true, P{{5057, 10, 0}, {5057, 11, 5100}, {5057, 12, 10200}, {5073, 0, 10300}}},
      // A second for the calculation, another when a take is loaded.
      {"calc", Play(false, true), false, P{{5056, 10, 0}, {5056, 11, 3500}, {5056, 12, 7000}, {5073, 0, 8000}}},
      {"calc take", Play(false, true), true,
       P{{5056, 10, 0}, {5056, 11, 7000}, {5056, 12, 14000}, {5073, 0, 16000}}},
  };
  for (const auto& c : cases) {
    SoloRun run;
    run.host.takeLoaded = c.take;
    run.Run(c.settings, Memos({0, 0, 0}));
    EXPECT_EQ(run.host.posts, c.posts) << c.name;
  }
}

TEST(MemoTour, WrapsFromTheStartAndHonoursTheFilter) {
  // Priorities of memos 10..14: high, low, medium, high, low. Starting at
  // position 3 with "優先度 高 以上": memos 13 and 10 only; the first one
  // shown gets no pause even though a skipped memo came before it.
  SoloRun run;
  run.Run(Play(false, false, 0), Memos({0, 2, 1, 0, 2}), 3);
  EXPECT_EQ(run.host.posts, (std::vector<Post>{{5057, 13, 0}, {5057, 10, 2600}, {5073, 0, 2700}}));

  SoloRun medium;
  medium.Run(Play(true, false, 1), Memos({2, 2, 1, 0, 2}), 4);
  EXPECT_EQ(medium.host.posts, (std::vector<Post>{{5057, 12, 0}, {5057, 13, 1200}, {5073, 0, 1300}}));

  SoloRun none;
  none.Run(Play(false, false, 0), Memos({1, 2}));
  EXPECT_EQ(none.host.posts, (std::vector<Post>{{5073, 0, 0}}));

  SoloRun empty;
  empty.Run(Play(), {});
  EXPECT_EQ(empty.host.posts, (std::vector<Post>{{5073, 0, 0}}));
}

TEST(MemoTour, StartPositionContinuesAfterTheShownMemo) {
  MemoList list;
  for (int n : {4, 7, 9}) {
    Memo m;
    m.m_param.m_memoNo = m.m_marker.m_memoNo = n;
    m.m_marker.m_priority = n == 7 ? "1" : "";
    list.Append(m);
  }
  EXPECT_EQ(TourStartPosition(list, false, 7), 0);
  EXPECT_EQ(TourStartPosition(list, true, 4), 1);
  EXPECT_EQ(TourStartPosition(list, true, 7), 2);
  EXPECT_EQ(TourStartPosition(list, true, 9), 0);  // the last memo: wrap to the first
  EXPECT_EQ(TourStartPosition(list, true, -1), 0);
  EXPECT_EQ(TourStartPosition(list, true, 5), 0);
  const std::vector<TourMemo> memos = TourMemos(list);
  ASSERT_EQ(memos.size(), 3u);
  EXPECT_EQ(memos[1].number, 7);
  EXPECT_EQ(memos[1].priority, 1);
}

TEST(MemoTour, RecordModeWaitsForTheTake) {
  SoloRun run;
  TourSettings s = Play();
  s.m_tourModeSel = kTourRecord;
  // The take of the first memo lasts until 1700 ms: checked every 500 ms from
  // 100 ms on, then half a second more.
  run.host.recordingUntil_ms = 1700;
  run.Run(s, Memos({0, 0}));
  EXPECT_EQ(run.host.posts, (std::vector<Post>{{5058, 10, 0}, {5058, 11, 2600}, {5073, 0, 3200}}));

  // A busy window takes the step up only at 900 ms: the tour waits for it
  // (in short pieces, without the lock) before it watches the take, rather
  // than posting the next memo while this one's take is about to start.
  SoloRun late;
  late.host.takenUp_ms = 900;
  late.host.recordingUntil_ms = 2500;
  late.Run(s, Memos({0, 0}));
  EXPECT_EQ(late.host.posts, (std::vector<Post>{{5058, 10, 0}, {5058, 11, 3400}, {5073, 0, 4000}}));
}

TEST(MemoTour, StopEndsWithinHalfASecondAndPostsNothingMore) {
  TourSettings record;
  record.m_tourModeSel = kTourRecord;
  const struct {
    const char* name;
    TourSettings settings;
    double sec;
    long long stopAt_ms;
    size_t posts;
  } cases[] = {
      {"in a long pause", Play(), 20.0, 1000, 1},
      {"after a post", Play(), 2.0, 5250, 3},
      {"during a calculation", Play(false, true), 2.0, 3600, 2},
      {"waiting for a take", record, 2.0, 30000, 1},
  };
  for (const auto& c : cases) {
    SoloRun run;
    run.host.recordingUntil_ms = 1000000;
    run.host.executionSec = c.sec;
    MyThread tour(run.host, run.lock, run.clock, c.settings, Memos({0, 0, 0}), 0);
    run.clock.onSleep = [&](long long now) {
      if (now >= c.stopAt_ms) tour.RequestStop();
    };
    tour.Entry();
    EXPECT_LT(run.clock.Now(), c.stopAt_ms + kTourPausePiece_ms) << c.name;
    EXPECT_EQ(run.host.posts.size(), c.posts) << c.name;
    for (const Post& p : run.host.posts) EXPECT_NE(p.event, kTourEnd) << c.name;
    EXPECT_FALSE(run.lock.Held()) << c.name;
  }
}

namespace {

// The GUI lock shared by a tour thread and the test thread, which plays the
// window: it takes the lock while it handles an event, and keeps it through a
// calculation as the window does. Leaving a lock another thread holds is
// recorded as a fault.
class SharedLock : public TourLock {
 public:
  bool TryEnter() override {
    if (m_mutex.try_lock()) {
      m_owner = std::this_thread::get_id();
      return true;
    }
    ++failedTries;
    return false;
  }
  void Enter() {
    m_mutex.lock();
    m_owner = std::this_thread::get_id();
  }
  void Leave() override {
    if (m_owner != std::this_thread::get_id()) {
      foreignLeave = true;
      return;
    }
    m_owner = std::thread::id();
    m_mutex.unlock();
  }
  std::atomic<int> failedTries{0};
  std::atomic<bool> foreignLeave{false};

 private:
  std::mutex m_mutex;
  std::thread::id m_owner;  // written only by the thread that holds m_mutex
};

// Events queue up for the test thread. The window handles events while the
// tour sleeps after posting; here the tour's sleeps wait until the test thread
// has taken every posted event, which makes the hand-over deterministic.
class QueueHost : public TourHost, public TourClock {
 public:
  void PostTourEvent(TourEvent event, int number) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_queue.push_back({event, number, 0});
    ++m_posted;
    m_changed.notify_all();
  }
  double ExecutionSec() override { return executionSec; }
  bool TakeLoaded() override { return false; }
  bool RecordingRunning() override { return false; }

  void SleepMs(int) override {
    if (!gate) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return;
    }
    std::unique_lock<std::mutex> hold(m_mutex);
    m_changed.wait(hold, [this] { return m_taken == m_posted; });
    hold.unlock();
    std::this_thread::yield();
  }

  Post Take() {
    std::unique_lock<std::mutex> hold(m_mutex);
    m_changed.wait(hold, [this] { return !m_queue.empty(); });
    const Post p = m_queue.front();
    m_queue.pop_front();
    return p;
  }
  // The event is being handled: the tour may go on sleeping.
  void Handled() {
    std::lock_guard<std::mutex> hold(m_mutex);
    ++m_taken;
    m_changed.notify_all();
  }
  size_t Waiting() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_queue.size();
  }

  // Set before the tour starts: without the gate each sleep takes a real
  // millisecond, so an hour's pause lasts seconds.
  bool gate = true;
  double executionSec = 2.0;

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Post> m_queue;
  int m_posted = 0, m_taken = 0;
};

void WaitForFailedTries(const SharedLock& lock, int atLeast) {
  while (lock.failedTries.load() < atLeast) std::this_thread::yield();
}

}  // namespace

TEST(MemoTourThreads, EachStepWaitsForTheCalculation) {
  SharedLock lock;
  QueueHost host;
  TourThreadList threads;
  ASSERT_EQ(threads.Start(host, lock, host, Play(false, true), Memos({0, 0}), 0),
            TourThreadList::StartResult::kStarted);
  EXPECT_EQ(threads.RunningCount(), 1u);
  for (int number : {10, 11}) {
    const Post p = host.Take();
    EXPECT_EQ(p.event, kTourShowAndCalc);
    EXPECT_EQ(p.number, number);
    lock.Enter();  // the handler starts the calculation, which keeps the lock
    host.Handled();
    const int before = lock.failedTries.load();
    WaitForFailedTries(lock, before + 3);
    EXPECT_EQ(host.Waiting(), 0u) << "the tour went on during the calculation";
    lock.Leave();  // the calculation has finished
  }
  EXPECT_EQ(host.Take().event, kTourEnd);
  host.Handled();
  threads.StopAll();
  EXPECT_EQ(threads.RunningCount(), 0u);
  EXPECT_FALSE(lock.foreignLeave);
}

TEST(MemoTourThreads, StopWhileTheWindowHoldsTheLockDoesNotDeadlock) {
  SharedLock lock;
  QueueHost host;
  TourThreadList threads;
  EXPECT_FALSE(threads.StopLast());  // nothing runs yet
  ASSERT_EQ(threads.Start(host, lock, host, Play(false, true), Memos({0, 0, 0}), 0),
            TourThreadList::StartResult::kStarted);
  EXPECT_EQ(host.Take().event, kTourShowAndCalc);
  lock.Enter();
  host.Handled();
  WaitForFailedTries(lock, 2);  // the tour is waiting for the lock
  EXPECT_TRUE(threads.StopLast());
  EXPECT_EQ(threads.RunningCount(), 0u);
  EXPECT_FALSE(threads.StopLast());
  lock.Leave();
  EXPECT_EQ(host.Waiting(), 0u);  // no end event after a stop
  EXPECT_FALSE(lock.foreignLeave);
}

TEST(MemoTourThreads, ClosingTheListStopsAToursPause) {
  SharedLock lock;
  QueueHost host;
  host.gate = false;
  host.executionSec = 3600.0;
  {
    TourThreadList threads;
    ASSERT_EQ(threads.Start(host, lock, host, Play(), Memos({0, 0, 0}), 0), TourThreadList::StartResult::kStarted);
    EXPECT_EQ(host.Take().event, kTourShowAndPlay);
  }  // the application object goes away with the tour in its pause
  EXPECT_EQ(host.Waiting(), 0u);
  EXPECT_TRUE(lock.TryEnter());  // the tour did not keep the lock
  lock.Leave();
}
