#include "platform/interrupt.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace kivrel {

namespace {

constexpr int kSlots = 32;
constexpr size_t kLongestPath = 4096;

// Read by the handler, which may only look at plain memory: a slot's path is
// complete before its flag is set, and its flag is cleared before it changes.
struct Slot {
  char path[kLongestPath];
  volatile sig_atomic_t used;
};
Slot g_slots[kSlots];
std::mutex g_slotLock;  // between threads; the handler takes no lock

std::atomic<bool>* volatile g_cancelFlag = nullptr;
volatile sig_atomic_t g_pending = 0;

void RemoveRegistered() {
  for (Slot& slot : g_slots)
    if (slot.used) ::unlink(slot.path);
}

[[noreturn]] void Die(int sig) {
  RemoveRegistered();
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // only if the signal was ignored after all
}

void OnSignal(int sig) {
  if (std::atomic<bool>* flag = g_cancelFlag) {
    g_pending = sig;
    flag->store(true);
    return;
  }
  Die(sig);
}

// Blocks the three signals for the life of the object.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGHUP, SIGTERM}) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &m_old);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }

 private:
  sigset_t m_old;
};

}  // namespace

void InstallInterruptHandling() {
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGHUP, SIGTERM}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGINT, SIGHUP, SIGTERM}) {
    struct sigaction old = {};
    // A signal ignored by whoever started us (nohup, a background job) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

void CancelOnInterrupt(std::atomic<bool>* flag) { g_cancelFlag = flag; }

int PendingInterrupt() { return g_pending; }

void DieIfInterrupted() {
  if (g_pending) Die(g_pending);
}

void RegisterCleanupFile(const std::string& path) {
  if (path.size() >= kLongestPath) return;
  std::lock_guard<std::mutex> hold(g_slotLock);
  SignalsHeld held;
  Slot* free = nullptr;
  for (Slot& slot : g_slots) {
    struct stat st;
    // A slot whose file is gone (renamed or removed by its writer) is free again.
    if (!slot.used || ::lstat(slot.path, &st) != 0) {
      slot.used = 0;
      if (!free) free = &slot;
    }
  }
  if (!free) return;
  std::memcpy(free->path, path.c_str(), path.size() + 1);
  free->used = 1;
}

void ForgetCleanupFile(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_slotLock);
  SignalsHeld held;
  for (Slot& slot : g_slots)
    if (slot.used && path == slot.path) slot.used = 0;
}

}  // namespace kivrel
