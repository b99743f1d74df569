// Stand-ins for what playback and recording meet outside: the window (both
// host interfaces), its timers fired by hand, a clock that says what time it
// is, an in-memory sound device, and an ALSA configuration of our own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/restoration.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "platform/log_sink.h"
#include "sound/playback.h"
#include "sound/recorder.h"
#include "sound/sound_clock.h"
#include "sound/sound_device.h"
#include "support/wav_fixture.h"

namespace kivrel_test {

using namespace kivrel;

// A folder of its own per test, removed afterwards.
class TempDir {
 public:
  // mkdtemp replaces the X characters in place, so it needs a writable buffer with a closing zero.
  // If it fails, the path stays empty.
  explicit TempDir(const std::string& name) {
    std::string pattern = TempPath(name + "-XXXXXX");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    path_ = ::mkdtemp(buffer.data()) ? buffer.data() : "";
  }
  // The error code overload keeps remove_all from throwing out of the destructor. An empty path
  // means no folder was made.
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Joins bytes as little-endian pairs: 0x34, 0x12 gives 0x1234 and 0xff, 0xff gives -1. The start
// is counted in bytes, not samples, and an odd byte at the end is dropped.
inline std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes, size_t from = 0) {
  std::vector<int16_t> out;
  for (size_t i = from; i + 1 < bytes.size(); i += 2) out.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
  return out;
}

// Where `needle` first occurs in `hay`, or -1.
inline long FindRun(const std::vector<int16_t>& hay, const std::vector<int16_t>& needle) {
  // Without this test std::search would report an empty needle as found at 0. The result is an
  // index of samples, so in interleaved stereo it is twice the frame number.
  if (needle.empty() || hay.size() < needle.size()) return -1;
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
  return it == hay.end() ? -1 : long(it - hay.begin());
}

// A distinctive signal: no run of it repeats, and it reaches both extremes.
inline std::vector<int16_t> Signature(int count, int peakPlus = 10000, int peakMinus = -16000) {
  // The seed is fixed, so equal counts give equal samples in every run and a test can build the
  // expected signal again.
  std::vector<int16_t> out(static_cast<size_t>(count));
  uint32_t state = 12345;
  for (int i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    // Uses the upper 16 bits, brought into -4500 to 4499. The first state is 87628868; its upper
    // half is 1337, which gives -3163. The default peaks lie well outside this range.
    out[size_t(i)] = int16_t(int(state >> 16) % 9000 - 4500);
  }
  // Signals of fewer than three samples have no room for the peaks and go without them.
  if (count > 2) {
    out[1] = int16_t(peakPlus);
    out[2] = int16_t(peakMinus);
  }
  return out;
}

// A sound opened as the window opens one: loaded, span at 0, frames filling
// the block.
struct OpenedSound {
  std::unique_ptr<CWavPara> wave;
  std::unique_ptr<CWorkMemory> work;

  // Writes the samples to a WAV file and loads that file, so the sound goes through the real
  // reader. If the write fails, the sound opened before stays.
  bool Open(const std::string& path, const std::vector<int16_t>& samples, int rate, int maxExecution = 441000,
            int channels = 1) {
    WavSpec spec;
    spec.sampleRate = uint32_t(rate);
    spec.channels = int16_t(channels);
    if (!WriteFile(path, MakeWavBytes(spec, samples))) return false;
    return Load(path, maxExecution);
  }
  // Builds both objects anew, so pointers taken from an earlier load are no longer valid. After
  // false the objects may be half set up and must not be used.
  bool Load(const std::string& path, int maxExecution = 441000) {
    wave = std::make_unique<CWavPara>(maxExecution);
    work = std::make_unique<CWorkMemory>();
    if (wave->Load(path.c_str()) != 0) return false;
    wave->m_startPos = 0;
    wave->m_spanOffset = 0;
    wave->m_noiseParameter = 5e-4f;
    // A rate of exactly 22050 already takes the longer 4096.
    const int n = wave->m_sampleRate < 22050 ? 2048 : 4096;
    // The division rounds down so that the last frame still fits. With an execution size of 44100
    // and n = 4096, 40003 / 512 gives 78, and 78 * 512 + 4096 = 44032 stays below 44100.
    if (work->SetGeometry(n, wave->m_executionSize, 0, 512, (wave->m_executionSize - n - 1) / 512) != 0) return false;
    wave->SetDisplayRange(0, 8000, -160, 0);
    // The order matters from here: the span length comes from the geometry set above, and CopySpan
    // reads the analysis input that has to be filled before it.
    wave->SetSpanLength(work->m_spanLength);
    wave->FillAnalysisInput();
    work->CopySpan(wave->m_analysisInput, 0);
    return true;
  }
};

// The window's timers, fired by the test.
class ManualTimers : public TimerPort {
 public:
  // Starting a timer that already runs replaces its interval, while started_ keeps both starts.
  // Nothing fires by itself.
  void StartTimer(SoundTimer timer, int intervalMs) override {
    running_[timer] = intervalMs;
    started_.push_back({timer, intervalMs});
  }
  void StopTimer(SoundTimer timer) override { running_.erase(timer); }
  bool Running(SoundTimer timer) const { return running_.count(timer) != 0; }
  // Gives -1 for a timer that is not running.
  int Interval(SoundTimer timer) const {
    auto it = running_.find(timer);
    return it == running_.end() ? -1 : it->second;
  }
  // Every start, in order.
  std::vector<std::pair<SoundTimer, int>> started_;

