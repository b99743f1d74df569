/*
 * Runs tours on threads of their own: each works from a copied memo list, posts one event per memo
 * that passes the filter, and waits between posts. Run enters PlayStep or RecordStep holding the
 * GUI lock; a step that succeeds has let it go, so Run takes it again before the next memo. Sleep
 * and EnterLock watch the stop flag, and false from a helper unwinds to Entry. TourThreadList owns
 * the threads, which mark themselves finished and are joined from outside.
 */
#include "memo_tour.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

namespace kivrel {

std::vector<TourMemo> TourMemos(const MemoList& memos) {
  std::vector<TourMemo> out;
  out.reserve(memos.Count());
  for (const Memo& memo : memos) out.push_back({memo.m_marker.m_memoNo, memo.Priority()});
  return out;
}

// For five memos, a shown memo at position 1 gives 2 and one at position 4 gives 0. A number not
// found in the list also gives 0.
int TourStartPosition(const MemoList& memos, bool afterShownMemo, int currentMemo) {
  if (!afterShownMemo || currentMemo < 0) return 0;
  const int shown = memos.FindParam(currentMemo);
  if (shown == MemoList::kNotFound || size_t(shown) + 1 >= memos.Count()) return 0;
  return shown + 1;
}

int TourPause_ms(double executionSec, bool mute, bool takeLoaded) {
  // A span length from a damaged parameter block must not overflow the
  // pause; an hour is more than any memo needs.
  constexpr double kLongest_ms = 3600.0 * 1000.0;
  // A span of 2 s gives 2500 ms, or 1100 ms when muted; with a take loaded these become 5000 and
  // 2200.
  double pause = executionSec * (mute ? 300.0 : 1000.0) + 500.0;
  // Written as a negated test so that NaN, which fails the comparison, also ends here instead of
  // reaching the int conversion.
  if (!(pause > 0.0)) return 0;
  pause = std::min(pause, kLongest_ms);
  const int ms = int(pause);
  // The cap came before the doubling, so the result is at most 7,200,000, which fits an int.
  return takeLoaded ? ms * 2 : ms;
}

void SteadyTourClock::SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

MyThread::MyThread(TourHost& frame, TourLock& guiLock, TourClock& clock, const TourSettings& settings,
                   std::vector<TourMemo> memos, int tourStart)
    : m_tourMode(settings.m_tourModeSel == kTourRecord ? kTourRecord : kTourPlay),
      m_tourStart(tourStart > 0 ? tourStart : 0),
      m_frame(&frame),
      m_lock(guiLock),
      m_clock(clock),
      m_settings(settings),
      m_memos(std::move(memos)) {}

// Run can return with the lock held, so it is released here on every path, and before the end
// event is posted.
void MyThread::Entry() {
  const bool completed = Run();
  LeaveLock();
  if (completed) m_frame->PostTourEvent(kTourEnd, 0);
}

bool MyThread::Run() {
  if (!EnterLock()) return false;
  const size_t count = m_memos.size();
  bool firstShown = true;
  for (size_t k = 0; k < count; ++k) {
    if (TestDestroy()) return false;
    // With three memos and a start of 2 the order is 2, 0, 1.
    const TourMemo& memo = m_memos[(size_t(m_tourStart) + k) % count];
    if (!PassesPriorityFilter(memo.priority, m_settings.m_tourPriorityLimit)) continue;
    const bool stepped = m_tourMode == kTourRecord ? RecordStep(memo) : PlayStep(memo, firstShown);
    if (!stepped) return false;
    // Cleared by a memo that was shown, not by one filtered out, so the tour never opens with a
    // pause.
    firstShown = false;
    if (!EnterLock()) return false;
  }
  LeaveLock();
  // A stop that arrives after the last step still counts as stopped, so no end event follows it.
  return !TestDestroy();
}

bool MyThread::RecordStep(const TourMemo& memo) {
  if (!Post(kTourShowAndRecord, memo.number)) return false;
  // The window needs this lock to take the step up, so holding it through the wait would keep the
  // step pending.
  LeaveLock();
  if (!Sleep(100)) return false;
  // Until the window has taken the step up, no take runs yet; going on would
  // post the next memo while this one's take starts, and the window would
  // refuse that one's take.
  while (m_frame->StepPending())
    if (!Sleep(kTourLockPoll_ms)) return false;
  if (!EnterLock()) return false;
  // The window starts the take while handling the event; the next memo waits
  // until the learner's take is over.
  while (m_frame->RecordingRunning())
    if (!Sleep(500)) return false;
  if (!Sleep(500)) return false;
  LeaveLock();
  return true;
}

bool MyThread::PlayStep(const TourMemo& memo, bool firstShown) {
  if (!firstShown) {
    // The new memo is not posted yet, so these values still describe the one being listened to.
    const int pause = TourPause_ms(m_frame->ExecutionSec(), m_settings.m_tourMute, m_frame->TakeLoaded());
    if (!Sleep(pause)) return false;
  }
  if (m_settings.m_tourContainSsft) {
    if (!Post(kTourShowAndCalc, memo.number)) return false;
    LeaveLock();
    // The handler holds the GUI lock until the calculation ends, so entering
    // it afterwards waits for the calculation.
    if (!Sleep(1000)) return false;
    if (m_frame->TakeLoaded() && !Sleep(1000)) return false;
    return true;
  }
  if (!Post(kTourShowAndPlay, memo.number)) return false;
  LeaveLock();
  if (!Sleep(100) || !EnterLock()) return false;
  LeaveLock();
  return true;
}

bool MyThread::Post(TourEvent event, int number) {
  if (TestDestroy()) return false;
  m_frame->PostTourEvent(event, number);
  return true;
}

bool MyThread::Sleep(int ms) {
  while (ms > 0) {
    if (TestDestroy()) return false;
    const int piece = std::min(ms, kTourPausePiece_ms);
    m_clock.SleepMs(piece);
    ms -= piece;
  }
  return !TestDestroy();
}

bool MyThread::EnterLock() {
  if (m_holdingLock) return true;
  for (;;) {
    if (TestDestroy()) return false;
    if (m_lock.TryEnter()) break;
    m_clock.SleepMs(kTourLockPoll_ms);
  }
  m_holdingLock = true;
  return true;
}

void MyThread::LeaveLock() {
  if (!m_holdingLock) return;
  m_holdingLock = false;
  m_lock.Leave();
}

TourThreadList::StartResult TourThreadList::Start(TourHost& frame, TourLock& guiLock, TourClock& clock,
                                                  const TourSettings& settings, std::vector<TourMemo> memos,
                                                  int tourStart) {
  JoinFinished();
  std::shared_ptr<Slot> slot;
  try {
    slot = std::make_shared<Slot>();
    slot->tour = std::make_unique<MyThread>(frame, guiLock, clock, settings, std::move(memos), tourStart);
  } catch (const std::bad_alloc&) {
    return StartResult::kNotCreated;
  }
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_slots.push_back(slot);
  }
  try {
    // The raw pointer stays valid because a slot is let go only after its thread was joined.
    Slot* raw = slot.get();
    slot->thread = std::thread([this, raw] {
      raw->tour->Entry();
      OnExit(raw);
    });
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> hold(m_lock);
    // No thread will ever clear this slot's running flag, so left in the list it would count as a
    // running tour.
    m_slots.erase(std::find(m_slots.begin(), m_slots.end(), slot));
    return StartResult::kNotStarted;
  }
  return StartResult::kStarted;
}

