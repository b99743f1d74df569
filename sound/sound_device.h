// Sound devices: output and input streams of interleaved 16-bit frames, each
// run by a thread of its own that blocks on the device, so the window's thread
// never waits for the sound card and a stream that fails simply ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kivrel {

// Play: fill up to `frames` frames and return how many were written; fewer
// than asked means the sound ends after them.
using PlayFeeder = std::function<size_t(int16_t* out, size_t frames)>;
// Record: take `frames` frames; false ends the recording after them.
using RecordSink = std::function<bool(const int16_t* in, size_t frames)>;

enum class StreamState { kStopped, kRunning, kPaused };

// One device stream.
class DeviceStream {
 public:
  virtual ~DeviceStream() = default;
  // False when the device refused to start; the stream is then stopped.
  virtual bool Start() = 0;
  // Ends the stream at once (queued output is dropped); returns when it has ended.
  virtual void Stop() = 0;
  virtual bool Pause() = 0;
  virtual bool Resume() = 0;
  virtual StreamState State() const = 0;
  // The device failed while the stream ran (the stream then stopped by itself).
  virtual bool Failed() const = 0;
};

// The blocking calls of one opened device. ThreadedStream calls them from one
// thread at a time, never concurrently, except Interrupt.
class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;
  // Called from the owner's thread while Write or Read may be blocking, when
  // the stream is to stop or pause: a device that can cut a wait short does
  // so (the call then returns as if it had succeeded).
  virtual void Interrupt() {}
  virtual bool StartDevice() = 0;
  // drain: let what was written play out first; otherwise drop it.
  virtual bool StopDevice(bool drain) = 0;
  virtual bool Write(const int16_t* frames, size_t count) = 0;
  virtual bool Read(int16_t* frames, size_t count) = 0;
};

// A device stream driven by its own thread over a backend: an output stream
// pulls from a feeder, an input stream pushes to a sink. `finished` (optional)
// runs on the stream's thread once the device has stopped, before State()
// says kStopped, so whatever it closes is complete when the owner sees the end.
class ThreadedStream : public DeviceStream {
 public:
  static constexpr size_t kChunkFrames = 1024;

  ThreadedStream(std::unique_ptr<DeviceBackend> backend, int channels, PlayFeeder feeder,
                 std::function<void()> finished = {});
  ThreadedStream(std::unique_ptr<DeviceBackend> backend, int channels, RecordSink sink,
                 std::function<void()> finished = {});
  ~ThreadedStream() override;
  ThreadedStream(const ThreadedStream&) = delete;
  ThreadedStream& operator=(const ThreadedStream&) = delete;

  bool Start() override;
  void Stop() override;
  bool Pause() override;
  bool Resume() override;
  StreamState State() const override { return m_state.load(); }
  bool Failed() const override { return m_failed.load(); }

 private:
  enum class Request { kNone, kPause, kStop };
  void Run();
  void RunOutput();
  void RunInput();
  // Waits while paused; false when a stop was requested meanwhile.
  bool HonourPause();
  void Finish(bool failed);

  std::unique_ptr<DeviceBackend> m_backend;
  int m_channels;
  PlayFeeder m_feeder;
  RecordSink m_sink;
  std::function<void()> m_finished;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  Request m_request = Request::kNone;
  std::atomic<StreamState> m_state{StreamState::kStopped};
  std::atomic<bool> m_failed{false};
};

// Where device streams come from. The program uses PortAudio; tests can put
// a device of their own in its place.
class SoundSystem {
 public:
  virtual ~SoundSystem() = default;
  // Whether a usable output (input) device exists: a probe stream is opened
  // and closed again.
  virtual bool HasOutput() = 0;
  virtual bool HasInput() = 0;
  // Null when the device cannot be opened in that format.
  virtual std::unique_ptr<DeviceStream> OpenOutput(int sampleRate, int channels, PlayFeeder feeder,
                                                   std::function<void()> finished = {}) = 0;
  virtual std::unique_ptr<DeviceStream> OpenInput(int sampleRate, int channels, RecordSink sink,
                                                  std::function<void()> finished = {}) = 0;
};

// The PortAudio devices of this process (the default output and input).
SoundSystem& PortAudioSoundSystem();

// The system that sound objects use when none is named; PortAudio unless
// replaced. Passing null restores PortAudio.
SoundSystem& DefaultSoundSystem();
void SetDefaultSoundSystem(SoundSystem* system);

}  // namespace kivrel