 private:
  std::map<SoundTimer, int> running_;
};

// Time stands still: Now() gives the same moment even after SleepMs, which returns at once and
// just notes the length asked for.
class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalDateTime now) : now_(now) {}
  LocalDateTime Now() const override { return now_; }
  void SleepMs(int milliseconds) const override { slept_.push_back(milliseconds); }
  // Mutable because SleepMs is const in the interface.
  mutable std::vector<int> slept_;

 private:
  LocalDateTime now_;
};

// A sound device in memory. Output frames are kept; input frames count up
// from 0. Writes and reads can be held at a gate (a device that takes its
// time), and each stream can fail after some frames.
class FakeSoundSystem : public SoundSystem {
 public:
  // State common to the test and all streams of one system. Each backend holds a shared pointer to
  // it, so it outlives whichever side goes first. The mutex guards it, as streams work on it while
  // the test looks on.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    // Grows over all output streams and is not cleared when a new one opens.
    std::vector<int16_t> played;  // interleaved, as written
    int playedChannels = 0;
    int playedRate = 0;
    bool gateOpen = true;
    long long failAfterFrames = -1;  // per stream; -1: never
    int inputChannelsAccepted = 2;   // an input device that only knows mono says 1
    // Counts samples, not frames: in stereo the first frame is 0, 1 and the next 2, 3. A second
    // input stream goes on where the first one stopped.
    int16_t nextInput = 0;
  };

  bool hasOutput = true;
  bool hasInput = true;
  // False plays a device that is present but fails to open; hasOutput false means there is none.
  bool outputOpens = true;
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  int outputsOpened = 0;

  bool HasOutput() override { return hasOutput; }
  bool HasInput() override { return hasInput; }

  std::unique_ptr<DeviceStream> OpenOutput(int rate, int channels, PlayFeeder feeder,
                                           std::function<void()> finished) override {
    if (!hasOutput || !outputOpens) return nullptr;
    ++outputsOpened;
    {
      std::lock_guard<std::mutex> hold(shared->mutex);
      shared->playedChannels = channels;
      shared->playedRate = rate;
    }
    // Each stream gets its own backend, and with it its own count of frames towards
    // failAfterFrames and its own interrupt flag.
    return std::make_unique<ThreadedStream>(std::make_unique<Backend>(shared, channels), channels, std::move(feeder),
                                            std::move(finished));
  }
  std::unique_ptr<DeviceStream> OpenInput(int, int channels, RecordSink sink,
                                          std::function<void()> finished) override {
    // A request for more channels than accepted fails like a missing device, so with the value 1 a
    // stereo request gets null and a mono one a stream.
    if (!hasInput || channels > shared->inputChannelsAccepted) return nullptr;
    return std::make_unique<ThreadedStream>(std::make_unique<Backend>(shared, channels), channels, std::move(sink),
                                            std::move(finished));
  }

  void OpenGate() {
    std::lock_guard<std::mutex> hold(shared->mutex);
    shared->gateOpen = true;
    shared->changed.notify_all();
  }
  // No notification is needed, since closing the gate cannot end anyone's wait.
  void CloseGate() {
    std::lock_guard<std::mutex> hold(shared->mutex);
    shared->gateOpen = false;
  }
  // Returns a copy made under the lock, because a stream may still be adding to the original.
  std::vector<int16_t> Played() {
    std::lock_guard<std::mutex> hold(shared->mutex);
    return shared->played;
  }

 private:
  class Backend : public DeviceBackend {
   public:
    Backend(std::shared_ptr<Shared> shared, int channels) : shared_(std::move(shared)), channels_(channels) {}
    bool StartDevice() override { return true; }
    bool StopDevice(bool) override { return true; }
    // The flag stays set until the next Write or Read uses it up, so an interrupt that comes while
    // nobody waits is not lost.
    void Interrupt() override {
      std::lock_guard<std::mutex> hold(shared_->mutex);
      interrupted_ = true;
      shared_->changed.notify_all();
    }
    bool Write(const int16_t* frames, size_t count) override {
      std::unique_lock<std::mutex> lock(shared_->mutex);
      // The wait gives up the lock, which lets OpenGate and Interrupt in. After 20 seconds the
      // call goes on as if the gate were open, so a forgotten gate slows a test down but does not
      // hang it.
      shared_->changed.wait_for(lock, std::chrono::seconds(20), [&] { return shared_->gateOpen || interrupted_; });
      // An interrupted write counts as a success, but its frames are not kept in played.
      if (interrupted_) {
        interrupted_ = false;
        return true;
      }
      if (Fails(count)) return false;
      shared_->played.insert(shared_->played.end(), frames, frames + count * size_t(channels_));
      return true;
    }
    bool Read(int16_t* frames, size_t count) override {
      std::unique_lock<std::mutex> lock(shared_->mutex);
      shared_->changed.wait_for(lock, std::chrono::seconds(20), [&] { return shared_->gateOpen || interrupted_; });
      // An interrupted read also reports success and leaves the caller's buffer as it was.
      if (interrupted_) {
        interrupted_ = false;
        return true;
      }
      if (Fails(count)) return false;
      for (size_t i = 0; i < count * size_t(channels_); ++i) frames[i] = shared_->nextInput++;
      return true;
    }

   private:
    // Called with the mutex held. A call that would pass the limit fails as a whole and is not
    // counted: with a limit of 1000 and calls of 400, two succeed and the third fails. Reaching
    // the limit exactly is still allowed.
    bool Fails(size_t count) {
      if (shared_->failAfterFrames >= 0 && framesDone_ + (long long)count > shared_->failAfterFrames) return true;
      framesDone_ += (long long)count;
      return false;
    }
    std::shared_ptr<Shared> shared_;
    int channels_;
    bool interrupted_ = false;
    long long framesDone_ = 0;
  };
};

