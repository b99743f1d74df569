// Child processes from an argument vector, and where helper programs are found.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/child_process.h"
#include "platform/program_search.h"
#include "support/loopback_server.h"

using namespace kivrel;
using kivrel_test::ScratchFolder;
using kivrel_test::WriteFileBytes;

TEST(ChildProcess, ArgumentsReachTheProgramUnsplitAndUnexpanded) {
  // Each entry would change if a shell saw it: split at the space, stripped of quotes, run as a
  // command, expanded, or dropped for being empty.
  const std::vector<std::string> tricky = {"a b", "'quoted'", "x;touch /tmp/kivrel-pwned", "$(id)", "*", ""};
  // printf repeats its format for each remaining argument, so every argument becomes a line of its
  // own in brackets. A split argument would add a line, and the empty one must appear as [].
  std::vector<std::string> argv = {"/usr/bin/printf", "[%s]\\n"};
  argv.insert(argv.end(), tricky.begin(), tricky.end());
  const ChildRun run = RunChildToEnd(argv);
  ASSERT_TRUE(run.started) << run.startError;
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> expected;
  for (const std::string& arg : tricky) expected.push_back("[" + arg + "]");
  EXPECT_EQ(run.output, expected);
  // This file would exist if a shell had run the text after the semicolon.
  EXPECT_FALSE(kivrel_test::FileExists("/tmp/kivrel-pwned"));
}

TEST(ChildProcess, BothStreamsAndTheExitCodeAreCollected) {
  // More than a pipe's worth on standard error must not stall the run.
  const ChildRun run =
      RunChildToEnd({"/bin/sh", "-c", "echo out; head -c 200000 /dev/zero | tr '\\0' e; echo; echo last >&2; exit 3"});
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.status, 3);
  ASSERT_EQ(run.output.size(), 2u);
  EXPECT_EQ(run.output[0], "out");
  // This is more than the 65536 bytes a Linux pipe holds by default, so the output must be drained
  // while the child runs.
  EXPECT_EQ(run.output[1].size(), 200000u);

  // Text without a line end still counts as a line once the stream closes.
  const ChildRun err = RunChildToEnd({"/bin/sh", "-c", "printf 'no line end' >&2"});
  EXPECT_EQ(err.errors, std::vector<std::string>{"no line end"});

  const ChildRun missing = RunChildToEnd({"/nonexistent/program"});
  // A program that cannot be executed is reported as not started, with a reason, and not as an
  // exit code.
  EXPECT_FALSE(missing.started);
  EXPECT_FALSE(missing.startError.empty());
  EXPECT_FALSE(RunChildToEnd({}).started);
}

TEST(ChildProcess, RunsBesideUsAndDiesByKill) {
  ChildProcess child;
  EXPECT_EQ(child.Kill(), KillResult::kNoProcess);
  ASSERT_TRUE(child.Start({"/bin/sleep", "30"}));
  EXPECT_NE(child.Pid(), 0);
  int status = 0;
  // Poll does not block: false means the child is still running and its status is not yet
  // collected.
  EXPECT_FALSE(child.Poll(&status));
  EXPECT_EQ(child.Kill(), KillResult::kOk);
  // Death by signal is reported as 128 plus its number, as shells do; SIGKILL is 9, which makes
  // 137.
  EXPECT_EQ(child.Wait(), 128 + 9);
  EXPECT_EQ(child.Pid(), 0);
  // Reaped: its number may belong to someone else now.
  EXPECT_EQ(child.Kill(), KillResult::kNoProcess);

  ChildProcess quick;
  ASSERT_TRUE(quick.Start({"/bin/sh", "-c", "exit 255"}));
  while (!quick.Poll(&status)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // 255 is the largest exit code and must come through unchanged.
  EXPECT_EQ(status, 255);
  EXPECT_STREQ(KillResultText(KillResult::kAccessDenied), "permission denied");
  EXPECT_STREQ(KillResultText(KillResult::kError), "unspecified error");
}

// Only a leading dash needs the ./ in front. An absolute path begins with a slash, and an empty
// path stays empty instead of turning into a folder.
TEST(ChildProcess, PathsThatLookLikeOptionsAreMadeHarmless) {
  EXPECT_EQ(PathArgument("-o.mp3"), "./-o.mp3");
  EXPECT_EQ(PathArgument("/a/-b.mp3"), "/a/-b.mp3");
  EXPECT_EQ(PathArgument("a b.mp3"), "a b.mp3");
  EXPECT_EQ(PathArgument(""), "");
}

TEST(ProgramSearch, ProgramFolderFirstThenPath) {
  ScratchFolder first("progs"), second("progs");
  const auto makeProgram = [](const std::string& path, mode_t mode) {
    // A failed ASSERT leaves only this lambda, not the test around it.
    ASSERT_TRUE(WriteFileBytes(path, "#!/bin/sh\n"));
    ::chmod(path.c_str(), mode);
  };
  // "tool" is in both folders, so the result shows which is searched first; "other" can only be
  // found through the path.
  makeProgram(first.Path("tool"), 0755);
  makeProgram(second.Path("tool"), 0755);
  makeProgram(second.Path("other"), 0755);
  makeProgram(first.Path("plain"), 0644);

  ProgramSearch search;
  search.folders = {first.Root()};
  // A relative entry and an empty one come before the real folder, and the search must get past
  // both.
  search.path = "relative/dir::" + second.Root();
  EXPECT_EQ(search.Find("tool"), first.Path("tool"));
  EXPECT_EQ(search.Find("other"), second.Path("other"));
  EXPECT_EQ(search.Find("plain"), "");  // not executable
  EXPECT_EQ(search.Find("../" + second.Root() + "/other"), "");
  // Names the place in the first folder although no such program is there.
  EXPECT_EQ(search.ExpectedPath("lame"), first.Path("lame"));

  search.path = "";
  // With an empty path only the listed folders count, and "other" is not in them.
  EXPECT_EQ(search.Find("other"), "");
  EXPECT_FALSE(ProgramFolder().empty());
  EXPECT_EQ(ProgramSearch::Default().folders, std::vector<std::string>{ProgramFolder()});
}
