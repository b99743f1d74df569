// clipfetch ADDRESS FILE: downloads one episode for Kivrel, which runs it as a
// child process and judges it by its exit code (0 done, -1 otherwise). The
// messages on standard output are for a learner watching a terminal; the
// reason of a failure goes to standard error.
#include <cstdio>
#include <string>

#include "download/http_download.h"

int main(int argc, char** argv) {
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

  const kivrel::DownloadOutcome outcome = kivrel::DownloadToFile(url, path);
  if (outcome.ok) {
    std::fputs("mp3音源をインターネットよりダウンロードしました\n", stdout);
    return 0;
  }
  std::fputs("mp3音源の取得ができませんでした。ネットワーク環境をご確認ください\n", stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "clipfetch: %s\n", outcome.error.c_str());
  return -1;
}