// The window as playback and recording see it.
class FakeWindow : public PlaybackHost, public RecordingHost {
 public:
  // The fields down to the log are the state the window reports, set up by the test; some calls
  // change them too. The lists after them record what was asked for.
  OpenedSound sound;
  RecordingPair take;
  PlayRange soundRange, takeRange;
  bool takeSelected = false;
  PlayOptions options;
  bool memoTour = false;
  // One flag behind both interfaces: the recorder sets it through SetRecordingFlag and playback
  // reads it through RecordingRuns.
  bool recording = false;
  bool spectrumShown = true;
  int practiceMode = 0;
  std::string basePath;
  bool memoShown = false;
  std::string currentBlock, openedBlock;
  CollectedLog log;

  // What the window was asked to do.
  std::vector<std::pair<WavePanel, int>> cursorShown;
  std::vector<WavePanel> cursorCleared;
  std::vector<WavePanel> liveSpectra;
  std::vector<std::pair<std::string, std::string>> deviceErrors;
  std::vector<BlockAdvance> blockMoves;
  std::vector<std::string> appliedBlocks;
  std::vector<std::string> choice;
  std::vector<std::string> loadedTakes;
  std::vector<SoundMemoNote> notes;
  // Runs parallel to notes and holds the recording flag at the moment of each note, so a test can
  // check the order of the two.
  std::vector<bool> flagWhenNoted;
  int memoSaves = 0;
  int playMarksCleared = 0;
  int resetFramesShown = 0;

  CWavPara* SoundWave() override { return sound.wave.get(); }
  CWorkMemory* SoundWork() override { return sound.work.get(); }
  // A take that is there but not loaded is reported as null, like no take at all.
  CWavPara* TakeWave() override { return take.wave && take.wave->IsLoaded() ? take.wave.get() : nullptr; }
  CWorkMemory* TakeWork() override { return take.work.get(); }
  PlayRange SelectedRange(WavePanel panel) override { return panel == WavePanel::kSound ? soundRange : takeRange; }
  bool TakeSelected() override { return takeSelected; }
  PlayOptions Options() override { return options; }
  bool MemoTourRunning() override { return memoTour; }
  bool RecordingRuns() override { return recording; }
  bool CanvasShowsSpectrum(WavePanel) override { return spectrumShown; }
  void ClearPlayMarks() override { ++playMarksCleared; }
  void ClearMemoDrag() override {}
  void ShowPlayCursor(WavePanel panel, int sample) override { cursorShown.push_back({panel, sample}); }
  void ClearPlayCursor(WavePanel panel) override { cursorCleared.push_back(panel); }
  void ShowLiveSpectrum(WavePanel panel) override { liveSpectra.push_back(panel); }
  void SetBusy(bool) override {}
  void ShowDeviceError(const std::string& caption, const std::string& message) override {
    deviceErrors.push_back({caption, message});
  }
  void PrepareBlockMove() override {}
  void ShowMovedBlock(const BlockAdvance& advance) override { blockMoves.push_back(advance); }
  // Takes over the block of the change, as ApplyParameterBlock does, so that CurrentParameterBlock
  // answers with the latest one. The opened block is left alone.
  void ShowResetFrames(const SpanChange& change) override {
    ++resetFramesShown;
    currentBlock = change.parameterBlock;
  }
  std::string CurrentParameterBlock() override { return currentBlock; }
  std::string OpenedParameterBlock() override { return openedBlock; }
  void ApplyParameterBlock(const std::string& block) override {
    appliedBlocks.push_back(block);
    currentBlock = block;
  }

