// The PortAudio side of the sound devices: the library is initialised while
// anything uses it, and initialised afresh before a device probe when nothing
// is open, so a device that appeared (or a changed ALSA configuration) is seen
// without restarting the program.
#include <portaudio.h>

#include <mutex>

#include "sound/sound_device.h"

namespace kivrel {

namespace {

class PortAudio;

// One opened PortAudio stream in blocking mode.
class PortAudioBackend : public DeviceBackend {
 public:
  PortAudioBackend(PortAudio& owner, PaStream* stream) : m_owner(owner), m_stream(stream) {}
  ~PortAudioBackend() override;

  bool StartDevice() override { return Pa_StartStream(m_stream) == paNoError; }
  bool StopDevice(bool drain) override {
    if (Pa_IsStreamStopped(m_stream) == 1) return true;
    return (drain ? Pa_StopStream(m_stream) : Pa_AbortStream(m_stream)) == paNoError;
  }
  bool Write(const int16_t* frames, size_t count) override {
    const PaError e = Pa_WriteStream(m_stream, frames, static_cast<unsigned long>(count));
    // A late write is heard as a gap, not as an end of the sound.
    return e == paNoError || e == paOutputUnderflowed;
  }
  bool Read(int16_t* frames, size_t count) override {
    const PaError e = Pa_ReadStream(m_stream, frames, static_cast<unsigned long>(count));
    return e == paNoError || e == paInputOverflowed;
  }

 private:
  PortAudio& m_owner;
  PaStream* m_stream;
};

class PortAudio : public SoundSystem {
 public:
  ~PortAudio() override {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (m_initialised && m_openStreams == 0) Pa_Terminate();
  }

  bool HasOutput() override { return Probe(false); }
  bool HasInput() override { return Probe(true); }

  std::unique_ptr<DeviceStream> OpenOutput(int sampleRate, int channels, PlayFeeder feeder,
                                           std::function<void()> finished) override {
    auto backend = OpenBackend(false, sampleRate, channels);
    if (!backend) return nullptr;
    return std::make_unique<ThreadedStream>(std::move(backend), channels, std::move(feeder), std::move(finished));
  }

  std::unique_ptr<DeviceStream> OpenInput(int sampleRate, int channels, RecordSink sink,
                                          std::function<void()> finished) override {
    auto backend = OpenBackend(true, sampleRate, channels);
    if (!backend) return nullptr;
    return std::make_unique<ThreadedStream>(std::move(backend), channels, std::move(sink), std::move(finished));
  }

  void StreamClosed(PaStream* stream) {
    std::lock_guard<std::mutex> hold(m_mutex);
    Pa_CloseStream(stream);
    --m_openStreams;
  }

 private:
  // Caller holds m_mutex.
  bool EnsureInitialised(bool refresh) {
    if (m_initialised && refresh && m_openStreams == 0) {
      Pa_Terminate();
      m_initialised = false;
    }
    if (!m_initialised) m_initialised = Pa_Initialize() == paNoError;
    return m_initialised;
  }

  // Caller holds m_mutex.
  PaStream* OpenStream(bool input, int sampleRate, int channels) {
    if (sampleRate <= 0 || channels <= 0) return nullptr;
    const PaDeviceIndex device = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    if (device == paNoDevice) return nullptr;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (!info) return nullptr;
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = channels;
    params.sampleFormat = paInt16;
    // Generous latency: nothing here is interactive, and a short buffer
    // underruns on a loaded machine.
    params.suggestedLatency = input ? info->defaultHighInputLatency : info->defaultHighOutputLatency;
    PaStream* stream = nullptr;
    const PaError e = Pa_OpenStream(&stream, input ? &params : nullptr, input ? nullptr : &params, sampleRate,
                                    paFramesPerBufferUnspecified, paNoFlag, nullptr, nullptr);
    return e == paNoError ? stream : nullptr;
  }

  bool Probe(bool input) {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!EnsureInitialised(true)) return false;
    PaStream* probe = OpenStream(input, 44100, 1);
    if (!probe) {
      // Some devices refuse 44100 Hz; their own rate tells whether they exist.
      const PaDeviceIndex device = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
      const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
      if (info) probe = OpenStream(input, int(info->defaultSampleRate), 1);
    }
    if (!probe) return false;
    Pa_CloseStream(probe);
    return true;
  }

  std::unique_ptr<DeviceBackend> OpenBackend(bool input, int sampleRate, int channels) {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!EnsureInitialised(false)) return nullptr;
    PaStream* stream = OpenStream(input, sampleRate, channels);
    if (!stream) return nullptr;
    ++m_openStreams;
    return std::make_unique<PortAudioBackend>(*this, stream);
  }

  std::mutex m_mutex;
  bool m_initialised = false;
  int m_openStreams = 0;
};

PortAudioBackend::~PortAudioBackend() { m_owner.StreamClosed(m_stream); }

std::mutex g_defaultMutex;
SoundSystem* g_default = nullptr;

}  // namespace

SoundSystem& PortAudioSoundSystem() {
  static PortAudio system;
  return system;
}

SoundSystem& DefaultSoundSystem() {
  std::lock_guard<std::mutex> hold(g_defaultMutex);
  return g_default ? *g_default : PortAudioSoundSystem();
}

void SetDefaultSoundSystem(SoundSystem* system) {
  std::lock_guard<std::mutex> hold(g_defaultMutex);
  g_default = system;
}

}  // namespace kivrel
