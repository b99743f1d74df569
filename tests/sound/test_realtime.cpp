// Behaviour that depends on the sound really taking its time: a pulseaudio
// server of the test's own with a null sink paces playback and recording as a
// sound card would. The timers run by the wall clock here. Without pulseaudio
// the tests are skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>

#include "sound/playback.h"
#include "sound/recorder.h"
#include "sound_test_support.h"

// Runs Playback and Recorder against a private sound server and checks how much real time passes.
// PacedRig starts PulseServer first, because that redirects the environment the server and the
// audio libraries read, and then connects the sound timers to the methods that serve them. A test
// starts playing or recording and calls WallClockTimers::Pump, which runs due handlers on the
// test's own thread until a condition holds. The time checks are lower bounds, since a busy
// machine can make sound late but not early. The declaration of environ lets posix_spawnp hand the
// redirected environment to the server.
extern char** environ;

using namespace kivrel;
using namespace kivrel_test;

namespace {

using WallClock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a test cannot distort a
// duration.
double SecondsSince(WallClock::time_point start) {
  return std::chrono::duration<double>(WallClock::now() - start).count();
}

// Sets a variable for the whole process while the object lives, then puts the earlier state back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    // An unset variable and an empty one are different states: the destructor unsets the first and
    // restores the second.
    had_ = old != nullptr;
    // The text is copied before setenv runs, because setenv may invalidate the pointer that getenv
    // returned.
    if (had_) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// A pulseaudio server with one null sink, living in the test's own folder, and
// an ALSA configuration that sends the default device to it.
class PulseServer {
 public:
  // Works in stages and returns at the first that fails, leaving the reason in why_ and ready_
  // false. The destructor still runs after such a return, so a server that started but proved
  // unusable is stopped too.
  explicit PulseServer(const TempDir& dir)
      : home_(dir.File("home")), runtime_(dir.File("runtime")), conf_(dir.File("asound.conf")) {
    ::mkdir(home_.c_str(), 0700);
    ::mkdir(runtime_.c_str(), 0700);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before anything can read it.
    std::ofstream(conf_) << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
    // These must be in place before the spawn, since the server inherits them, and must stay while
    // the tests use sound, since this process finds the server through them.
    env_.push_back(std::make_unique<ScopedEnv>("HOME", home_));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime_));
    env_.push_back(std::make_unique<ScopedEnv>("ALSA_CONFIG_PATH", conf_));

    const std::string log = dir.File("pulse.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the open of descriptor 1, so that stderr joins stdout in the log. The other way
    // round it would go to the test's own stdout.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Staying in the foreground keeps the server our direct child, so pid_ is the process to
    // signal and reap. With -n the default script is not loaded, which leaves just the two modules
    // named here, and the negative idle time stops the server from exiting between sounds.
    const char* argv[] = {"pulseaudio",
                          "--daemonize=no",
                          "--exit-idle-time=-1",
                          "-n",
                          "--load=module-null-sink sink_name=nul",
                          "--load=module-native-protocol-unix",
                          nullptr};
    // A failed spawn may leave pid_ unspecified, so it is set to 0, the value that means there is
    // no child.
    if (posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ == 0) {
      why_ = "pulseaudio cannot be started";
      return;
    }
    const std::string socket = runtime_ + "/pulse/native";
    // A successful spawn does not mean the server is listening yet, so the socket's appearance is
    // awaited for up to 15 seconds.
    if (!WaitFor([&] { return ::access(socket.c_str(), F_OK) == 0; }, 15000)) {
      why_ = "pulseaudio did not open its socket";
      return;
    }
    // PortAudio reads the new configuration at its next probe.
    if (!PortAudioSoundSystem().HasOutput() || !PortAudioSoundSystem().HasInput()) {
      why_ = "PortAudio does not reach the pulseaudio null sink";
      return;
    }
    // Set last, so ready() is true only when the server runs, its socket exists and both
    // directions are reachable.
    ready_ = true;
  }
  ~PulseServer() {
    // The server is reaped before the environment is restored. The wait also ensures it no longer
    // writes into the test's folder when TempDir goes.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    env_.clear();
  }
  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }

 private:
  std::string home_, runtime_, conf_, why_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  pid_t pid_ = 0;
  bool ready_ = false;
};

// The window's timers run by the wall clock: Pump fires every due timer's
// handler until `done` holds.
class WallClockTimers : public TimerPort {
 public:
  std::map<SoundTimer, std::function<void()>> handlers;

