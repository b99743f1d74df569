// clipfetch ADDRESS FILE: downloads one episode for Kivrel, which runs it as a
// child process and judges it by its exit code (0 done, -1 otherwise). The
// messages on standard output are for a learner watching a terminal; the
// reason of a failure goes to standard error.
//
// The episode is written to a temporary file beside FILE and takes FILE's name
// only when it is complete and starts like an MP3; a failure, an interrupt
// (SIGINT, SIGHUP, SIGTERM) or a page served in its place leaves FILE as it
// was.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "download/http_download.h"
#include "platform/version.h"

namespace {

// The temporary file, for the signal handler: set once it exists.
char g_partial[4096];
volatile sig_atomic_t g_havePartial = 0;

void OnSignal(int) {
  if (g_havePartial) ::unlink(g_partial);
  ::_exit(255);  // -1, as for any failed download
}

}  // namespace

int main(int argc, char** argv) {
  // Asked by a person, not by Kivrel (which always passes two arguments).
  if (argc == 2 && !std::strcmp(argv[1], "--version")) {
    std::printf("clipfetch (Kivrel) %s\n", KIVREL_VERSION);
    return 0;
  }
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs("usage: clipfetch ADDRESS FILE\n"
               "Downloads the MP3 episode at ADDRESS (http or https) into FILE.\n"
               "Exit status 0 when FILE holds the episode, 255 otherwise.\n",
               stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs("bad option.\n", stdout);
    return -1;
  }
  const std::string url = argv[1];
  const std::string path = argv[2];
  // The address is printed as it is: it is data, never a format.
  std::fputs(url.c_str(), stdout);
  std::fputs("\nをインターネットよりダウンロードします\n", stdout);
  std::fflush(stdout);

  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGHUP, SIGTERM}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGINT, SIGHUP, SIGTERM}) sigaction(sig, &action, nullptr);

  kivrel::DownloadOptions options;
  options.onTempCreated = [](const std::string& temp) {
    if (temp.size() >= sizeof g_partial) return;
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGHUP, SIGTERM}) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &old);
    std::memcpy(g_partial, temp.c_str(), temp.size() + 1);
    g_havePartial = 1;
    sigprocmask(SIG_SETMASK, &old, nullptr);
  };
  options.check = kivrel::CheckMp3Start;
  const kivrel::DownloadOutcome outcome = kivrel::DownloadToFile(url, path, options);
  if (outcome.ok) {
    std::fputs("mp3音源をインターネットよりダウンロードしました\n", stdout);
    return 0;
  }
  std::fputs("mp3音源の取得ができませんでした。ネットワーク環境をご確認ください\n", stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "clipfetch: %s\n", outcome.error.c_str());
  return -1;
}
