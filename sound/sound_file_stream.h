// Sound file streams: a WAVE or AIFF file played from disk through the output
// device (continuous play), and the input device recorded into a WAV file (a
// take). The owner polls IsStopped from a timer and destroys the object when
// it is done.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/log_sink.h"
#include "practice/time_stretch.h"
#include "sound/sound_clock.h"
#include "sound/sound_device.h"

struct sf_private_tag;

namespace kivrel {

struct SoundTime {
  uint8_t seconds = 0, minutes = 0, hours = 0;
  uint16_t milliseconds = 0;
};

// The time of a sample index at a sample rate.
SoundTime SoundTimeOfSample(long long sample, int sampleRate);
// hours x 3600 + minutes x 60 + seconds, in milliseconds, plus the milliseconds.
long long SoundTimeMs(const SoundTime& t);

// PCM layout of a stream: what a time converts to in bytes and back.
struct SoundFormat {
  int sampleRate = 0;
  int channels = 0;
  int bitsPerSample = 0;
  // The byte offset of a time given in milliseconds (whole bytes, rounded down).
  long long BytesOfTime(long long milliseconds) const;
  long long SecondsOfBytes(long long bytes) const;
};

// What building a sound file stream needs from outside; every field has a
// working default.
struct SoundFileContext {
  SoundSystem* system = nullptr;  // null: DefaultSoundSystem()
  const Clock* clock = nullptr;   // null: SystemClock()
  LogSink log;
  // Shows the no-device box ("Major error !"). Without it the case is logged.
  std::function<void(const std::string& caption, const std::string& message)> deviceError;
  // Where the recording file goes; null: the program's folder.
  std::function<std::optional<std::string>()> programFolder;
};

class MMBoardFile {
 public:
  virtual ~MMBoardFile() = default;
  virtual bool NeedWindow() = 0;
  virtual void SetWindow(void* window) = 0;
  virtual bool Play() = 0;
  // The pace the next Play() plays at (1.0: as recorded; 0.7: slower, same
  // pitch). Streams that cannot change it play as recorded and say false.
  virtual bool SetPlaySpeed(double speed) { return speed == 1.0; }
  // Records for `seconds` (a fraction counts: the take ends on the frame).
  virtual bool Record(double seconds) = 0;
  virtual bool Pause() = 0;
  virtual bool Resume() = 0;
  virtual bool Stop() = 0;
  virtual SoundTime GetPosition() = 0;
  virtual SoundTime GetLength() = 0;
  virtual void SetPosition(SoundTime time) = 0;
  virtual bool IsStopped() = 0;
  virtual bool IsPaused() = 0;
  virtual std::string GetStringType() = 0;
  virtual std::string GetStringInformation() = 0;
  virtual std::string GetRecordPath() = 0;
  virtual std::string GetRecordName() = 0;

  bool m_failed = false;  // construction failed
};

class MMBoardSoundFile : public MMBoardFile {
 public:
  enum FileType : int { kUnknownFile = 0, kWaveFile = 1, kAiffFile = 2 };
  static constexpr const char* kRecordFileName = "temp.wav";
  static constexpr const char* kFallbackRecordFileName = "safe.wav";

  // For playing the file at `path`.
  MMBoardSoundFile(const std::string& path, const SoundFileContext& context);
  // For recording: PCM, signed, little-endian, two channels, at the given
  // rate and bits, into the record path.
  MMBoardSoundFile(int sampleRate, int bits, const SoundFileContext& context);
  ~MMBoardSoundFile() override;
  MMBoardSoundFile(const MMBoardSoundFile&) = delete;
  MMBoardSoundFile& operator=(const MMBoardSoundFile&) = delete;

  bool NeedWindow() override { return false; }
  void SetWindow(void*) override {}
  bool Play() override;
  bool SetPlaySpeed(double speed) override;
  bool Record(double seconds) override;
  bool Pause() override;
  bool Resume() override;
  bool Stop() override;
  SoundTime GetPosition() override;
  SoundTime GetLength() override { return m_length; }
  void SetPosition(SoundTime time) override;
  bool IsStopped() override;
  bool IsPaused() override;
  std::string GetStringType() override;
  std::string GetStringInformation() override;
  std::string GetRecordPath() override { return m_recordPath; }
  std::string GetRecordName() override { return m_recordName; }

  int FileType() const { return m_fileType; }
  const SoundFormat& Format() const { return m_format; }
  // The stream's position in bytes of its format (playing: where the next
  // frame is read; recording: what has been written).
  long long BytePosition() const;
  // The device failed while the stream ran.
  bool DeviceFailed() const;

 private:
  bool OpenDevice(bool input);
  size_t FeedFromFile(int16_t* out, size_t frames);
  size_t FeedSlowed(int16_t* out, size_t frames);
  bool TakeRecorded(const int16_t* in, size_t frames);
  void CloseFile();

  SoundFileContext m_context;
  SoundSystem& m_system;
  mutable std::mutex m_fileMutex;  // the file is read or written by the device's thread
  sf_private_tag* m_file = nullptr;
  SoundFormat m_format;
  int m_sfFormat = 0;  // libsndfile's format word of the file
  SoundTime m_length;
  int m_fileType = kUnknownFile;
  bool m_recordMode = false;
  std::string m_recordPath;
  std::string m_recordName;
  long long m_framePosition = 0;  // guarded by m_fileMutex
  long long m_framesToRecord = 0;
  int m_deviceChannels = 0;  // an input device without stereo is recorded as mono, doubled
  double m_playSpeed = 1.0;
  // Made at Play() when the speed is not 1; then used by the device's thread only.
  std::unique_ptr<StreamingSpeedChange> m_slowing;
  // Declared last: its thread uses the members above.
  std::unique_ptr<DeviceStream> m_stream;
};

// An MMBoardSoundFile for playing, or null when the file is neither a WAVE nor
// an AIFF file, cannot be read, or there is no output device (then the
// context's deviceError is shown first).
std::unique_ptr<MMBoardFile> OpenSoundFileForPlay(const std::string& path, const SoundFileContext& context = {});
// An MMBoardSoundFile recording into the record path, or null.
std::unique_ptr<MMBoardSoundFile> OpenSoundFileForRecord(int sampleRate, int bits,
                                                         const SoundFileContext& context = {});

// The record path: the program's folder and "temp.wav", or "safe.wav" in the
// current folder (logging why) when the folder is not known.
std::string RecordFilePath(const SoundFileContext& context);

}  // namespace kivrel
