/*
 * Runs a sound device on a thread of its own, playing samples pulled from a feeder or passing
 * recorded ones to a sink. Stop, Pause and Resume post a request under m_mutex, and the thread
 * answers it in HonourPause, which both loops call before each chunk. m_wake serves both
 * directions: it tells the thread of a new request and the caller of a new state. Each loop ends
 * through Finish, which sets kStopped.
 */
#include "sound/sound_device.h"

#include <vector>

namespace kivrel {

ThreadedStream::ThreadedStream(std::unique_ptr<DeviceBackend> backend, int channels, PlayFeeder feeder,
                               std::function<void()> finished)
    : m_backend(std::move(backend)), m_channels(channels), m_feeder(std::move(feeder)),
      m_finished(std::move(finished)) {}

ThreadedStream::ThreadedStream(std::unique_ptr<DeviceBackend> backend, int channels, RecordSink sink,
                               std::function<void()> finished)
    : m_backend(std::move(backend)), m_channels(channels), m_sink(std::move(sink)),
      m_finished(std::move(finished)) {}

ThreadedStream::~ThreadedStream() {
  Stop();
  m_backend.reset();
}

bool ThreadedStream::Start() {
  if (m_state.load() != StreamState::kStopped) return true;
  // A stream that ended by itself leaves a finished but joinable thread, and assigning a new
  // std::thread over it would terminate the program.
  if (m_thread.joinable()) m_thread.join();
  if (!m_backend || m_channels <= 0) return false;
  // Starting on the caller's thread lets the caller hear about a refusal.
  if (!m_backend->StartDevice()) return false;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_request = Request::kNone;
    m_failed = false;
    m_state = StreamState::kRunning;
  }
  m_thread = std::thread([this] { Run(); });
  return true;
}

void ThreadedStream::Stop() {
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!m_thread.joinable()) return;
    // The request is set before the wake and the interrupt, so the thread finds kStop when it next
    // looks, whichever wait it was in.
    m_request = Request::kStop;
  }
  m_wake.notify_all();
  m_backend->Interrupt();
  m_thread.join();
}

bool ThreadedStream::Pause() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_state.load() != StreamState::kRunning) return m_state.load() == StreamState::kPaused;
  m_request = Request::kPause;
  m_wake.notify_all();
  m_backend->Interrupt();
  // Answer only once the device is quiet, so IsPaused is true on return.
  m_wake.wait(lock, [this] { return m_state.load() != StreamState::kRunning; });
  // The sound may have ended instead of pausing; the state is then kStopped and the answer false.
  return m_state.load() == StreamState::kPaused;
}

bool ThreadedStream::Resume() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_state.load() != StreamState::kPaused) return false;
  m_request = Request::kNone;
  m_wake.notify_all();
  m_wake.wait(lock, [this] { return m_state.load() != StreamState::kPaused; });
  return m_state.load() == StreamState::kRunning;
}

bool ThreadedStream::HonourPause() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_request == Request::kStop) return false;
  if (m_request != Request::kPause) return true;
  // The lock is dropped around the device calls, so a slow device does not keep Stop from posting
  // its request.
  lock.unlock();
  m_backend->StopDevice(false);
  lock.lock();
  m_state = StreamState::kPaused;
  m_wake.notify_all();
  m_wake.wait(lock, [this] { return m_request != Request::kPause; });
  // Both Resume and Stop end the wait above, so the request is looked at again before the device
  // is restarted.
  if (m_request == Request::kStop) return false;
  lock.unlock();
  const bool restarted = m_backend->StartDevice();
  lock.lock();
  // Resume is still waiting for the state to leave kPaused. Returning false leads to Finish, whose
  // kStopped wakes it and makes it answer false.
  if (!restarted) {
    m_failed = true;
    return false;
  }
  m_state = StreamState::kRunning;
  m_wake.notify_all();
  return true;
}

void ThreadedStream::Run() {
  if (m_feeder)
    RunOutput();
  else
    RunInput();
}

void ThreadedStream::RunOutput() {
  std::vector<int16_t> chunk(kChunkFrames * size_t(m_channels));
  for (;;) {
    if (!HonourPause()) {
      m_backend->StopDevice(false);
      return Finish(m_failed.load());
    }
    // A full chunk means more may follow, while a short or empty one marks the end. A short chunk
    // is still written before the device is drained.
    size_t frames = m_feeder(chunk.data(), kChunkFrames);
    if (frames > kChunkFrames) frames = kChunkFrames;
    if (frames > 0 && !m_backend->Write(chunk.data(), frames)) {
      m_backend->StopDevice(false);
      return Finish(true);
    }
    if (frames < kChunkFrames) {
      // The sound is over: what is queued still has to be heard.
      m_backend->StopDevice(true);
      return Finish(false);
    }
  }
}

void ThreadedStream::RunInput() {
  std::vector<int16_t> chunk(kChunkFrames * size_t(m_channels));
  for (;;) {
    if (!HonourPause()) {
      m_backend->StopDevice(false);
      return Finish(m_failed.load());
    }
    if (!m_backend->Read(chunk.data(), kChunkFrames)) {
      m_backend->StopDevice(false);
      return Finish(true);
    }
    if (!m_sink(chunk.data(), kChunkFrames)) {
      m_backend->StopDevice(false);
      return Finish(false);
    }
  }
}

void ThreadedStream::Finish(bool failed) {
  m_failed = failed;
  // The callback runs on the stream's own thread and before kStopped is set, so the stream does
  // not yet count as stopped while it runs.
  if (m_finished) m_finished();
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_state = StreamState::kStopped;
  }
  m_wake.notify_all();
}

}  // namespace kivrel
