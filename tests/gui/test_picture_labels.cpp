// Labels, rulers, the hint and the readout on real pictures: every label
// pixel stays inside the picture on its backdrop, rulers come back with every
// drawing, and the readout names what the pixel shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "canvas/canvas_picture.h"

using namespace kivrel;

namespace {

bool InsideSomeBox(const std::vector<Label>& labels, int x, int y) {
  for (const Label& l : labels)
    if (x >= l.box.x && x < l.box.x + l.box.w && y >= l.box.y && y < l.box.y + l.box.h) return true;
  return false;
}

// A black image (all frames at the level low) with the pitch track and its
// three level curves, unvoiced throughout so that only the legend is drawn.
struct QuietImage {
  std::vector<double> data = std::vector<double>(200 * 256, -160);
  std::vector<double> pitch = std::vector<double>(200, 0.0);
  std::vector<double> level = std::vector<double>(200, 0.0);

  void DrawOn(CanvasPicture& picture, double start, double length) {
    picture.SetTimeAxis(start, length);
    picture.SetFreqAxis(16000, 0, 8000);
    picture.SetSpectrogram(data.data(), 200, 256, 16000, 160, 0, 8000, -160, 0);
    picture.SetPitchCurves(pitch.data(), 200, 800, 0, level.data(), level.data(), level.data());
  }
};

TEST(PictureLabels, EveryLabelPixelLiesOnItsBackdropInsideThePicture) {
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{800, 300}, {300, 150}, {180, 120}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    OffscreenPicture picture(width, height);
    QuietImage quiet;
    quiet.DrawOn(picture, 0, 2.0);
    const std::vector<Label>& labels = picture.DrawnLabels();
    int legendLines = 0, rulerLabels = 0;
    for (const Label& l : labels) {
      EXPECT_TRUE((Rect{0, 0, width, height}).Contains(l.box));
      for (const TextItem& t : l.texts) {
        const auto size = CanvasPicture::MeasureText(t.text);
        EXPECT_TRUE(l.box.Contains({t.x, t.y, size.first, size.second})) << t.text;
        legendLines += t.text.rfind("- ", 0) == 0;
        rulerLabels += t.text.back() == 's';
      }
      for (const Label& other : labels)
        if (&other != &l) {
          EXPECT_FALSE(l.box.Intersects(other.box)) << l.texts[0].text << " / " << other.texts[0].text;
        }
    }
    if (width >= 300) {
      EXPECT_EQ(legendLines, 4);
      EXPECT_GE(rulerLabels, 2);
    }
    // Nothing lit outside the boxes but the frame's ticks at the edges and the
    // ruler's ticks along the bottom: no text spills past its backdrop.
    const wxImage image = picture.PictureImage();
    int lit = 0;
    for (int y = 3; y < height - 9; ++y)
      for (int x = 9; x < width - 9; ++x) {
        const bool dark = image.GetRed(x, y) < 40 && image.GetGreen(x, y) < 40 && image.GetBlue(x, y) < 40;
        if (!dark) {
          ++lit;
          EXPECT_TRUE(InsideSomeBox(labels, x, y)) << x << "," << y;
        }
      }
    EXPECT_GT(lit, 20);
  }
}

TEST(PictureLabels, CurvesPassUnderTheLegendAndTheRulerOutlivesRedraws) {
  OffscreenPicture picture(600, 240);
  QuietImage quiet;
  // A pitch of 790 Hz runs along the top, where the legend stands.
  std::fill(quiet.pitch.begin(), quiet.pitch.end(), 790.0);
  quiet.DrawOn(picture, 3.0, 2.0);
  const std::vector<Label>& labels = picture.DrawnLabels();
  const auto found =
      std::find_if(labels.begin(), labels.end(), [](const Label& l) { return l.texts.front().text == "800Hz"; });
  ASSERT_NE(found, labels.end());
  const Label& legend = *found;
  const wxImage image = picture.PictureImage();
  // Left of the legend the curve is full Coral; inside the box it is dimmed.
  const int y = 2 + 236 - int(790.0 * 236 / 800);
  auto coral = [&](int x) { return image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 127; };
  EXPECT_TRUE(coral(legend.box.x - 10));
  int fullInBox = 0;
  for (int x = legend.box.x; x < legend.box.x + legend.box.w; ++x) fullInBox += coral(x);
  EXPECT_LT(fullInBox, legend.box.w / 4);  // only the text's own pixels may be Coral

  // The time axis stays on the waveform through a new hand-over, and goes away with length 0.
  std::vector<double> wave(4000, 0.0);
  OffscreenPicture strip(404, 80);
  strip.SetTimeAxis(0, 10);
  strip.SetWave(wave.data(), 4000, 100, -100);
  auto rulerTexts = [&]() {
    std::vector<std::string> texts;
    for (const Label& l : strip.DrawnLabels()) texts.push_back(l.texts.at(0).text);
    return texts;
  };
  ASSERT_GE(rulerTexts().size(), 3u);
  EXPECT_EQ(rulerTexts()[1], "1s");
  strip.SetWave(wave.data(), 4000, 100, -100);
  EXPECT_GE(rulerTexts().size(), 3u);
  // A tick of the ruler at 2 s: black at the bottom edge, white above it.
  const int x2 = 2 + 400 * 2 / 10;
  EXPECT_EQ(strip.PictureImage().GetRed(x2, 76), 0);
  strip.HighlightColumns(300, 40);
  strip.SetTimeAxis(0, 0);
  EXPECT_TRUE(rulerTexts().empty());
  EXPECT_EQ(strip.PictureImage().GetRed(x2, 72), 255);
  EXPECT_EQ(strip.PictureImage().GetRed(310, 20), 192);  // the highlight is drawn again with the strip
}

