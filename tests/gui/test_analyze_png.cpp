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

// The analysis written by --dump.
struct Dump {
  int32_t frames = 0, bins = 0;
  std::vector<double> standard, restored, pitch, pitchLevel, frameLevel, harmonicLevel;
};

bool ReadDump(const std::string& path, Dump* d) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char magic[8];
  bool ok = std::fread(magic, 1, 8, f) == 8 && std::fread(&d->frames, 4, 1, f) == 1 &&
            std::fread(&d->bins, 4, 1, f) == 1 && d->frames > 0 && d->bins > 0;
  if (ok) {
    d->standard.resize(size_t(d->frames) * d->bins);
    d->restored.resize(d->standard.size());
    for (std::vector<double>* v : {&d->pitch, &d->pitchLevel, &d->frameLevel, &d->harmonicLevel}) v->resize(d->frames);
    for (std::vector<double>* v : {&d->standard, &d->restored, &d->pitch, &d->pitchLevel, &d->frameLevel,
                                   &d->harmonicLevel})
      ok = ok && std::fread(v->data(), sizeof(double), v->size(), f) == v->size();
  }
  std::fclose(f);
  return ok;
}

// The window's sequence for an analysis of a 44.1 kHz sound with the default
// hop: the ruler spans the analysed frames from the span's first sample.
void DrawAsTheCanvas(kivrel::OffscreenPicture& picture, const Dump& a, const std::vector<double>& view,
                     int spanStartSample) {
  const kivrel::AnalysisDefaults d = kivrel::DefaultsForRate(44100);
  picture.InitCanvas();
  picture.SetTimeAxis(spanStartSample / 44100.0, double(a.frames) * 512 / 44100);
  picture.SetFreqAxis(44100, d.freqLow, d.freqHigh);
  picture.SetSpectrogram(view.data(), a.frames, a.bins, 44100, 512, d.freqLow, d.freqHigh, d.dbLow, d.dbHigh);
  picture.SetPitchCurves(a.pitch.data(), a.frames, kivrel::kPitchScaleTopHz, kivrel::kPitchScaleBottomHz,
                         a.pitchLevel.data(), a.frameLevel.data(), a.harmonicLevel.data());
}

void ExpectSamePixels(const wxImage& written, const wxImage& drawn) {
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
}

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
  Dump analysis;
  ASSERT_TRUE(ReadDump(dump, &analysis));
  kivrel::OffscreenPicture picture(640, 300);
  // The command analyses from the start of the sound.
  DrawAsTheCanvas(picture, analysis, analysis.restored, 0);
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
  ExpectSamePixels(written, drawn);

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

// A small picture of a later span in the standard view: the labels that no
// longer fit give way in the canvas's order, and the ruler reads from the span.
TEST(AnalyzePng, OnACrampedPictureTheSameLabelsGiveWayAsOnTheCanvas) {
  const std::string out = kivrel_test::TempPath("cramped.png"), dump = kivrel_test::TempPath("cramped.bin");
  const CliRun headless = RunCli("'" + kSample + "' --offset 88200 --frames 60 --view standard --png='" + out +
                                     "' --width 200 --height 100 --dump '" + dump + "'",
                                 "env -u DISPLAY -u WAYLAND_DISPLAY");
  ASSERT_EQ(headless.status, 0) << headless.output;
  wxImage written;
  ASSERT_TRUE(written.LoadFile(out, wxBITMAP_TYPE_PNG));
  Dump analysis;
  ASSERT_TRUE(ReadDump(dump, &analysis));
  kivrel::OffscreenPicture picture(200, 100);
  DrawAsTheCanvas(picture, analysis, analysis.standard, 88200);
  // Some labels are drawn and they keep clear of each other.
  const std::vector<kivrel::Label>& labels = picture.DrawnLabels();
  ASSERT_FALSE(labels.empty());
  for (size_t i = 0; i < labels.size(); ++i)
    for (size_t j = i + 1; j < labels.size(); ++j) EXPECT_FALSE(labels[i].box.Intersects(labels[j].box));
  ExpectSamePixels(written, picture.PictureImage());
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
