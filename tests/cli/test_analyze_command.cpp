// kivrel-cli analyze, run as a learner runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/wav_fixture.h"

using namespace kivrel_test;

namespace {

struct CliRun {
  int status = -1;
  std::string out, err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

CliRun Cli(const std::string& args) {
  const std::string out = TempPath("cli.out"), err = TempPath("cli.err");
  const std::string command =
      std::string(KIVREL_BINARY_DIR) + "/cli/kivrel-cli " + args + " >" + out + " 2>" + err;
  CliRun r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadAll(out);
  r.err = ReadAll(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

std::string WriteTone(const std::string& name, int count, int rate, double hz) {
  const std::string path = TempPath(name);
  WavSpec spec;
  spec.sampleRate = uint32_t(rate);
  EXPECT_TRUE(WriteFile(path, MakeWavBytes(spec, HarmonicTone(count, rate, hz))));
  return path;
}

}  // namespace

TEST(AnalyzeCommand, LoadErrorsUseTheWindowsMessages) {
  const CliRun missing = Cli("analyze /nonexistent/none.wav");
  EXPECT_EQ(missing.status, 1);
  // The program, the file, the window's message, then the reason.
  EXPECT_EQ(missing.err.rfind("kivrel-cli: /nonexistent/none.wav: ファイルの読み込みに失敗しました。", 0), 0u)
      << missing.err;

  const std::string path = TempPath("24bit.wav");
  WavSpec spec;
  spec.bits = 24;
  ASSERT_TRUE(WriteFile(path, MakeWavBytes(spec, std::vector<int16_t>(100))));
  const CliRun bits = Cli("analyze " + path);
  EXPECT_EQ(bits.status, 1);
  EXPECT_EQ(bits.err, "kivrel-cli: " + path +
                          ": ファイルの読み込みに失敗しました。 wavファイルの量子化数は16になるようにしてください。 "
                          "(このファイルの量子化数は 24 です。)\n");
  std::remove(path.c_str());
}

TEST(AnalyzeCommand, BadOptionsAreUsageErrors) {
  const std::string tone = WriteTone("opts.wav", 20000, 16000, 150);
  for (const std::string& args : {std::string("analyze"), "analyze " + tone + " --mode coarse",
                                  "analyze " + tone + " --ssft 3000", "analyze " + tone + " --hop",
                                  "analyze " + tone + " --frobnicate 1", "analyze " + tone + " --start 19999"}) {
    const CliRun r = Cli(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage: kivrel-cli analyze"), std::string::npos) << args;
  }
  EXPECT_EQ(Cli("frobnicate").status, 2);
  std::remove(tone.c_str());
}

// Values are read whole, never wrapped, cut or replaced by a default: each of
// these once ran with some other value.
TEST(AnalyzeCommand, OutOfRangeValuesAreRefusedBeforeAnyWork) {
  const struct {
    const char* option;
    const char* value;
  } cases[] = {
      {"--start", "9223372036854775807"}, {"--start", "2147483648"}, {"--start", "-1"},
      {"--hop", "4294967297"},            {"--hop", "0"},            {"--hop", "512x"},
      {"--ssft", "-4096"},                {"--ssft", "0"},           {"--ssft", "4096.0"},
      {"--noise", "1e39"},                {"--noise", "1e-60"},      {"--noise", "-0.1"},
      {"--noise", "nan"},                 {"--frames", "0"},         {"--frames", "99999999999"},
      {"--offset", "18446744073709551617"}, {"--offset", " 5"},
  };
  for (const auto& c : cases) {
    // The sound does not exist: a value that got past the options would end in a load error (1).
    const CliRun r = Cli(std::string("analyze /nonexistent/none.wav ") + c.option + " '" + c.value + "'");
    EXPECT_EQ(r.status, 2) << c.option << " " << c.value;
    EXPECT_NE(r.err.find(std::string("bad value for ") + c.option + ": " + c.value + " ("), std::string::npos)
        << r.err;
  }
}

TEST(AnalyzeCommand, DumpAndPitchCsvOfAHarmonicTone) {
  // 11025 Hz: N 2048, hop 512, frames (20000 - 2048 - 1) / 512 = 35.
  const std::string tone = WriteTone("tone.wav", 20000, 11025, 200);
  const std::string dump = TempPath("tone.bin"), csv = TempPath("tone.csv");
  const CliRun r = Cli("analyze " + tone + " --dump " + dump + " --pitch-csv " + csv);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "nothing is played here, so nothing is said about playing";
  EXPECT_NE(r.out.find("35 frames x 1024 bins"), std::string::npos) << r.out;

  const std::string bytes = ReadAll(dump);
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(bytes.substr(0, 8), "KVDUMP1\n");
  int32_t frames = 0, bins = 0;
  std::memcpy(&frames, bytes.data() + 8, 4);
  std::memcpy(&bins, bytes.data() + 12, 4);
  EXPECT_EQ(frames, 35);
  EXPECT_EQ(bins, 1024);
  EXPECT_EQ(bytes.size(), 16u + (size_t(frames) * bins * 2 + size_t(frames) * 4) * 8);
  const double* values = reinterpret_cast<const double*>(bytes.data() + 16);
  double maxDb = -1e9;
  for (int i = 0; i < frames * bins * 2; ++i) maxDb = std::max(maxDb, values[i]);
  EXPECT_LE(maxDb, 0.0);

  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "time_s,pitch_hz,pitch_level,frame_level,harmonic_level");
  int rows = 0, near200 = 0;
  while (std::getline(in, line)) {
    ++rows;
    double t, hz;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf", &t, &hz), 2) << line;
    if (hz > 190 && hz < 210) ++near200;
  }
  EXPECT_EQ(rows, 35);
  EXPECT_GT(near200, 30);  // the tone's pitch, within a bin (5.4 Hz)
  for (const std::string& p : {tone, dump, csv}) std::remove(p.c_str());
}

// A sound of three blocks walked whole: one CSV on stdout whose frames follow
// each other a hop apart up to the last block, which ends with the sound.
TEST(AnalyzeCommand, AllBlocksMakeOneContinuousPitchTrack) {
  const int rate = 11025, count = 1000000, hop = 4096;  // blocks of 441000 samples
  const std::string tone = WriteTone("long.wav", count, rate, 150);
  const CliRun r = Cli("analyze --all --hop=" + std::to_string(hop) + " --threads 2 --pitch-csv - -- " + tone);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(tone + ": 3 blocks"), std::string::npos) << r.err;  // the summary leaves stdout to the data

  std::istringstream in(r.out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "time_s,pitch_hz,pitch_level,frame_level,harmonic_level");
  std::vector<double> times;
  int near150 = 0;
  while (std::getline(in, line)) {
    double t, hz;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf", &t, &hz), 2) << line;
    times.push_back(t);
    near150 += hz > 140 && hz < 160;
  }
  ASSERT_GT(times.size(), 200u);
  EXPECT_EQ(times.front(), 0.0);
  const double step = double(hop) / rate;
  int fullSteps = 0;
  for (size_t i = 1; i < times.size(); ++i) {
    const double d = times[i] - times[i - 1];
    EXPECT_GT(d, 0.0) << "frame " << i;
    EXPECT_LE(d, step + 2e-6) << "frame " << i;
    fullSteps += std::abs(d - step) < 2e-6;
  }
  EXPECT_GE(fullSteps, int(times.size()) - 3);  // only the last block's start is off the grid
  // The last block ends with the sound: its last frame is within a hop or two of the end.
  EXPECT_GT(times.back(), double(count - 2048 - 2 * hop) / rate);
  EXPECT_GT(near150, int(times.size()) * 9 / 10);

  EXPECT_EQ(Cli("analyze --all --start 5 " + tone).status, 2);
  std::remove(tone.c_str());
}
