// clipfetch ADDRESS FILE: downloads one episode for Kivrel, which runs it as a
// child process and judges it by its exit code (0 done, 255 when the download
// failed, 2 for a usage error). Standard output carries nothing but the
// episode when FILE is "-"; the progress messages go to standard error when
// that is a terminal, and failures always, naming the program, the address
// or the file, and the reason.
//
// The episode is written to a temporary file beside FILE and takes FILE's name
// only when it is complete and starts like an MP3; a failure, an interrupt
// (SIGINT, SIGHUP, SIGTERM) or a page served in its place leaves FILE as it
// was. An interrupt then ends clipfetch by the same signal, so that a shell
// loop over a season stops too.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "download/http_download.h"
#include "platform/command_line.h"
#include "platform/file_util.h"
#include "platform/interrupt.h"
#include "platform/temp_file.h"
#include "platform/version.h"

namespace {

constexpr int kDownloadFailed = 255;  // -1, what Kivrel expects of a failed download

const char kUsage[] =
    "usage: clipfetch [--] ADDRESS FILE\n"
    "Downloads the MP3 episode at ADDRESS (http or https) into FILE; FILE - is standard output.\n"
    "FILE is replaced only by a complete download that starts like an MP3.\n"
    "Exit status 0 when FILE holds the episode, 255 when the download failed, 2 for a usage error.\n"
    "  -h, --help     this text\n"
    "      --version  the version\n";

const char kFailedOnline[] = "mp3音源の取得ができませんでした。ネットワーク環境をご確認ください\n";

// Progress for a person watching; nothing when the output goes elsewhere.
void Progress(const std::string& text) {
  if (::isatty(STDERR_FILENO)) std::fputs(text.c_str(), stderr);
}

// A private folder for a download that goes to standard output.
std::string PrivateFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/clipfetch.XXXXXX";
  return ::mkdtemp(pattern.data()) ? pattern : "";
}

bool CopyToStdout(const std::string& path) {
  const int fd = kivrel::OpenRegularFileForReading(path);
  if (fd < 0) return false;
  char buffer[1 << 16];
  bool ok = true;
  for (ssize_t got; ok && (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      ok = errno == EINTR;
      continue;
    }
    ok = std::fwrite(buffer, 1, size_t(got), stdout) == size_t(got);
  }
  ::close(fd);
  return ok && std::fflush(stdout) == 0;
}

int Download(const std::string& url, const std::string& file) {
  const bool toStdout = file == "-";
  const std::string folder = toStdout ? PrivateFolder() : "";
  if (toStdout && folder.empty()) {
    std::fprintf(stderr, "clipfetch: cannot make a temporary folder (%s)\n", std::strerror(errno));
    return kDownloadFailed;
  }
  const std::string path = toStdout ? folder + "/episode.mp3" : file;
  if (!toStdout) kivrel::RemoveStaleTemporariesBeside(path);
  // The address is printed as it is: it is data, never a format.
  Progress(url + "\nをインターネットよりダウンロードします\n");

  kivrel::DownloadOptions options;
  options.onTempCreated = [](const std::string& temp) { kivrel::RegisterCleanupFile(temp); };
  options.check = kivrel::CheckMp3Start;
  const kivrel::DownloadOutcome outcome = kivrel::DownloadToFile(url, path, options);
  int status = 0;
  if (!outcome.ok) {
    if (outcome.transferFailed || !kivrel::IsWebAddress(url)) {
      if (outcome.transferFailed) Progress(kFailedOnline);
      std::fprintf(stderr, "clipfetch: %s: %s\n", url.c_str(), outcome.error.c_str());
    } else {
      std::fprintf(stderr, "clipfetch: %s: %s\n", file.c_str(), outcome.error.c_str());
    }
    status = kDownloadFailed;
  } else if (toStdout && !CopyToStdout(path)) {
    std::fprintf(stderr, "clipfetch: standard output: %s\n", std::strerror(errno ? errno : EIO));
    status = kDownloadFailed;
  } else {
    Progress("mp3音源をインターネットよりダウンロードしました\n");
  }
  if (toStdout) {
    ::unlink(path.c_str());
    ::rmdir(folder.c_str());
  }
  return status;
}

int Run(int argc, char** argv) {
  std::vector<kivrel::Argument> args;
  std::string error;
  if (!kivrel::SplitArguments(argc, argv, {{"--version", false}}, &args, &error))
    return kivrel::ReportUsageError("clipfetch", error, kUsage);
  std::vector<std::string> files;
  for (const kivrel::Argument& a : args) {
    if (a.name == "--help") return kivrel::PrintHelp(kUsage);
    if (a.name == "--version") {
      std::printf("clipfetch (Kivrel) %s\n", KIVREL_VERSION);
      return 0;
    }
    files.push_back(a.value);
  }
  if (files.size() != 2) return kivrel::ReportUsageError("clipfetch", "needs an ADDRESS and a FILE", kUsage);
  return Download(files[0], files[1]);
}

}  // namespace

int main(int argc, char** argv) {
  kivrel::InstallInterruptHandling();
  return kivrel::FinishStandardOutput("clipfetch", Run(argc, argv));
}
