// Every command that reads a learner's file refuses a FIFO, a device or a
// folder by that name at once, with a message, instead of waiting on it (a
// FIFO nobody writes into) or reading without end (a device).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/wav_fixture.h"

using namespace kivrel_test;

namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

// The command under `timeout`: a command that blocks ends with status 124.
Outcome RunCli(const std::string& dir, const std::string& args) {
  const std::string err = dir + "/err.txt";
  const std::string command = "cd '" + dir + "' && timeout 20 " + std::string(KIVREL_BINARY_DIR) +
                              "/cli/kivrel-cli " + args + " </dev/null >/dev/null 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(err);
  std::stringstream s;
  s << in.rdbuf();
  r.err = s.str();
  return r;
}

enum class Kind { kFifo, kDevice, kFolder };

bool MakeSpecial(const std::string& path, Kind kind) {
  switch (kind) {
    case Kind::kFifo: return ::mkfifo(path.c_str(), 0644) == 0;
    case Kind::kDevice: return ::symlink("/dev/zero", path.c_str()) == 0;  // reads without end
    case Kind::kFolder: return ::mkdir(path.c_str(), 0755) == 0;
  }
  return false;
}

}  // namespace

TEST(RegularFilesOnly, EveryCommandRefusesAFifoADeviceOrAFolderAtOnce) {
  struct Case {
    const char* special;  // the file made special, in the work folder
    const char* args;
  } cases[] = {
      {"bad.wav", "compare bad.wav good.wav"},
      {"bad.wav", "compare good.wav bad.wav"},
      {"bad.wav", "compare bad.wav good.wav --model-start 0.1 --model-end 0.5"},
      {"bad.wav", "slow bad.wav out.wav --speed 0.8"},
      {"bad.wav", "convert bad.wav out.wav"},
      {"bad.wav", "analyze bad.wav"},
      {"good-EditedScript.txt", "script good.wav"},
      {"good-ScriptUrl.txt", "script good.wav"},
      {"missing-Mp3Url.txt", "fetch-mp3 missing.wav"},
      {"missing.mp3", "fetch-mp3 missing.wav --yes"},
      {"bad.wmo", "memos bad.wmo"},
      {"good.trn", "import-trn good.trn --out new.wmo"},
      {"script.txt", "align good.wav --script script.txt --trn new.trn"},
  };
  const std::string dir = TempPath("regular-only");
  WavSpec spec;
  spec.sampleRate = 44100;
  for (Kind kind : {Kind::kFifo, Kind::kDevice, Kind::kFolder}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.args) + " with " + c.special + " a " +
                   (kind == Kind::kFifo ? "FIFO" : kind == Kind::kDevice ? "device" : "folder"));
      ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
      ASSERT_TRUE(WriteFile(dir + "/good.wav", MakeWavBytes(spec, HarmonicTone(44100, 44100, 150))));
      ASSERT_TRUE(MakeSpecial(dir + "/" + c.special, kind));
      const Outcome r = RunCli(dir, c.args);
      EXPECT_NE(r.status, 124) << "waited on it";
      EXPECT_NE(r.status, 0);
      EXPECT_FALSE(r.err.empty());
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}
