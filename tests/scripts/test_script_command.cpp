// kivrel-cli script, run as a learner runs it from a shell loop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/child_process.h"
#include "platform/encoding.h"
#include "support/loopback_server.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

const std::string kCli = std::string(KIVREL_BINARY_DIR) + "/cli/kivrel-cli";

struct Output {
  int status;
  std::string out, err;
};

Output Cli(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kCli, "script"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ChildRun run = RunChildToEnd(argv);
  EXPECT_TRUE(run.started) << run.startError;
  Output o{run.status, "", ""};
  for (const std::string& line : run.output) o.out += line + "\n";
  for (const std::string& line : run.errors) o.err += line + "\n";
  return o;
}

}  // namespace

TEST(ScriptCommand, DownloadsWithYesAndReadsTheEditedScriptAfterwards) {
  ScratchFolder web("web"), sounds("sounds");
  ASSERT_TRUE(WriteFileBytes(web.Path("page.html"),
                             ReadFileBytes(std::string(KIVREL_FIXTURES) + "/scripts/storynory.html")));
  LoopbackServer server(web.Root());
  ASSERT_TRUE(server.Running());
  const std::string sound = sounds.Path("season 2 episode 3.wav");
  ASSERT_TRUE(WriteFileBytes(sounds.Path("season 2 episode 3-ScriptUrl.txt"),
                             "[StorynoryScript]=" + server.Url("page.html") + "\r\n"));
  const std::string script =
      "The Frog Prince\n\n"
      "<div class='story'>Once upon a time\n\n"
      "there lived a  princess  who had\n"
      "a golden ball.\n\n"
      "<h4>Share this story</h4>\n";

  const Output declined = Cli({sound});
  EXPECT_EQ(declined.status, 1);
  EXPECT_EQ(declined.out, "");
  EXPECT_EQ(declined.err, "kivrel-cli script: " + sounds.Path("season 2 episode 3-ScriptUrl.txt") +
                              ": the script was not downloaded (not asked to)\n");

  // Standard output is the script alone, ready for a pipe.
  const Output fetched = Cli({"--yes", sound});
  EXPECT_EQ(fetched.status, 0);
  EXPECT_EQ(fetched.out, script);
  EXPECT_EQ(fetched.err, "");

  const Output again = Cli({sound, "--verbose"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, script);
  EXPECT_EQ(again.err, "edited script file, exist\n");
}

TEST(ScriptCommand, UsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"a.wav", "b.wav"}, {"a.wav", "--no"}, {"episode.mp3"}}) {
    const Output o = Cli(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("usage: kivrel-cli script"), std::string::npos);
  }
  const Output missing = Cli({"/nonexistent/folder/x.wav"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "kivrel-cli script: /nonexistent/folder/x-ScriptUrl.txt: no such file: nothing to "
                         "download the script from\n");
}

// What the window's log used to blame on the network: a 404, a refused
// connection, a folder that cannot be written. Each names the address or the
// file and the reason.
TEST(ScriptCommand, FailuresNameTheAddressOrTheFileAndTheReason) {
  ScratchFolder web("web"), sounds("sounds");
  LoopbackServer server(web.Root());
  ASSERT_TRUE(server.Running());
  ASSERT_TRUE(WriteFileBytes(web.Path("page.txt"), "Hello.\r\n"));
  const std::string refused = "http://127.0.0.1:1/page.txt";
  // A folder where the downloaded page should go: no file can take its name
  // (a read-only folder would not stop a test run as root).
  ASSERT_EQ(::mkdir(sounds.Path("c-DownloadedScript.txt").c_str(), 0700), 0);
  struct Case {
    std::string base, address, err;
  };
  const std::string head = "kivrel-cli script: ";
  for (const Case& c :
       {Case{sounds.Path("a"), server.Url("gone.txt"), head + server.Url("gone.txt") + ": HTTP status 404\n"},
        Case{sounds.Path("b"), refused, head + refused + ": Failed to connect to 127.0.0.1 port 1"},
        Case{sounds.Path("c"), server.Url("page.txt"), head + sounds.Path("c-DownloadedScript.txt") + ": cannot "}}) {
    ASSERT_TRUE(WriteFileBytes(c.base + "-ScriptUrl.txt", "[StdScript]=" + c.address + "\r\n"));
    const Output o = Cli({"--yes", c.base + ".wav"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
    EXPECT_EQ(o.err.find("ネットワーク"), std::string::npos);
  }
}