  bool RecordingFlag() override { return recording; }
  void SetRecordingFlag(bool value) override { recording = value; }
  // Stores the range as well as returning it, so a later SelectedRange for the sound gives the
  // same answer. Without a sound the range is empty.
  PlayRange SelectWholeSpan() override {
    soundRange = {0, sound.work ? sound.work->m_spanLength : 0};
    return soundRange;
  }
  int PracticeModeChoice() override { return practiceMode; }
  std::string BasePath() override { return basePath; }
  void ShowModelOnRecordingPanel() override {}
  void AddTakeToChoice(const std::string& name) override { choice.push_back(name); }
  // Loads the take for real, against the open sound. The path is noted first, so failed loads are
  // listed too, while the range changes only on success.
  bool LoadRecording(const std::string& path) override {
    loadedTakes.push_back(path);
    const bool ok = LoadRecordingPair(path, sound.wave.get(), sound.work.get(), &take, log.Sink());
    if (ok) takeRange = {0, take.work->m_spanLength};
    return ok;
  }
  bool MemoShown() override { return memoShown; }
  void NoteTakeInMemo(const SoundMemoNote& note) override {
    notes.push_back(note);
    flagWhenNoted.push_back(recording);
  }
  void SaveMemoFile() override { ++memoSaves; }
};

// Waits (really) until `done` holds or the time is up.
template <typename Pred>
bool WaitFor(Pred done, int milliseconds = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // The condition is tested before the time, so one that already holds succeeds even with a limit
  // of 0. It runs on the caller's thread and has to take any lock it needs itself.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// An ALSA configuration of the test's own: playback into out.raw, capture from
// in.raw (or, with `usable` false, a default device that does not exist).
// PortAudio reads it afresh at its next device probe.
class AlsaFileDevice {
 public:
  // Sets a variable of the whole process, so two of these must end in the reverse order of their
  // start. The silence is 4 * 44100 bytes: one second of 16-bit stereo at 44100 Hz.
  AlsaFileDevice(const TempDir& dir, const std::vector<int16_t>& input, bool usable = true)
      : out_(dir.File("out.raw")), in_(dir.File("in.raw")), conf_(dir.File("asound.conf")) {
    // Without input of its own the capture reads a second of silence.
    std::vector<uint8_t> bytes(input.empty() ? 4 * 44100 : 0, 0);
    // The file is raw little-endian samples without a header, as the capture side of the
    // configuration expects.
    for (int16_t s : input) PutLe(bytes, uint16_t(s), 2);
    WriteFile(in_, bytes);
    std::ofstream conf(conf_);
    if (usable)
      conf << "pcm.!default { type asym\n"
           << "  playback.pcm { type file slave.pcm { type null } file \"" << out_
           << "\" format \"raw\" perm 0644 }\n"
           << "  capture.pcm { type file slave.pcm { type null } file \"/dev/null\" infile \"" << in_
           << "\" format \"raw\" } }\n";
    else
      conf << "pcm.!default { type hw card 77 }\nctl.!default { type hw card 77 }\n";
    // Closing writes out what is still buffered, so the file is complete before the variable
    // points to it.
    conf.close();
    // The old value is copied before setenv runs, which may invalidate the pointer from getenv.
    // had_ tells a variable that was not set from one that was set but empty.
    const char* old = std::getenv("ALSA_CONFIG_PATH");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("ALSA_CONFIG_PATH", conf_.c_str(), 1);
  }
  ~AlsaFileDevice() {
    if (had_)
      ::setenv("ALSA_CONFIG_PATH", old_.c_str(), 1);
    else
      ::unsetenv("ALSA_CONFIG_PATH");
  }
  // The output is raw too, so the samples start at byte 0.
  std::vector<int16_t> Played() const { return Samples16(ReadBytes(out_)); }
  const std::string& out() const { return out_; }

 private:
  std::string out_, in_, conf_, old_;
  bool had_ = false;
};

}  // namespace kivrel_test
