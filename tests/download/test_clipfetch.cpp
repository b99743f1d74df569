// clipfetch as Kivrel runs it: its output, its exit status, the file it leaves.
#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "support/loopback_server.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

const std::string kClipfetch = std::string(KIVREL_BINARY_DIR) + "/tools/clipfetch/clipfetch";
const char kAnnounce[] = "\nをインターネットよりダウンロードします\n";
const char kDone[] = "mp3音源をインターネットよりダウンロードしました\n";
const char kFailed[] = "mp3音源の取得ができませんでした。ネットワーク環境をご確認ください\n";

struct Output {
  int status;
  std::string out;
};

Output Clipfetch(std::vector<std::string> args) {
  args.insert(args.begin(), kClipfetch);
  const ChildRun run = RunChildToEnd(args);
  EXPECT_TRUE(run.started) << run.startError;
  std::string out;
  for (const std::string& line : run.output) out += line + "\n";
  return {run.status, out};
}

}  // namespace

TEST(Clipfetch, WrongArgumentCountsAreABadOption) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"http://127.0.0.1/a.mp3"}, {"http://127.0.0.1/a.mp3", "a", "b.mp3"}}) {
    const Output o = Clipfetch(args);
    EXPECT_EQ(o.out, "bad option.\n");
    EXPECT_EQ(o.status, 255);  // -1
  }
}

TEST(Clipfetch, DownloadsAndFails) {
  ScratchFolder web("web"), out("out");
  const std::string body(300000, '\x55');
  ASSERT_TRUE(WriteFileBytes(web.Path("ep 1.mp3"), body));
  LoopbackServer server(web.Root());
  ASSERT_TRUE(server.Running());

  // The destination holds blanks: still exactly one argument.
  const std::string target = out.Path("my episode.mp3");
  const std::string url = server.Url("ep%201.mp3");
  const Output ok = Clipfetch({url, target});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, url + kAnnounce + kDone);
  EXPECT_EQ(ReadFileBytes(target), body);

  // Percent signs are printed as they stand.
  const std::string missing = server.Url("%d%s%n%25.mp3");
  const Output failed = Clipfetch({missing, out.Path("missing.mp3")});
  EXPECT_EQ(failed.status, 255);
  EXPECT_EQ(failed.out, missing + kAnnounce + kFailed);
  EXPECT_FALSE(FileExists(out.Path("missing.mp3")));

  const Output local = Clipfetch({"file:///etc/hostname", out.Path("local.mp3")});
  EXPECT_EQ(local.status, 255);
  EXPECT_EQ(local.out, std::string("file:///etc/hostname") + kAnnounce + kFailed);
  EXPECT_FALSE(FileExists(out.Path("local.mp3")));
}