  void StartTimer(SoundTimer timer, int intervalMs) override {
    const std::chrono::milliseconds interval(intervalMs);
    // Starting a timer that already runs replaces its entry, so the interval counts afresh from
    // now.
    timers_[timer] = {interval, WallClock::now() + interval};
  }
  void StopTimer(SoundTimer timer) override { timers_.erase(timer); }
  bool Running(SoundTimer timer) const { return timers_.count(timer) != 0; }

  // Returns true once `done` holds and false when limitMs has passed first. `done` is tested
  // before the deadline and only between passes, so a condition met during the last pass still
  // counts as success.
  bool Pump(const std::function<bool()>& done, int limitMs) {
    const auto until = WallClock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
      if (WallClock::now() > until) return false;
      const auto now = WallClock::now();
      // Iterates over a copy because handlers may start or stop timers, which would change timers_
      // under the loop.
      for (auto& [timer, state] : std::map<SoundTimer, Timer>(timers_)) {
        // The second test skips a timer that an earlier handler of the same pass has stopped; it
        // is still in the copy.
        if (state.due > now || !timers_.count(timer)) continue;
        // The next due time is set before the handler runs, so a stop or restart made by the
        // handler is not overwritten. It counts from now and not from the old due time, so late
        // ticks are not made up in a burst.
        timers_[timer].due = now + state.interval;
        if (handlers.count(timer)) handlers[timer]();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  struct Timer {
    std::chrono::milliseconds interval{0};
    WallClock::time_point due;
  };
  std::map<SoundTimer, Timer> timers_;
};

// Member order matters: members are destroyed in reverse, so the window and timers go before the
// server, and the folder that the server writes to goes last.
struct PacedRig {
  TempDir dir{"paced"};
  std::unique_ptr<PulseServer> pulse;
  FakeWindow window;
  WallClockTimers timers;
  std::unique_ptr<Playback> playback;
  std::unique_ptr<Recorder> recorder;

  PacedRig(int samples, int rate, int bound = 441000) {
    pulse = std::make_unique<PulseServer>(dir);
    // ASSERT macros cannot be used in a constructor, so a failed open is recorded and construction
    // goes on.
    EXPECT_TRUE(window.sound.Open(dir.File("lesson.wav"), Signature(samples), rate, bound));
    window.basePath = dir.File("lesson");
    playback = std::make_unique<Playback>(window, timers, window.log.Sink());
    // Only the program folder is set, so unlike RecorderRig no fake device or fixed clock is put
    // in.
    SoundFileContext context;
    context.programFolder = [this]() -> std::optional<std::string> { return dir.path(); };
    recorder = std::make_unique<Recorder>(window, *playback, timers, window.log.Sink(), context);
    timers.handlers[SoundTimer::kPlayCursor] = [this] { playback->OnPlayCursorTimer(); };
    timers.handlers[SoundTimer::kRecordCursor] = [this] { playback->OnRecordCursorTimer(); };
    timers.handlers[SoundTimer::kStreamPlay] = [this] { playback->OnStreamPlayTimer(); };
    timers.handlers[SoundTimer::kWaitRec] = [this] { recorder->OnWaitRecTimer(); };
    timers.handlers[SoundTimer::kRecordStream] = [this] { recorder->OnRecordStreamTimer(); };
  }
  ~PacedRig() {
    // The recorder was given a reference to the playback, so it goes first.
    recorder.reset();
    playback.reset();
  }
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and must
// therefore end the test body itself.
#define SKIP_WITHOUT_PULSE(rig) \
  if (!(rig).pulse->ready()) GTEST_SKIP() << (rig).pulse->why()

}  // namespace

TEST(Paced, TheCursorRunsAlongWhileTheRangeSounds) {
  PacedRig rig(60000, 44100);
  SKIP_WITHOUT_PULSE(rig);
  rig.window.soundRange = {0, 44100};  // one second
  const auto start = WallClock::now();
  rig.playback->OnPlay();
  ASSERT_TRUE(rig.playback->Sound() && rig.playback->Sound()->IsPlaying());

  bool soundingAtFifthTick = false;
  // Replaces the rig's handler with one that also samples the sound. The fifth tick falls near 5 x
  // 94 = 470 ms, about halfway through the second, so the sound must still be playing.
  rig.timers.handlers[SoundTimer::kPlayCursor] = [&] {
    rig.playback->OnPlayCursorTimer();
    if (rig.window.cursorShown.size() == 5) soundingAtFifthTick = rig.playback->Sound()->IsPlaying();
  };
  ASSERT_TRUE(rig.timers.Pump([&] { return !rig.timers.Running(SoundTimer::kPlayCursor); }, 10000));
  const double cursorDone = SecondsSince(start);
  // The ticks cover about 940 ms of a 1000 ms sound, so the end of the sound is awaited
  // separately.
  ASSERT_TRUE(WaitFor([&] { return !rig.playback->Sound()->IsPlaying(); }, 10000));
  const double soundDone = SecondsSince(start);

  // Ten ticks of 94 ms, each 4009 samples on.
  ASSERT_EQ(rig.window.cursorShown.size(), 10u);
  EXPECT_EQ(rig.window.cursorShown.back().second, 40090);
  EXPECT_GE(cursorDone, 0.9);
  EXPECT_TRUE(soundingAtFifthTick);
  EXPECT_GE(soundDone, 0.95) << "a second of sound took " << soundDone << " s";
}

TEST(Paced, ContinuousPlayTurnsOverBlocksWhileTheStreamPlays) {
  // 3.5 s at 16 kHz in blocks of one second.
  PacedRig rig(56000, 16000, 16000);
  SKIP_WITHOUT_PULSE(rig);
  // Half a second is selected, yet 3.5 s are expected to play: the selection does not limit
  // continuous play.
  rig.window.soundRange = {0, 8000};
  const auto start = WallClock::now();
  rig.playback->StartContinuousPlay();
  ASSERT_TRUE(rig.playback->ContinuousPlayRunning());

  std::vector<double> moveTimes;
  rig.timers.handlers[SoundTimer::kStreamPlay] = [&] {
    // Comparing the count before and after the call picks out the ticks that moved the block.
    const size_t before = rig.window.blockMoves.size();
    rig.playback->OnStreamPlayTimer();
    if (rig.window.blockMoves.size() != before) moveTimes.push_back(SecondsSince(start));
  };
  ASSERT_TRUE(rig.timers.Pump([&] { return !rig.playback->ContinuousPlayRunning(); }, 30000));
  const double ended = SecondsSince(start);

  ASSERT_EQ(rig.window.blockMoves.size(), 3u);
  EXPECT_EQ(rig.window.blockMoves[0].distance, 16000);
  EXPECT_EQ(rig.window.blockMoves[1].distance, 16000);
  // The last move is cut short at the end of the sound: 16000 + 16000 + 7999 = 39999, one below
  // 56000 - 16000.
  EXPECT_EQ(rig.window.blockMoves[2].distance, 7999);
  EXPECT_EQ(rig.window.sound.wave->m_startPos, 39999);
  EXPECT_GE(moveTimes[0], 0.98);  // one block period of 995 ms
  EXPECT_GE(moveTimes[2], 2.9);
  EXPECT_GE(ended, 3.4) << "3.5 s of sound ended after " << ended << " s";
  const std::vector<std::string> log = rig.window.log.Texts();
  EXPECT_EQ(log.front(), "start cont play");
  EXPECT_EQ(log.back(), "stream timer stoped.");
}

TEST(Paced, RepeatingRecordsAfterTheModelHasEnded) {
  // A span of 19,456 samples at 16 kHz: 1216 ms of model, then 300 ms, then 2 s of take.
  PacedRig rig(20000, 16000);
  SKIP_WITHOUT_PULSE(rig);
  rig.window.practiceMode = 1;
  const auto start = WallClock::now();
  rig.recorder->StartRecording();
  ASSERT_TRUE(rig.window.recording);
  ASSERT_TRUE(rig.playback->Sound());
  EXPECT_EQ(rig.playback->Sound()->Frames(), 19456u);  // the model plays the whole span

  // Stays negative if the wait timer never fires, which makes the lower bound below fail.
  double recordingStarted = -1;
  rig.timers.handlers[SoundTimer::kWaitRec] = [&] {
    rig.recorder->OnWaitRecTimer();
    recordingStarted = SecondsSince(start);
  };
  ASSERT_TRUE(rig.timers.Pump([&] { return !rig.window.recording; }, 30000));
  const double saved = SecondsSince(start);

  // 1216 ms of model plus the 300 ms gap.
  EXPECT_GE(recordingStarted, 1.516);
  // The take is 19456 + 16000 = 35456 samples, or 2.216 s at 16 kHz; the bound leaves about 0.1 s
  // for buffering.
  EXPECT_GE(saved - recordingStarted, 2.1) << "a 2.2 s take was saved after " << saved - recordingStarted << " s";
  ASSERT_TRUE(rig.window.TakeWave());
  EXPECT_EQ(rig.window.TakeWave()->m_totalSamples, 19456 + 16000);  // the span and one second
  EXPECT_EQ(rig.window.TakeWave()->m_sampleRate, 16000);
  const std::vector<std::string> log = rig.window.log.Texts();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "start recording.");
}
