#include "mp3_chain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "download/http_download.h"
#include "download/side_files.h"
#include "platform/file_util.h"
#include "platform/temp_file.h"

namespace kivrel {

namespace {

constexpr const char* kMp3UrlSuffix = "-Mp3Url.txt";
constexpr const char* kMp3Tag = "[Mp3]=";

}  // namespace

Mp3Chain::Mp3Chain(Mp3ChainView& view, Prompter& prompter, LogSink log, ProgramSearch programs)
    : m_view(view), m_prompter(prompter), m_log(std::move(log)), m_programs(std::move(programs)) {}

Mp3Chain::~Mp3Chain() {
  // No log lines here: the window's log may already be gone.
  // A child that had already finished well keeps its file.
  // Nothing under the real names is touched: a stage that did not finish
  // never wrote there.
  if (m_mp3downloadPid != 0) {
    m_download.Kill();
    m_download.Wait();
    if (!m_downloadPartial.empty()) RemoveFile(m_downloadPartial);
  }
  if (m_mp3decodePid != 0) {
    m_decode.Kill();
    m_decode.Wait();
    if (!m_decodeTemp.empty()) RemoveFile(m_decodeTemp);
  }
}

bool Mp3Chain::PrepareMp3Source(const std::string& basePath, const std::string& soundPath) {
  if (basePath.empty()) return true;
  if (Busy()) return false;  // one chain at a time; its dialog keeps the window waiting
  m_basePath = basePath;
  m_failure = StepFailure();
  const std::string wavPath = soundPath.empty() ? basePath + ".wav" : soundPath;
  if (CanOpenForReading(wavPath)) {
    LogLine(m_log, "wav file, exist");
    return true;
  }
  LogLine(m_log, "wav file, not exist");

  // Both are required even when only a decode is needed.
  if (!HasDownloaderProgram()) {
    LogLine(m_log, "clipfetch.exe, not exist\n");
    return false;
  }
  if (!HasDecoderProgram()) {
    LogLine(m_log, "lame.exe, not exist\n");
    return false;
  }

  if (PathExists(basePath + ".mp3")) {
    LogLine(m_log, "mp3 file, exist");
    if (m_prompter.AskYesNo("mp3音源のデコード", "mp3音源をデコードしますか？", true) == PromptAnswer::kYes)
      StartMp3Decode();
    else
      Fail(basePath + ".mp3", "not decoded (not asked to)", "mp3音源をデコードしません");
    return false;
  }
  LogLine(m_log, "mp3 file, not exist");

  const std::string urlFile = basePath + kMp3UrlSuffix;
  const FirstLine line = ReadFirstLine(urlFile);
  if (line.status == FirstLineStatus::kMissing) {
    // The window's log has always said it so.
    Fail(urlFile, "no such file: nothing to download " + basePath + ".mp3 from", "not exist, url file for script");
    return false;
  }
  if (line.status == FirstLineStatus::kUnreadable) {
    Fail(urlFile, "cannot read it", "internal error");
    return false;
  }
  std::string address;
  if (!AddressAfterTag(line.text, kMp3Tag, &address)) {
    Fail(urlFile, "holds no [Mp3]= address", "Mp3音源以外のダウンロードには対応していません");
    return false;
  }
  if (m_prompter.AskYesNo("mp3音源のダウンロード", "mp3音源をダウンロードしますか？", true) == PromptAnswer::kYes)
    StartMp3Download(address, basePath + ".mp3");
  else
    Fail(basePath + ".mp3", "not downloaded (not asked to)", "mp3音源をダウンロードしません");
  return false;
}

bool Mp3Chain::HasProgram(const char* name) {
  if (!m_programs.Find(name).empty()) return true;
  Fail(name, "no such program beside this one or on PATH", m_programs.ExpectedPath(name) + ", not exist");
  return false;
}

void Mp3Chain::Fail(const std::string& what, const std::string& reason, const std::string& logLine) {
  LogLine(m_log, logLine);
  m_failure = {what, reason};
}

bool Mp3Chain::HasDownloaderProgram() { return HasProgram(kDownloaderName); }
bool Mp3Chain::HasDecoderProgram() { return HasProgram(kDecoderName); }

bool Mp3Chain::Launch(ChildProcess& child, pid_t& pid, const std::vector<std::string>& argv) {
  std::string error;
  pid = child.Start(argv, &error) ? child.Pid() : 0;
  if (pid != 0) {
    LogLine(m_log, "Process launched.\n");
    return true;
  }
  Fail(argv.empty() ? std::string() : argv[0], error, "Execution failed.\n");
  return false;
}

void Mp3Chain::StartMp3Download(const std::string& url, const std::string& mp3Path) {
  if (m_mp3downloadPid != 0) return;
  // The address and the path go to the downloader as exactly two arguments,
  // whatever blanks or quotes they hold.
  const std::vector<std::string> argv = {m_programs.Find(kDownloaderName), url, PathArgument(mp3Path)};
  LogLine(m_log, "mp3音源をダウンロードします。データ量によっては時間がかかります\n");
  m_view.ShowMp3Progress(Mp3Stage::kDownload, kMp3DownloadProgressMessage);
  if (!LaunchMp3Download(argv)) {
    m_view.HideMp3Progress(Mp3Stage::kDownload);
    return;
  }
  m_downloadPartial = PartialDownloadPath(mp3Path, m_mp3downloadPid);
}

void Mp3Chain::StartMp3Decode() {
  if (m_mp3decodePid != 0 || m_basePath.empty()) return;
  const std::string mp3 = m_basePath + ".mp3";
  const std::string why = CheckMp3Start(mp3);
  if (!why.empty()) {
    // A page saved under the MP3's name, or a file cut at its start: lame
    // would "decode" it into noise or nothing.
    Fail(mp3, "not an MP3: " + why, mp3 + " はmp3音源ではありません。デコードしません (" + why + ")");
    return;
  }
  // The decoder writes to a new file of its own beside the WAV; it takes the
  // WAV's name only after a successful end, so a cut decode never passes for
  // a whole one.
  const int fd = CreateTemporaryBeside(m_basePath + ".wav", "decode", &m_decodeTemp);
  if (fd < 0) {
    const std::string reason = std::strerror(errno);
    LogLine(m_log, "internal error");
    Fail(m_basePath + ".wav", "cannot write beside it: " + reason, m_basePath + ".wav: " + reason);
    m_decodeTemp.clear();
    return;
  }
  ::close(fd);
  std::vector<std::string> argv = {m_programs.Find(kDecoderName), "--decode", PathArgument(mp3),
                                   PathArgument(m_decodeTemp)};
  // lame's frame counter is for a person watching; in a log or a pipe it is
  // noise. Its fatal errors come through either way.
  if (!::isatty(STDERR_FILENO)) argv.insert(argv.begin() + 1, "--silent");
  LogLine(m_log, "mp3音源をデコードします。データ量によっては時間がかかります\n");
  m_view.ShowMp3Progress(Mp3Stage::kDecode, kMp3DecodeProgressMessage);
  if (!LaunchMp3Decode(argv)) {
    m_view.HideMp3Progress(Mp3Stage::kDecode);
    RemoveFile(m_decodeTemp);
    m_decodeTemp.clear();
  }
}

bool Mp3Chain::PlaceDecodedWav() {
  const std::string wav = m_basePath + ".wav";
  struct stat st;
  if (::stat(m_decodeTemp.c_str(), &st) != 0 || st.st_size <= 44) {
    Fail(wav, "lame decoded nothing", "デコード結果が空です: " + m_decodeTemp);
    return false;
  }
  // The learner may have put a WAV there meanwhile: it is not replaced.
  if (!PlaceWithoutReplacing(m_decodeTemp, wav)) {
    const std::string reason = std::strerror(errno);
    Fail(wav, "cannot put the decoded sound there: " + reason, wav + " に置けませんでした: " + reason);
    return false;
  }
  m_decodeTemp.clear();
  return true;
}

void Mp3Chain::OnMp3DownloadTimer(bool cancelled) {
  if (m_mp3downloadPid == 0) return;
  int status = 0;
  if (m_download.Poll(&status)) {
    OnMp3DownloadTerminate(status);
    return;
  }
  if (cancelled) KillMp3Download();
}

void Mp3Chain::OnMp3DecodeTimer(bool cancelled) {
  if (m_mp3decodePid == 0) return;
  int status = 0;
  if (m_decode.Poll(&status)) {
    OnMp3DecodeTerminate(status);
    return;
  }
  if (cancelled) KillMp3Decode();
}

void Mp3Chain::Kill(ChildProcess& child, pid_t pid) {
  if (pid == 0) {
    LogLine(m_log, "proc is not running\n");
    return;
  }
  const KillResult result = child.Kill();
  if (result == KillResult::kOk)
    LogLine(m_log, "Process killed with wxSIGKILL.\n");
  else
    LogLine(m_log, std::string("Failed to kill process with wxSIGKILL errorcode = ") + KillResultText(result) + "\n");
}

void Mp3Chain::KillMp3Download() { Kill(m_download, m_mp3downloadPid); }
void Mp3Chain::KillMp3Decode() { Kill(m_decode, m_mp3decodePid); }

void Mp3Chain::RemovePartial(const std::string& path) {
  if (path.empty() || !PathExists(path)) return;  // nothing was left behind
  LogLine(m_log, path + (RemoveFile(path) ? " removed.\n" : " remove failed.\n"));
}

void Mp3Chain::OnMp3DownloadTerminate(int status) {
  const char* result = "downloaded.";
  if (status != 0) {
    result = "download failed.";
    if (!m_failure.Failed())
      m_failure = {m_basePath + ".mp3", "clipfetch could not download it (status " + std::to_string(status) + ")"};
    RemovePartial(m_downloadPartial);
  }
  m_downloadPartial.clear();
  m_view.HideMp3Progress(Mp3Stage::kDownload);
  LogLine(m_log, "mp3download terminated ");
  LogLine(m_log, std::string("error code = ") + result + "\n");
  m_mp3downloadPid = 0;
  if (status == 0) StartMp3Decode();
}

void Mp3Chain::OnMp3DecodeTerminate(int status) {
  const char* result = "decoded.";
  if (status == 0 && !PlaceDecodedWav()) status = 1;
  if (status != 0) {
    result = "decode failed.";
    if (!m_failure.Failed())
      m_failure = {m_basePath + ".mp3", "lame could not decode it (status " + std::to_string(status) + ")"};
    RemovePartial(m_decodeTemp);
  }
  m_decodeTemp.clear();
  m_view.HideMp3Progress(Mp3Stage::kDecode);
  LogLine(m_log, "mp3decode terminated ");
  LogLine(m_log, std::string("error code = ") + result + "\n");
  m_mp3decodePid = 0;
  if (status == 0) m_view.ReopenAfterDecode();
}

void RunMp3ChainHeadless(Mp3Chain& chain, const std::atomic<bool>* cancel, std::chrono::milliseconds tick) {
  while (chain.Busy()) {
    std::this_thread::sleep_for(tick);
    const bool cancelled = cancel && cancel->load();
    // The download's end may start the decode within the same tick; the next
    // round polls it.
    if (chain.DownloadPid() != 0)
      chain.OnMp3DownloadTimer(cancelled);
    else if (chain.DecodePid() != 0)
      chain.OnMp3DecodeTimer(cancelled);
  }
}

}  // namespace kivrel
