// Getting the WAV of an episode that the learner only has as an MP3, or only
// as an MP3 address: download it with clipfetch, decode it with lame, then
// open the sound again. Both programs run beside the window; the window shows
// a progress dialog with a Cancel button for each and polls every 100 ms.
//
// The window implements Mp3ChainView and forwards its two timers to
// OnMp3DownloadTimer / OnMp3DecodeTimer; kivrel-cli drives the same chain
// with RunMp3ChainHeadless.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>

#include "platform/child_process.h"
#include "platform/log_sink.h"
#include "platform/program_search.h"
#include "platform/prompter.h"

namespace kivrel {

enum class Mp3Stage { kDownload, kDecode };

inline constexpr int kMp3PollInterval_ms = 100;
inline constexpr const char* kMp3ProgressTitle = "Progress dialog";
inline constexpr const char* kMp3DownloadProgressMessage = "Wait until the mp3download terminates or press [Cancel]";
inline constexpr const char* kMp3DecodeProgressMessage = "Wait until the mp3decode terminates or press [Cancel]";

// What the window does around a stage.
class Mp3ChainView {
 public:
  virtual ~Mp3ChainView() = default;
  // Start the stage's repeating 100 ms timer (download: id 5075, decode:
  // 5076) and show the progress dialog: title kMp3ProgressTitle, this message,
  // no gauge, a Cancel button, modal to the application.
  virtual void ShowMp3Progress(Mp3Stage stage, const std::string& message) = 0;
  // Stop that timer and destroy the dialog.
  virtual void HideMp3Progress(Mp3Stage stage) = 0;
  // The decode has written the WAV: open the file again.
  virtual void ReopenAfterDecode() = 0;
};

class Mp3Chain {
 public:
  Mp3Chain(Mp3ChainView& view, Prompter& prompter, LogSink log, ProgramSearch programs = ProgramSearch::Default());
  // A stage still running (the window closes) is killed, and its partial
  // output removed: a cut MP3 would later pass for a whole one.
  ~Mp3Chain();
  Mp3Chain(const Mp3Chain&) = delete;
  Mp3Chain& operator=(const Mp3Chain&) = delete;

  // True when the WAV of `basePath` exists (or there is no file) and the open
  // goes on; false when the open stops, perhaps with a stage started.
  // `wavPath` is the sound the open will load when it is not basePath + ".wav"
  // exactly (b.WAV: on a case-sensitive file system that is another file).
  bool PrepareMp3Source(const std::string& basePath, const std::string& wavPath = std::string());

  bool HasDownloaderProgram();
  bool HasDecoderProgram();

  void StartMp3Download(const std::string& url, const std::string& mp3Path);
  void StartMp3Decode();

  // Every 100 ms while the stage runs. `cancelled` is what the progress
  // dialog's update reported: the learner pressed Cancel.
  void OnMp3DownloadTimer(bool cancelled);
  void OnMp3DecodeTimer(bool cancelled);

  void KillMp3Download();
  void KillMp3Decode();

  // Process ids, 0 when no such child runs.
  pid_t DownloadPid() const { return m_mp3downloadPid; }
  pid_t DecodePid() const { return m_mp3decodePid; }
  bool Busy() const { return m_mp3downloadPid != 0 || m_mp3decodePid != 0; }

  // Why the chain stopped without the WAV: the file (or program) and the
  // reason, in English; nothing while it has not failed.
  const StepFailure& LastFailure() const { return m_failure; }

  // The programs' names on this system.
  static constexpr const char* kDownloaderName = "clipfetch";
  static constexpr const char* kDecoderName = "lame";

 private:
  bool HasProgram(const char* name);
  // Logs the window's line and keeps what failed for LastFailure.
  void Fail(const std::string& what, const std::string& reason, const std::string& logLine);
  bool Launch(ChildProcess& child, pid_t& pid, const std::vector<std::string>& argv);
  bool LaunchMp3Download(const std::vector<std::string>& command) {
    return Launch(m_download, m_mp3downloadPid, command);
  }
  bool LaunchMp3Decode(const std::vector<std::string>& command) { return Launch(m_decode, m_mp3decodePid, command); }
  void Kill(ChildProcess& child, pid_t pid);
  void OnMp3DownloadTerminate(int status);
  void OnMp3DecodeTerminate(int status);
  void RemovePartial(const std::string& path);
  // Moves the finished decode to the WAV's name; false (with a log line) when
  // it is empty or the name has been taken meanwhile.
  bool PlaceDecodedWav();

  Mp3ChainView& m_view;
  Prompter& m_prompter;
  LogSink m_log;
  ProgramSearch m_programs;
  std::string m_basePath;
  // What a failed or killed stage may have left: the downloader's temporary
  // file (named by its pid) and the file the decoder writes before it takes
  // the WAV's name.
  std::string m_downloadPartial, m_decodeTemp;
  ChildProcess m_download, m_decode;
  pid_t m_mp3downloadPid = 0;
  pid_t m_mp3decodePid = 0;
  StepFailure m_failure;
};

// Runs the chain to its end without a window: ticks the running stage every
// `tick` until neither runs. `cancel`, when set, acts as the dialog's Cancel
// button.
void RunMp3ChainHeadless(Mp3Chain& chain, const std::atomic<bool>* cancel = nullptr,
                         std::chrono::milliseconds tick = std::chrono::milliseconds(kMp3PollInterval_ms));

}  // namespace kivrel