void TourThreadList::OnExit(Slot* slot) {
  std::lock_guard<std::mutex> hold(m_lock);
  // A thread cannot join itself, so it only marks the slot; JoinFinished or StopLast does the
  // join.
  slot->running = false;
}

bool TourThreadList::StopLast() {
  std::shared_ptr<Slot> last;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it) {
      if ((*it)->running) {
        last = *it;
        m_slots.erase(std::next(it).base());
        break;
      }
    }
  }
  if (!last) return false;
  // Not under the list's lock: the ending thread takes it to leave the list.
  last->tour->RequestStop();
  if (last->thread.joinable()) last->thread.join();
  JoinFinished();
  return true;
}

void TourThreadList::StopAll() {
  while (StopLast()) {
  }
  JoinFinished();
}

size_t TourThreadList::RunningCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return size_t(std::count_if(m_slots.begin(), m_slots.end(), [](const auto& s) { return s->running; }));
}

void TourThreadList::JoinFinished() {
  std::vector<std::shared_ptr<Slot>> finished;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto it = m_slots.begin(); it != m_slots.end();) {
      if ((*it)->running) {
        ++it;
      } else {
        finished.push_back(*it);
        it = m_slots.erase(it);
      }
    }
  }
  for (const auto& slot : finished)
    if (slot->thread.joinable()) slot->thread.join();
}

}  // namespace kivrel
