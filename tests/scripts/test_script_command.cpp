// kivrel-cli script, run as a learner runs it from a shell loop.
#include <gtest/gtest.h>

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
  EXPECT_EQ(declined.out, "スクリプトをダウンロードしません\n");
  EXPECT_NE(declined.err.find("no script"), std::string::npos);

  const Output fetched = Cli({"--yes", sound});
  EXPECT_EQ(fetched.status, 0);
  EXPECT_EQ(fetched.out, "スクリプトをダウンロードします\nスクリプトをダウンロードしました\n" + script);

  const Output again = Cli({sound});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "edited script file, exist\n" + script);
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
  EXPECT_EQ(missing.out, "not exist, url file for script\n");
}
