// kivrel-cli align on an episode spoken by espeak-ng: the transcript it
// writes is one import-trn reads, and it never replaces a file unasked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "align/script_aligner.h"

namespace {

#ifdef KIVREL_CLI
// The status stays -1 when the shell could not be started or the command was ended by a signal, so
// it can't match the 0, 1 or 2 the test expects.
struct CliRun {
  int status = -1;
  std::string out;
};

// The arguments are pasted into a shell command line, so a caller's own redirection works:
// 2>/dev/null keeps messages out of the captured text, 2>&1 adds them to it.
CliRun Cli(const std::string& args) {
  CliRun run;
  if (std::FILE* pipe = popen((std::string(KIVREL_CLI) + " " + args).c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    // The loop above has read to end of file by now; closing earlier could break the pipe under a
    // command that is still writing, and change its status.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

// A file that cannot be opened reads as an empty string, so a transcript that was not written
// shows up as a failed comparison.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(AlignCommand, WritesATranscriptImportReadsAndKeepsExistingFiles) {
  if (std::system("espeak-ng --version >/dev/null 2>&1 && sox --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "espeak-ng or sox is not installed";
  const kivrel::AlignModel model = kivrel::FindAlignModel();
  if (model.hmmDir.empty() || model.dictPath.empty()) GTEST_SKIP() << "pocketsphinx-en-us is not installed";
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/kivrel-align-cli-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = std::string(dir) + "/ep";
  ASSERT_EQ(std::system(("espeak-ng -v en-us -w " + base + "-a.wav 'My brother lives in a small town near the sea.' && "
                         "espeak-ng -v en-gb -w " + base + "-b.wav 'He walks his dog on the beach every morning.' && "
                         "sox -R " + base + "-a.wav " + base + "-b.wav -t wavpcm -r 44100 -b 16 " + base + ".wav")
                            .c_str()),
            0);
  // The temporary stream closes at the end of the statement, so the script is on disk before the
  // command runs. No --script is passed below: align has to find this file by the sound's name.
  std::ofstream(base + "-EditedScript.txt")
      << "My brother lives in a small town near the sea.\nHe walks his dog on the beach every morning.\n";

  const CliRun json = Cli("align " + base + ".wav --json 2>/dev/null");
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("{\"line\":1,\"text\":\"My brother lives in a small town near the sea.\",\"placed\":true"),
            std::string::npos) << json.out;
  EXPECT_NE(json.out.find("{\"word\":\"beach\",\"line\":2,\"placed\":true,\"start\":"), std::string::npos);

  // This run has no --force and still must succeed, so the JSON run before it must not have left a
  // transcript behind.
  EXPECT_EQ(Cli("align " + base + ".wav 2>/dev/null").status, 0);
  const std::string trn = Read(base + ".trn");
  EXPECT_NE(trn.find("\n1 0."), std::string::npos) << trn;
  EXPECT_NE(trn.find(" #2\nHe walks his dog on the beach every morning.\n"), std::string::npos) << trn;
  const CliRun imported = Cli("import-trn " + base + ".trn 2>&1");
  EXPECT_EQ(imported.status, 0) << imported.out;
  EXPECT_NE(Cli("memos " + base + ".wmo 2>/dev/null").out.find("He walks his dog on the beach every morning. #2"),
            std::string::npos);

  // An existing transcript stays unless --force; a missing script is an error.
  std::ofstream(base + ".trn") << "kept\n";
  EXPECT_EQ(Cli("align " + base + ".wav 2>/dev/null").status, 1);
  EXPECT_EQ(Read(base + ".trn"), "kept\n");
  EXPECT_EQ(Cli("align " + base + ".wav --json --script " + base + "-none.txt 2>/dev/null").status, 1);
  EXPECT_EQ(Cli("align " + base + ".trn 2>/dev/null").status, 2);
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}
#endif

}  // namespace
