// kivrel-cli analyze --png: the canvas's picture written to a file, with or
// without a display.
#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/image.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "analysis/analysis_setup.h"
#include "analysis/pitch.h"
#include "canvas/canvas_picture.h"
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

// Without a display and without the toolkit: kivrel-cli draws the very picture
// the window's canvas draws from the same analysis, pixel for pixel.
TEST(AnalyzePng, WithoutADisplayTheSamePictureAsTheCanvas) {
  const std::string out = kivrel_test::TempPath("headless.png"), dump = kivrel_test::TempPath("headless.bin");
  const CliRun headless = RunCli("'" + kSample + "' --frames 120 --png='" + out + "' --width 640 --height 300 --dump '" +
                                     dump + "'",
                                 "env -u DISPLAY -u WAYLAND_DISPLAY");
  ASSERT_EQ(headless.status, 0) << headless.output;
  wxImage written;
  ASSERT_TRUE(written.LoadFile(out, wxBITMAP_TYPE_PNG));

  // The analysis the command drew, from its dump: the restored view and the pitch track.
  std::FILE* f = std::fopen(dump.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char magic[8];
  int32_t frames = 0, bins = 0;
  ASSERT_EQ(std::fread(magic, 1, 8, f), 8u);
  ASSERT_EQ(std::fread(&frames, 4, 1, f), 1u);
  ASSERT_EQ(std::fread(&bins, 4, 1, f), 1u);
  std::vector<double> standard(size_t(frames) * bins), restored(standard.size());
  std::vector<double> pitch(frames), pitchLevel(frames), frameLevel(frames), harmonicLevel(frames);
  for (std::vector<double>* v : {&standard, &restored, &pitch, &pitchLevel, &frameLevel, &harmonicLevel})
    ASSERT_EQ(std::fread(v->data(), sizeof(double), v->size(), f), v->size());
  std::fclose(f);

  const kivrel::AnalysisDefaults d = kivrel::DefaultsForRate(44100);
  kivrel::OffscreenPicture picture(640, 300);
  picture.InitCanvas();
  // The command analyses from the start of the sound; its ruler spans the analysed frames.
  picture.SetTimeAxis(0.0, double(frames) * 512 / 44100);
  picture.SetFreqAxis(44100, d.freqLow, d.freqHigh);
  picture.SetSpectrogram(restored.data(), frames, bins, 44100, 512, d.freqLow, d.freqHigh, d.dbLow, d.dbHigh);
  picture.SetPitchCurves(pitch.data(), frames, kivrel::kPitchScaleTopHz, kivrel::kPitchScaleBottomHz,
                         pitchLevel.data(), frameLevel.data(), harmonicLevel.data());
  const wxImage drawn = picture.PictureImage();
  // The comparison covers every kind of label: frequencies, the pitch scale and legend, the time ruler.
  bool frequencyLabel = false, pitchScale = false, legend = false, ruler = false;
  for (const kivrel::Label& label : picture.DrawnLabels())
    for (const kivrel::TextItem& t : label.texts) {
      frequencyLabel |= t.text == "8000Hz";
      pitchScale |= t.text == "800Hz";
      legend |= t.text.find("Pitch") != std::string::npos;
      ruler |= t.text.size() > 1 && t.text.back() == 's' && t.text[0] >= '0' && t.text[0] <= '9';
    }
  EXPECT_TRUE(frequencyLabel && pitchScale && legend && ruler);
  ASSERT_EQ(written.GetWidth(), drawn.GetWidth());
  ASSERT_EQ(written.GetHeight(), drawn.GetHeight());
  int differing = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < drawn.GetHeight(); ++y)
    for (int x = 0; x < drawn.GetWidth(); ++x)
      if (written.GetRed(x, y) != drawn.GetRed(x, y) || written.GetGreen(x, y) != drawn.GetGreen(x, y) ||
          written.GetBlue(x, y) != drawn.GetBlue(x, y)) {
        if (!differing++) firstX = x, firstY = y;
      }
  EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY;

  // The command links no part of the toolkit.
  std::string libraries;
  if (std::FILE* ldd = popen("ldd '" KIVREL_CLI "'", "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, ldd)) libraries += buffer;
    pclose(ldd);
  }
  EXPECT_EQ(libraries.find("libwx"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libgtk"), std::string::npos) << libraries;
  std::remove(out.c_str());
  std::remove(dump.c_str());
}

TEST(AnalyzePng, RefusesAnAbsurdSize) {
  const std::string out = kivrel_test::TempPath("tiny.png");
  const CliRun tiny = RunCli("'" + kSample + "' --frames 20 --png '" + out + "' --width 5");
  EXPECT_NE(tiny.status, 0);
  EXPECT_NE(tiny.output.find("--width"), std::string::npos) << tiny.output;
  EXPECT_FALSE(wxFileExists(out));
}

}  // namespace

#endif
