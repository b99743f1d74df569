// The drawing procedures on real pictures: ticks, grey levels, labels, the
// highlight and the position line, checked pixel by pixel.
#include <gtest/gtest.h>

#include <vector>

#include "canvas/canvas_picture.h"

using namespace kivrel;

namespace {

struct Pixel {
  int r, g, b;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
// gtest finds this operator when a comparison fails, so the message shows r,g,b instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Pixel& p) { return os << p.r << "," << p.g << "," << p.b; }

// Fetches the whole picture anew on each call, so a check sees the drawing as it is now; loops
// over many pixels take one image instead.
Pixel At(const CanvasPicture& picture, int x, int y) {
  const wxImage image = picture.PictureImage();
  return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

const Pixel kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST(CanvasDrawing, FrequencyFrameHasWhiteTicksOnBlack) {
  OffscreenPicture picture(404, 404);
  picture.SetFreqAxis(44100, 0, 8000);
  // Same range, rate and height as the picture, so the rows checked below follow the tick
  // calculation.
  const AxisTicks ticks = FrequencyTicks(0, 8000, 44100, 404);
  EXPECT_EQ(At(picture, 200, 200), kBlack);
  for (int y : ticks.shortTickY) {
    // The axis line fills this row, so x = 10 would be white here and fail the black check.
    if (y == 402) continue;  // 0 Hz lies on the bottom line
    EXPECT_EQ(At(picture, 4, y), kWhite) << y;
    EXPECT_EQ(At(picture, 10, y), kBlack) << y;
  }
  const int y5000 = ticks.longTickY[1];
  EXPECT_EQ(At(picture, 7, y5000), kWhite);
  EXPECT_EQ(At(picture, 7, ticks.shortTickY[1]), kBlack);  // 1000 Hz has only the short tick
  EXPECT_EQ(At(picture, 200, 402), kWhite);                 // bottom axis
  EXPECT_EQ(At(picture, 0, 0), kWhite);                     // the margin stays as cleared
}

TEST(CanvasDrawing, GreyLevelsAtTheEndsAndTheMiddleOfTheLevelRange) {
  // Levels run linearly from -160 (0) to 0 (255): -80 is halfway, 127.5, cut to 127, and -170 is
  // held at 0.
  for (const auto& [level, grey] : std::vector<std::pair<double, int>>{{-160, 0}, {-170, 0}, {0, 255}, {-80, 127}}) {
    // Every cell has the same level, so the pixel checked need not match a particular frame or
    // bin.
    std::vector<double> data(20 * 256, level);
    OffscreenPicture picture(404, 204);
    picture.SetFreqAxis(8000, 0, 4000);
    picture.SetSpectrogram(data.data(), 20, 256, 8000, 128, 0, 4000, -160, 0);
    EXPECT_EQ(picture.m_displayMode, kDisplayTimeFrequency);
    EXPECT_EQ(At(picture, 202, 120), (Pixel{grey, grey, grey})) << level;
  }
}

TEST(CanvasDrawing, ImageLabelsAreWhiteTextInTheCorners) {
  std::vector<double> data(20 * 256, -160);
  OffscreenPicture picture(404, 204);
  picture.SetFreqAxis(16000, 0, 11025);
  // At the lowest level the image is black, so any bright pixel counted below comes from a label.
  picture.SetSpectrogram(data.data(), 20, 256, 16000, 256, 0, 11025, -160, 0);
  const wxImage image = picture.PictureImage();
  auto brightIn = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += image.GetGreen(x, y) > 128;
    return n;
  };
  EXPECT_GT(brightIn(8, 3, 60, 14), 5);     // "8000Hz"
  EXPECT_GT(brightIn(8, 188, 40, 200), 3);  // "0Hz"
  EXPECT_EQ(brightIn(100, 40, 300, 150), 0);
}

TEST(CanvasDrawing, HighlightsNeverAddUpAndRestoreTheirPixels) {
  std::vector<double> wave(1000, 0.0);
  OffscreenPicture picture(404, 104);
  picture.SetWave(wave.data(), 1000, 100, -100);
  EXPECT_EQ(At(picture, 110, 20), kWhite);
  // Covers columns 100 to 149; the next highlight covers 120 to 169. Column 110 lies only in the
  // first and 160 only in the second.
  picture.HighlightColumns(100, 50);
  EXPECT_EQ(At(picture, 110, 20), (Pixel{192, 192, 192}));
  EXPECT_EQ(At(picture, 110, 52), kBlack);  // the trace stays black
  picture.HighlightColumns(120, 50);
  EXPECT_EQ(At(picture, 110, 20), kWhite);
  EXPECT_EQ(At(picture, 160, 20), (Pixel{192, 192, 192}));
  // Past the right edge: ignored, the old highlight stays.
  picture.HighlightColumns(390, 20);
  // 390 + 20 = 410 exceeds the width of 404, so the start is still that of the last accepted
  // highlight.
  EXPECT_EQ(picture.m_archX, 120);
  picture.ClearHighlight();
  EXPECT_EQ(At(picture, 160, 20), kWhite);
  EXPECT_EQ(picture.m_archImage, nullptr);
}

TEST(CanvasDrawing, PositionLineMovesWithoutLeavingTraces) {
  std::vector<double> wave(1000, 0.0);
  OffscreenPicture picture(404, 104);
  picture.SetWave(wave.data(), 1000, 100, -100);
  picture.MarkColumn(50);
  // Marking the same column twice must leave the line visible, not toggle it off.
  picture.MarkColumn(50);
  EXPECT_EQ(At(picture, 50, 20), kBlack);
  picture.MarkColumn(60);
  EXPECT_EQ(At(picture, 50, 20), kWhite);
  EXPECT_EQ(At(picture, 60, 20), kBlack);
  // 500 of 1000 samples across 404 columns gives 500 * 404 / 1000 = 202.
  picture.MarkSample(500);  // column 202
  EXPECT_EQ(At(picture, 202, 20), kBlack);
  picture.ClearPositionMark();
  EXPECT_EQ(At(picture, 202, 20), kWhite);
}

TEST(CanvasDrawing, SpectrumIsASkyBlueCurveOnBlack) {
  std::vector<double> db(512, -160);
  // A single peak at the top of the range; with a margin of 2, value 100 falls in column 102.
  db[100] = 0;
  OffscreenPicture picture(516, 204);
  picture.SetSpectrum(db.data(), 512, 0, 512, -160, 0);
  EXPECT_EQ(picture.m_displayMode, kDisplaySpectrum);
  const wxImage image = picture.PictureImage();
  int blue = 0;
  for (int y = 2; y < 202; ++y) blue += image.GetRed(102, y) == 135 && image.GetBlue(102, y) == 250;
  EXPECT_GT(blue, 100);  // the peak climbs the whole height
  // Column 300 is far from the peak, where the curve stays at the bottom.
  EXPECT_EQ(At(picture, 300, 100), kBlack);
}

}  // namespace