TEST(PictureLabels, SpectrumHasLabelledAxesInAReadableColour) {
  std::vector<double> db(1024, -100);
  for (int i = 0; i < 1024; ++i) db[size_t(i)] = -100 + 60.0 * (i % 50) / 50;
  OffscreenPicture picture(604, 254);
  picture.SetSpectrum(db.data(), 1024, 0, 512, -120, 0, 16000);
  std::vector<std::string> texts;
  for (const Label& l : picture.DrawnLabels()) texts.push_back(l.texts.at(0).text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "1000Hz"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "-60dB"), texts.end());
  const wxImage image = picture.PictureImage();
  int sky = 0;
  for (int y = 2; y < 252; ++y)
    for (int x = 100; x < 500; ++x) sky += image.GetRed(x, y) == 135 && image.GetGreen(x, y) == 206;
  EXPECT_GT(sky, 200);
  // What the pointer reads: Hz along, dB up.
  const PictureReadout r = picture.ReadoutAt(2 + 300, 2 + 250 + 2 - 125);
  ASSERT_TRUE(r.frequencyHz && r.levelDb);
  EXPECT_DOUBLE_EQ(*r.frequencyHz, 2000);
  EXPECT_DOUBLE_EQ(*r.levelDb, -60);
  EXPECT_FALSE(r.seconds);
}

TEST(PictureLabels, HintUntilTheFirstDataAndReadoutOfTheImage) {
  OffscreenPicture picture(400, 200);
  picture.InitCanvas();
  picture.ShowHint("ファイルを開いてください\nOpen a sound file");
  wxImage image = picture.PictureImage();
  int bright = 0;
  for (int y = 60; y < 140; ++y)
    for (int x = 100; x < 300; ++x) bright += image.GetGreen(x, y) > 180;
  EXPECT_GT(bright, 50);
  EXPECT_LT(image.GetGreen(20, 20), 80);  // a dark, calm background, not the theme's
  EXPECT_FALSE(picture.ReadoutAt(200, 100).levelDb);
  picture.InitCanvas();  // the start-up's blank canvas keeps the hint
  EXPECT_EQ(picture.PictureImage().GetGreen(20, 20), image.GetGreen(20, 20));

  QuietImage quiet;
  quiet.pitch[100] = 150;
  quiet.data[size_t(100) * 256 + 64] = -40;  // one loud bin in frame 100
  quiet.DrawOn(picture, 1.0, 2.0);
  image = picture.PictureImage();
  EXPECT_LT(image.GetGreen(200, 100), 40);  // the hint is gone
  // Find the column of frame 100 and the row of bin 64 (2000 Hz at 31.25 Hz a bin).
  const TimeScale scale = SpectrogramTimeScale(1.0, 200, 160, 256, 16000, {2, 2, 396, 196});
  const int x = 2 + scale.first + int(100.0 * scale.columns / 200);
  const int y = 2 + 196 - int(2000.0 * 196 / 8000);
  const PictureReadout r = picture.ReadoutAt(x, y);
  ASSERT_TRUE(r.seconds && r.frequencyHz && r.levelDb && r.pitchHz);
  EXPECT_NEAR(*r.seconds, 1.0 + (100 * 160 + 256) / 16000.0, scale.perPixel);
  EXPECT_NEAR(*r.frequencyHz, 2000, 8000.0 / 196);
  EXPECT_GT(*r.levelDb, -160);
  EXPECT_DOUBLE_EQ(*r.pitchHz, 150);
  EXPECT_DOUBLE_EQ(*picture.ReadoutAt(x - 20, y).pitchHz, 0);  // unvoiced there
  EXPECT_FALSE(picture.ReadoutAt(1, 1).levelDb);
}

}  // namespace
