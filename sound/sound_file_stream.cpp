/*
 * Plays WAV or AIFF files through an output device and records the input device into a two-channel
 * WAV file, both via libsndfile. Construction opens the file and probes for a device, setting
 * m_failed on any refusal; the two Open functions turn that into null. Play or Record then opens a
 * device stream whose thread calls back into FeedFromFile or TakeRecorded, which move the data and
 * advance m_framePosition. m_fileMutex guards the file handle and that position between the
 * device's thread and the owner, so a stream must not be stopped or destroyed while the mutex is
 * held. Positions are counted in frames and converted to bytes and times through SoundFormat.
 */
#include "sound/sound_file_stream.h"

#include <sndfile.h>

#include "platform/regular_sound_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "sound/program_folder.h"
#include "sound/sound_messages.h"

namespace kivrel {

namespace {

bool HostIsLittleEndian() {
  const uint16_t probe = 1;
  return *reinterpret_cast<const uint8_t*>(&probe) == 1;
}

// Bits one sample takes in the file, for the byte arithmetic of positions.
int BitsOfSubtype(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return 8;
    case SF_FORMAT_PCM_16:
      return 16;
    case SF_FORMAT_PCM_24:
      return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 32;
    case SF_FORMAT_DOUBLE:
      return 64;
    // Four bits is the nominal size of an ADPCM sample; block headers are not counted. GetPosition
    // is unaffected, since it turns frames into bytes and bytes into seconds with the same figure.
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_IMA_ADPCM:
      return 4;
    default:
      return 16;
  }
}

bool IsPcmSubtype(int subtype) {
  return subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16 ||
         subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32;
}

void ShowNoDevice(const SoundFileContext& context) {
  if (context.deviceError)
    context.deviceError(sound_messages::kNoDeviceCaption, sound_messages::kNoDeviceMessage);
  else
    LogLine(context.log, std::string(sound_messages::kNoDeviceCaption) + " " + sound_messages::kNoDeviceMessage,
            LogLevel::kError);
}

std::string JoinPath(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

// Zero or negative input gives the zero time. For example, sample 66150 at 44100 Hz is 1500 ms,
// hence 1 second and 500 milliseconds.
SoundTime SoundTimeOfSample(long long sample, int sampleRate) {
  SoundTime t;
  if (sample <= 0 || sampleRate <= 0) return t;
  const long long ms = sample * 1000 / sampleRate;
  const long long seconds = ms / 1000;
  t.milliseconds = uint16_t(ms % 1000);
  t.seconds = uint8_t(seconds % 60);
  t.minutes = uint8_t(seconds / 60 % 60);
  // The hours field is 8 bits wide, so longer times stay at 255 instead of wrapping round to small
  // values.
  t.hours = uint8_t(std::min<long long>(seconds / 3600, 255));
  return t;
}

long long SoundTimeMs(const SoundTime& t) {
  return (static_cast<long long>(t.hours) * 3600 + t.minutes * 60 + t.seconds) * 1000 + t.milliseconds;
}

long long SoundFormat::BytesOfTime(long long milliseconds) const {
  if (milliseconds <= 0) return 0;
  // Multiplying first and dividing last keeps the fraction: 3 ms of 16-bit stereo at 44100 Hz is
  // 529200 / 1000 = 529 bytes. The result need not fall on a frame boundary; SetPosition sees to
  // that.
  return milliseconds * sampleRate * channels * bitsPerSample / 8 / 1000;
}

long long SoundFormat::SecondsOfBytes(long long bytes) const {
  const long long bytesPerSecond = static_cast<long long>(sampleRate) * channels * bitsPerSample / 8;
  // A default-constructed format has a rate of zero bytes per second, which must not be divided
  // by.
  return bytesPerSecond > 0 ? bytes / bytesPerSecond : 0;
}

std::string RecordFilePath(const SoundFileContext& context) {
  // When the context supplies programFolder, its answer is final: an empty optional leads to the
  // fallback name, not to ExecutableFolder.
  const std::optional<std::string> folder = context.programFolder ? context.programFolder() : ExecutableFolder();
  if (folder) return JoinPath(*folder, MMBoardSoundFile::kRecordFileName);
  LogLine(context.log, sound_messages::kRecordPathFallback);
  return MMBoardSoundFile::kFallbackRecordFileName;
}

MMBoardSoundFile::MMBoardSoundFile(const std::string& path, const SoundFileContext& context)
    : m_context(context), m_system(context.system ? *context.system : DefaultSoundSystem()) {
  SF_INFO info{};
  m_file = OpenRegularSoundFile(path, &info);
  if (!m_file) {
    m_failed = true;
    return;
  }
  const int major = info.format & SF_FORMAT_TYPEMASK;
  if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX)
    m_fileType = kWaveFile;
  else if (major == SF_FORMAT_AIFF)
    m_fileType = kAiffFile;
  // The rate is checked here because the length below divides by it. These checks also come before
  // the device probe, so an unsuitable file never brings up the no-device message.
  if (m_fileType == kUnknownFile || info.samplerate <= 0 || info.channels <= 0) {
    CloseFile();
    m_failed = true;
    return;
  }
  if (!m_system.HasOutput()) {
    ShowNoDevice(m_context);
    CloseFile();
    m_failed = true;
    return;
  }
  m_sfFormat = info.format;
  m_format = {info.samplerate, info.channels, BitsOfSubtype(info.format & SF_FORMAT_SUBMASK)};
  // The length is in whole seconds, rounded down, with milliseconds left at 0: a file of 3.9
  // seconds reports 3.
  const long long seconds = info.frames / info.samplerate;
  m_length.seconds = uint8_t(seconds % 60);
  m_length.minutes = uint8_t(seconds / 60 % 60);
  m_length.hours = uint8_t(std::min<long long>(seconds / 3600, 255));
}

MMBoardSoundFile::MMBoardSoundFile(int sampleRate, int bits, const SoundFileContext& context)
    : m_context(context), m_system(context.system ? *context.system : DefaultSoundSystem()), m_recordMode(true) {
  const Clock& clock = context.clock ? *context.clock : SystemClock();
  m_recordPath = RecordFilePath(context);
  m_recordName = TimeStampName(clock.Now());
  int subtype = 0;
  switch (bits) {
    case 8: subtype = SF_FORMAT_PCM_U8; break;  // WAVE keeps 8-bit samples unsigned
    case 16: subtype = SF_FORMAT_PCM_16; break;
    case 24: subtype = SF_FORMAT_PCM_24; break;
    case 32: subtype = SF_FORMAT_PCM_32; break;
    default: break;
  }
  // A subtype still 0 marks a bit depth the switch does not offer.
  if (subtype == 0 || sampleRate <= 0) {
    m_failed = true;
    return;
  }
  // The input is probed before sf_open, because opening for writing truncates the file at the
  // record path; without a device, an earlier take there is left untouched.
  if (!m_system.HasInput()) {
    ShowNoDevice(m_context);
    m_failed = true;
    return;
  }
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | subtype | SF_ENDIAN_LITTLE;
  m_file = sf_open(m_recordPath.c_str(), SFM_WRITE, &info);
  if (!m_file) {
    m_failed = true;
    return;
  }
  m_sfFormat = info.format;
  m_format = {sampleRate, 2, bits};
  m_fileType = kWaveFile;
}

MMBoardSoundFile::~MMBoardSoundFile() {
  // The stream goes first, since its callbacks use the file. A recording stream may already have
  // closed it through its finished callback; CloseFile nulls the handle, so calling it again does
  // nothing.
  m_stream.reset();
  CloseFile();
}

void MMBoardSoundFile::CloseFile() {
  std::lock_guard<std::mutex> hold(m_fileMutex);
  if (m_file) sf_close(m_file);
  m_file = nullptr;
}

size_t MMBoardSoundFile::FeedFromFile(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> hold(m_fileMutex);
  // Returning 0 frames, here or at the end of the file, tells the stream that the sound is over.
  if (!m_file) return 0;
  const sf_count_t n = sf_readf_short(m_file, out, sf_count_t(frames));
  if (n <= 0) return 0;
  m_framePosition += n;
  return size_t(n);
}

size_t MMBoardSoundFile::FeedSlowed(int16_t* out, size_t frames) {
  // m_framePosition advances by the source frames pulled in, not by the stretched frames handed to
  // the device, so positions stay in the file's own time at any speed.
  return m_slowing->Pull(out, frames, [this](int16_t* to, size_t n) { return FeedFromFile(to, n); });
}

bool MMBoardSoundFile::SetPlaySpeed(double speed) {
  // Written as a negated range test so that NaN is refused too. A change takes effect at the next
  // Play, not in a running stream.
  if (m_recordMode || !(speed >= kSlowestSpeed && speed <= kFastestSpeed)) return false;
  m_playSpeed = speed;
  return true;
}

bool MMBoardSoundFile::TakeRecorded(const int16_t* in, size_t frames) {
  std::lock_guard<std::mutex> hold(m_fileMutex);
  if (!m_file) return false;
  // The last chunk is trimmed to the frames still due: with 1000 left and 1024 delivered, 1000 are
  // written and the return value ends the take.
  const long long wanted = std::min<long long>(static_cast<long long>(frames), m_framesToRecord - m_framePosition);
  if (wanted <= 0) return false;
  std::vector<int16_t> doubled;
  const int16_t* frames2 = in;
  if (m_deviceChannels == 1) {
    doubled.resize(size_t(wanted) * 2);
    // The file has two channels whatever the device delivers, so each mono sample goes to both
    // left and right.
    for (long long i = 0; i < wanted; ++i) doubled[size_t(2 * i)] = doubled[size_t(2 * i + 1)] = in[i];
    frames2 = doubled.data();
  }
  const sf_count_t written = sf_writef_short(m_file, frames2, wanted);
  if (written > 0) m_framePosition += written;
  // A full disk ends the take with what it holds.
  if (written != wanted) return false;
  return m_framePosition < m_framesToRecord;
}

bool MMBoardSoundFile::Play() {
  if (m_recordMode || m_failed || !m_file) return false;
  // A paused stream also counts as active here: Play returns true and leaves it paused, and Resume
  // is what continues it.
  if (m_stream && m_stream->State() != StreamState::kStopped) return true;
  // The old stream must be gone before m_slowing is replaced, because its callback pulls through
  // that object. The file is not rewound, so play starts at the current position.
  m_stream.reset();
  m_slowing.reset();
  if (m_playSpeed != 1.0) {
    std::string why;
    m_slowing = std::make_unique<StreamingSpeedChange>(m_format.channels, m_format.sampleRate, m_playSpeed, &why);
    // A failed speed change is not fatal: the reason is logged and the file plays at its recorded
    // pace.
    if (!m_slowing->ok()) {
      LogLine(m_context.log, "cannot slow the play (" + why + "); playing at the normal speed");
      m_slowing.reset();
    }
  }
  if (m_slowing)
    m_stream = m_system.OpenOutput(m_format.sampleRate, m_format.channels,
                                   [this](int16_t* out, size_t frames) { return FeedSlowed(out, frames); });
  else
    m_stream = m_system.OpenOutput(m_format.sampleRate, m_format.channels,
                                   [this](int16_t* out, size_t frames) { return FeedFromFile(out, frames); });
  if (!m_stream) return false;
  if (!m_stream->Start()) {
    m_stream.reset();
    return false;
  }
  return true;
}

// An object holds a single take: the file is closed when the take ends, and a later call then
// finds no file and returns false.
bool MMBoardSoundFile::Record(double seconds) {
  if (!m_recordMode || m_failed) return false;
  if (m_stream && m_stream->State() != StreamState::kStopped) return false;
  {
    std::lock_guard<std::mutex> hold(m_fileMutex);
    if (!m_file) return false;
    // Negative durations count as zero and fractions round to the nearest frame: 0.5 seconds at
    // 44100 Hz asks for 22050 frames.
    m_framesToRecord = std::llround(std::max(seconds, 0.0) * m_format.sampleRate);
    m_framePosition = 0;
  }
  // A take of no length needs no device; closing the file leaves a WAV without samples.
  if (m_framesToRecord == 0) {
    CloseFile();
    return true;
  }
  auto sink = [this](const int16_t* in, size_t frames) { return TakeRecorded(in, frames); };
  // The take is finished (its header complete) before the stream says it stopped.
  auto finished = [this] { CloseFile(); };
  // Set before each attempt to open, since TakeRecorded reads it on the stream's thread to decide
  // whether to double the samples. Mono is tried only when stereo cannot be opened, not when an
  // opened stream fails to start.
  m_deviceChannels = 2;
  m_stream = m_system.OpenInput(m_format.sampleRate, 2, sink, finished);
  if (!m_stream) {
    m_deviceChannels = 1;
    m_stream = m_system.OpenInput(m_format.sampleRate, 1, sink, finished);
  }
  if (!m_stream || !m_stream->Start()) {
    m_stream.reset();
    return false;
  }
  return true;
}

bool MMBoardSoundFile::Pause() { return m_stream && m_stream->Pause(); }
bool MMBoardSoundFile::Resume() { return m_stream && m_stream->Resume(); }

bool MMBoardSoundFile::Stop() {
  // No lock is held here, because Stop waits for the stream's thread, which may itself need
  // m_fileMutex to finish a callback or close the take. The stream object is kept, so DeviceFailed
  // can still be asked afterwards.
  if (m_stream) m_stream->Stop();
  return true;
}

bool MMBoardSoundFile::IsStopped() { return !m_stream || m_stream->State() == StreamState::kStopped; }
bool MMBoardSoundFile::IsPaused() { return m_stream && m_stream->State() == StreamState::kPaused; }
bool MMBoardSoundFile::DeviceFailed() const { return m_stream && m_stream->Failed(); }

long long MMBoardSoundFile::BytePosition() const {
  std::lock_guard<std::mutex> hold(m_fileMutex);
  return m_framePosition * m_format.channels * m_format.bitsPerSample / 8;
}

SoundTime MMBoardSoundFile::GetPosition() {
  SoundTime t;
  // A stopped stream reports time zero even though m_framePosition keeps its value; BytePosition
  // still gives the real place.
  if (IsStopped()) return t;
  const long long seconds = m_format.SecondsOfBytes(BytePosition());
  t.seconds = uint8_t(seconds % 60);
  t.minutes = uint8_t(seconds / 60 % 60);
  t.hours = uint8_t(std::min<long long>(seconds / 3600, 255));
  return t;
}

void MMBoardSoundFile::SetPosition(SoundTime time) {
  if (m_recordMode) return;
  const long long byteOffset = m_format.BytesOfTime(SoundTimeMs(time)) & ~1LL;
  const long long frameBytes = static_cast<long long>(m_format.channels) * m_format.bitsPerSample / 8;
  std::lock_guard<std::mutex> hold(m_fileMutex);
  // A 4-bit mono format comes to 1 * 4 / 8 = 0 bytes per frame, which must not reach the division
  // below.
  if (!m_file || frameBytes <= 0) return;
  // Whole frames only: an offset inside a frame would swap the channels.
  const sf_count_t frame = sf_count_t(byteOffset / frameBytes);
  const sf_count_t reached = sf_seek(m_file, frame, SEEK_SET);
  if (reached >= 0)
    m_framePosition = reached;
  else
    m_framePosition = sf_seek(m_file, 0, SEEK_END);  // beyond the end: nothing more to play
}

std::string MMBoardSoundFile::GetStringType() {
  switch (m_fileType) {
    case kWaveFile: return "WAVE file";
    case kAiffFile: return "AIFF file";
    default: return "Unknown file";
  }
}

std::string MMBoardSoundFile::GetStringInformation() {
  std::string text = "Data encoding: ";
  const int subtype = m_sfFormat & SF_FORMAT_SUBMASK;
  char line[160];
  if (m_fileType != kUnknownFile && IsPcmSubtype(subtype)) {
    bool bigEndian = false;
    if (m_file) {
      std::lock_guard<std::mutex> hold(m_fileMutex);
      const bool swapped = m_file && sf_command(m_file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
      // Data that needs swapping has the opposite byte order to the host. On a little-endian host
      // swapped data is therefore big endian, and on a big-endian host unswapped data is.
      bigEndian = swapped == HostIsLittleEndian();
    } else {
      // Once a take is closed there is no handle to ask, so the byte order comes from the format
      // word, where the recording constructor set it explicitly.
      bigEndian = (m_sfFormat & SF_FORMAT_ENDMASK) == SF_ENDIAN_BIG;
    }
    std::snprintf(line, sizeof line, "PCM %s %s\n", subtype == SF_FORMAT_PCM_U8 ? "unsigned" : "signed",
                  bigEndian ? "big endian" : "little endian");
    text += line;
    std::snprintf(line, sizeof line, "Sampling rate: %d\nBits per sample: %d\nNumber of channels: %d\n",
                  m_format.sampleRate, m_format.bitsPerSample, m_format.channels);
    text += line;
  } else if (m_fileType != kUnknownFile && subtype == SF_FORMAT_ULAW) {
    std::snprintf(line, sizeof line, "ULAW\nSampling rate: %d\n", m_format.sampleRate);
    text += line;
  } else if (m_fileType != kUnknownFile && subtype == SF_FORMAT_MS_ADPCM) {
    std::snprintf(line, sizeof line, "Microsoft ADPCM\nSampling Rate: %d\nNumber of channels: %d\n",
                  m_format.sampleRate, m_format.channels);
    text += line;
  } else {
    text += "Unknown";
  }
  return text;
}

std::unique_ptr<MMBoardFile> OpenSoundFileForPlay(const std::string& path, const SoundFileContext& context) {
  auto file = std::make_unique<MMBoardSoundFile>(path, context);
  // There is no video facility to fall back on.
  if (file->m_failed) return nullptr;
  return file;
}

// Success means the file already exists and is open for writing; no sound is taken until Record is
// called.
std::unique_ptr<MMBoardSoundFile> OpenSoundFileForRecord(int sampleRate, int bits, const SoundFileContext& context) {
  auto file = std::make_unique<MMBoardSoundFile>(sampleRate, bits, context);
  if (file->m_failed) return nullptr;
  return file;
}

}  // namespace kivrel
