// kivrel-cli analyze --png: the canvas's picture written to a file, and the
// clear refusal without a display.
#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/image.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "support/wav_fixture.h"

#ifdef KIVREL_CLI

namespace {

struct CliRun {
  int status;
  std::string output;
};

CliRun RunCli(const std::string& arguments, const std::string& environment = "") {
  const std::string command = environment + " '" KIVREL_CLI "' analyze " + arguments + " 2>&1";
  CliRun run{-1, ""};
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

const std::string kSample = std::string(KIVREL_SAMPLE_DIR) + "/sample.wav";

TEST(AnalyzePng, WritesTheImageWithFrameTicksAndLabels) {
  const std::string out = kivrel_test::TempPath("analysis.png");
  const CliRun run = RunCli("'" + kSample + "' --frames 120 --png '" + out + "' --width 600 --height 240");
  ASSERT_EQ(run.status, 0) << run.output;
  wxImage image;
  ASSERT_TRUE(image.LoadFile(out, wxBITMAP_TYPE_PNG));
  ASSERT_EQ(image.GetWidth(), 600);
  ASSERT_EQ(image.GetHeight(), 240);
  // Grey shades across the middle row, white ticks at the left edge every 1000 Hz.
  std::set<int> shades;
  for (int x = 0; x < 600; ++x)
    if (image.GetRed(x, 120) == image.GetBlue(x, 120)) shades.insert(image.GetRed(x, 120));
  EXPECT_GT(shades.size(), 20u);
  int tickRows = 0;
  for (int y = 3; y < 236; ++y) tickRows += image.GetGreen(5, y) == 255 && image.GetRed(5, y) == 255;
  EXPECT_GE(tickRows, 7);
  // The "8000Hz" label.
  int labelPixels = 0;
  for (int y = 3; y < 14; ++y)
    for (int x = 8; x < 50; ++x) labelPixels += image.GetGreen(x, y) > 200;
  EXPECT_GT(labelPixels, 5);
}

TEST(AnalyzePng, RefusesClearlyWithoutADisplayOrWithAnAbsurdSize) {
  const std::string out = kivrel_test::TempPath("nodisplay.png");
  const CliRun headless = RunCli("'" + kSample + "' --frames 20 --png '" + out + "'", "env -u DISPLAY");
  EXPECT_EQ(headless.status, 1);
  EXPECT_NE(headless.output.find("--png needs an X display"), std::string::npos) << headless.output;
  const CliRun tiny = RunCli("'" + kSample + "' --frames 20 --png '" + out + "' --width 5");
  EXPECT_NE(tiny.status, 0);
  EXPECT_NE(tiny.output.find("--width"), std::string::npos) << tiny.output;
  EXPECT_FALSE(wxFileExists(out));
}

}  // namespace

#endif
