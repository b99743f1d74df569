// Pixel arithmetic of the canvas pictures, checked without a display.
#include <gtest/gtest.h>

#include <vector>

#include "canvas/canvas_geometry.h"

using namespace kivrel;

namespace {

TEST(FrequencyTicks, StandAtTheirFrequenciesAndLeaveTheTopUnticked) {
  const int H = 404;  // drawing height 400
  struct Case {
    int lo, hi, fs;
    std::vector<int> shortHz, longHz;
  };
  const Case cases[] = {
      {0, 8000, 44100, {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}, {0, 5000}},
      {0, 800, 44100, {0, 100, 200, 300, 400, 500, 600, 700}, {0}},
      // A range beyond half the sample rate is clamped to it.
      {0, 11025, 16000, {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}, {0, 5000}},
      {1500, 4000, 44100, {2000, 3000}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hi);
    const AxisTicks ticks = FrequencyTicks(c.lo, c.hi, c.fs, H);
    ASSERT_TRUE(ticks.drawAxes);
    const int hi = std::min(c.hi, c.fs / 2);
    auto y = [&](int g) { return H - (g - c.lo) * (H - 4) / (hi - c.lo) - 2; };
    std::vector<int> expectedShort, expectedLong;
    for (int g : c.shortHz) expectedShort.push_back(y(g));
    for (int g : c.longHz) expectedLong.push_back(y(g));
    EXPECT_EQ(ticks.shortTickY, expectedShort);
    EXPECT_EQ(ticks.longTickY, expectedLong);
  }
  // 0 Hz lies on the bottom line.
  EXPECT_EQ(FrequencyTicks(0, 8000, 44100, H).shortTickY.front(), H - 2);
}

TEST(FrequencyTicks, EmptyRangesAndMissingRatesDrawNoTicks) {
  EXPECT_FALSE(FrequencyTicks(8000, 8000, 44100, 100).drawAxes);
  EXPECT_FALSE(FrequencyTicks(9000, 100, 44100, 100).drawAxes);
  const AxisTicks noRate = FrequencyTicks(0, 8000, 0, 100);
  EXPECT_TRUE(noRate.drawAxes);
  EXPECT_TRUE(noRate.shortTickY.empty());
  // Clamping can empty a range that was valid as asked.
  EXPECT_TRUE(FrequencyTicks(9000, 10000, 16000, 100).shortTickY.empty());
}

TEST(Spectrogram, GreyFollowsTheLevelRange) {
  EXPECT_EQ(LevelToGrey(-160, -160, 0), 0);
  EXPECT_EQ(LevelToGrey(-200, -160, 0), 0);
  EXPECT_EQ(LevelToGrey(0, -160, 0), 255);
  EXPECT_EQ(LevelToGrey(12, -160, 0), 255);
  EXPECT_EQ(LevelToGrey(-80, -160, 0), 127);
  // An empty level range divides by zero: above it is white, on it black, never garbage.
  EXPECT_EQ(LevelToGrey(-5, -10, -10), 255);
  EXPECT_EQ(LevelToGrey(-10, -10, -10), 0);
}

TEST(Spectrogram, ColumnsCoverTheSpanPlusOneFrameAndAreCentred) {
  // 853 frames of hop 512 with N = 4096 on 996 pixels.
  const int columns = SpectrogramColumns(853, 512, 2048, 996);
  EXPECT_EQ(columns, int(853LL * 512 * 996 / (853LL * 512 + 4096)));
  std::vector<double> data(853 * 2048, -80);
  const GreyRaster raster = RenderSpectrogram(data.data(), 853, 2048, 44100, 512, 0, 8000, -160, 0, {2, 2, 996, 300});
  EXPECT_EQ(raster.columns, columns);
  EXPECT_EQ(raster.left, (996 - columns) / 2);
  EXPECT_EQ(raster.rows, 300);
  EXPECT_EQ(raster.at(0, 0), 127);
  EXPECT_EQ(SpectrogramColumns(0, 512, 2048, 996), 0);
  EXPECT_EQ(SpectrogramColumns(10, 512, 2048, 0), 0);
}

TEST(Spectrogram, InterpolatesInFrequencyAndTimeWithoutReadingPastTheEnd) {
  // Two frames of four bins: frame 0 rises with the bin, frame 1 is loud.
  const std::vector<double> data = {-160, -120, -80, -40, 0, 0, 0, 0};
  // fs 8 Hz: 1 Hz per bin; rows cover 0..4 Hz in 8 rows, half a bin each.
  const GreyRaster raster = RenderSpectrogram(data.data(), 2, 4, 8, 4, 0, 4, -160, 0, {2, 2, 200, 8});
  ASSERT_GT(raster.columns, 2);
  EXPECT_EQ(raster.at(0, 0), 0);                         // frame 0, bin 0
  EXPECT_EQ(raster.at(0, 1), LevelToGrey(-140, -160, 0));  // halfway between bins 0 and 1
  EXPECT_EQ(raster.at(0, 7), LevelToGrey(-40, -160, 0));   // the last bin is never interpolated beyond
  const int last = raster.columns - 1;
  EXPECT_GT(raster.at(last, 0), raster.at(0, 0));  // later columns lean towards frame 1
  // One frame: every column uses it.
  const GreyRaster single = RenderSpectrogram(data.data(), 1, 4, 8, 4, 0, 4, -160, 0, {2, 2, 200, 8});
  for (int i = 0; i < single.columns; ++i) ASSERT_EQ(single.at(i, 2), LevelToGrey(-120, -160, 0));
}

TEST(Spectrogram, LabelsShowTheClampedRange) {
  std::vector<double> data(4 * 256, -60);
  const GreyRaster raster = RenderSpectrogram(data.data(), 4, 256, 16000, 256, 0, 11025, -160, 0, {2, 2, 400, 200});
  const std::vector<TextItem> labels = SpectrogramLabels(raster, {2, 2, 400, 200});
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].text, "8000Hz");
  EXPECT_EQ(labels[0].x, 7);
  EXPECT_EQ(labels[0].y, 2);
  EXPECT_EQ(labels[1].text, "0Hz");
  EXPECT_EQ(labels[1].y, 200 - 2 - 10);
  // Without data nothing is printed.
  EXPECT_TRUE(SpectrogramLabels(RenderSpectrogram(nullptr, 4, 256, 16000, 256, 0, 8000, -160, 0, {2, 2, 400, 200}),
                                {2, 2, 400, 200})
                  .empty());
}

std::vector<Segment> Coral(const std::vector<Segment>& all) {
  std::vector<Segment> out;
  for (const Segment& s : all)
    if (s.colour == PenColour::Coral) out.push_back(s);
  return out;
}

TEST(PitchCurves, UnvoicedFramesAndJumpsLeaveGaps) {
  struct Case {
    std::vector<double> pitch;
    std::vector<int> drawn;  // i of each pitch segment i -> i + 1 that is drawn
  };
  const Case cases[] = {
      {{100, 110, 120, 130}, {0, 1, 2}},
      {{100, 180, 180, 170}, {1, 2}},  // 100 -> 180 is a jump of 1.8
      {{100, 0, 100, 105}, {2}},       // an unvoiced frame leaves gaps on both sides
      {{100, 4.9, 4.9, 100}, {}},      // below 5 Hz counts as unvoiced
      {{100, 169, 100, 60}, {0, 1, 2}},  // 1.69 and 1.67 are no jumps
  };
  const DrawArea area{2, 2, 996, 400};
  const int columns = SpectrogramColumns(4, 512, 2048, area.w);
  const double o = 4.0 / columns;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch[1]);
    PitchCurves curves;
    curves.pitchHz = c.pitch.data();
    curves.count = 4;
    curves.tfFrames = 4;
    curves.tfHop = 512;
    curves.tfBins = 2048;
    std::vector<int> expectedX;
    for (int i : c.drawn) expectedX.push_back(ToCoord(area.x0 + (area.w - columns) / 2 + i / o));
    std::vector<int> drawnX;
    for (const Segment& s : Coral(PitchCurveSegments(curves, area))) {
      EXPECT_EQ(s.width, 3);
      drawnX.push_back(s.x1);
    }
    EXPECT_EQ(drawnX, expectedX);
  }
}

TEST(PitchCurves, LevelsAndPitchMapOntoTheirAxes) {
  const std::vector<double> pitch = {400, 400};
  const std::vector<double> level = {0.0, 1.0};
  PitchCurves curves;
  curves.pitchHz = pitch.data();
  curves.frameLevel = level.data();
  curves.count = 2;
  curves.tfFrames = 2;
  curves.tfHop = 512;
  curves.tfBins = 2048;
  const std::vector<Segment> segments = PitchCurveSegments(curves, {2, 2, 400, 200});
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].colour, PenColour::MidnightBlue);  // frame level: every segment
  EXPECT_EQ(segments[0].y1, 2 + 200);                     // level 0 at the bottom
  EXPECT_EQ(segments[0].y2, 2);                           // level 1 at the top
  EXPECT_EQ(segments[1].colour, PenColour::Coral);
  EXPECT_EQ(segments[1].y1, 2 + 200 - 400 * 200 / 800);  // 400 Hz halfway up the 0..800 axis
}

TEST(PitchCurves, ManyPointsPerColumnBecomeOneStrokePerGroup) {
  std::vector<double> pitch(4000, 150);
  pitch[100] = 0;  // one unvoiced frame makes its group unvoiced
  PitchCurves curves;
  curves.pitchHz = pitch.data();
  curves.count = 4000;
  curves.tfFrames = 4000;
  curves.tfHop = 512;
  curves.tfBins = 2048;
  const DrawArea area{2, 2, 396, 200};
  const std::vector<Segment> coral = Coral(PitchCurveSegments(curves, area));
  const int columns = SpectrogramColumns(4000, 512, 2048, 396);
  const int k = 4000 / columns;
  ASSERT_GE(k, 4);
  // One stroke per finished group, less the unvoiced one; all vertical.
  EXPECT_EQ(int(coral.size()), (4000 - 1) / k - 1);
  for (const Segment& s : coral) EXPECT_EQ(s.x1, s.x2);
}

TEST(PitchCurves, LegendSitsAtTheRightEdge) {
  const std::vector<double> pitch = {100, 100};
  PitchCurves curves;
  curves.pitchHz = pitch.data();
  curves.pitchLevel = pitch.data();
  curves.count = 2;
  const std::vector<TextItem> legend = PitchLegend(curves, {2, 2, 996, 396});
  ASSERT_GE(legend.size(), 5u);
  EXPECT_EQ(legend[0].text, "800Hz");
  EXPECT_EQ(legend[0].x, 1000 - 36);
  EXPECT_EQ(legend[2].text, "  0Hz");
  EXPECT_EQ(legend[2].y, 400 - 16);
  EXPECT_EQ(legend[3].text, "- Power");
  EXPECT_EQ(legend[3].colour, PenColour::SpringGreen);
}

TEST(Waveform, FewSamplesPerColumnAreJoinedManyAreStroked) {
  const std::vector<double> ramp = {-100, 0, 100};
  const std::vector<Segment> joined = WaveSegments(ramp.data(), 3, 100, -100, {2, 2, 100, 50}, true);
  ASSERT_EQ(joined.size(), 2u);
  EXPECT_EQ(joined[0].y1, 2 + 50);
  EXPECT_EQ(joined[1].y2, 2);
  EXPECT_EQ(joined[1].x2, 2 + int(2 / (3.0 / 100)));

  std::vector<double> square(1000);
  for (int i = 0; i < 1000; ++i) square[size_t(i)] = (i / 10) % 2 ? 100 : -100;
  const std::vector<Segment> strokes = WaveSegments(square.data(), 1000, 100, -100, {2, 2, 100, 50}, true);
  ASSERT_EQ(strokes.size(), 99u);  // groups of 10; the last group is never flushed
  for (const Segment& s : strokes) EXPECT_EQ(s.x1, s.x2);
  // A group of equal samples is one pixel for the double wave, a line for the 16-bit one.
  EXPECT_TRUE(strokes[0].point);
  const std::vector<int16_t> flat16(1000, 7);
  const std::vector<Segment> flat = WaveSegments16(flat16.data(), 1000, 100, -100, {2, 2, 100, 50});
  EXPECT_FALSE(flat[0].point);
  // A silent file has no range to scale by: its trace lies on the middle row.
  const std::vector<int16_t> silent(10, 0);
  EXPECT_EQ(WaveSegments16(silent.data(), 10, 0, 0, {2, 2, 100, 50})[0].y1, 2 + 25);
}

TEST(Overlays, HighlightAndLineColumns) {
  // 10000 samples on a 1004-pixel picture: 10 samples per column.
  const ColumnRange r = HighlightColumnsForSamples(80, 1080, 1004, 10000);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.n, 100);
  EXPECT_EQ(HighlightColumnsForSamples(500, 500, 1004, 10000).n, 1);  // at least one column
  EXPECT_EQ(HighlightColumnsForSamples(0, 10, 1004, 0).n, 0);
  // Made at width 800 for columns 100..199, redrawn at 1000: 125..249.
  const ColumnRange scaled = RescaleHighlight(100, 100, 800, 1000);
  EXPECT_EQ(scaled.x, 125);
  EXPECT_EQ(scaled.n, 125);
  EXPECT_EQ(RescaleHighlight(100, 100, 0, 1000).x, 100);
  EXPECT_EQ(MarkColumnForSample(5000, 1004, 10000), 502);
  EXPECT_EQ(HighlightGrey(255), 192);
  EXPECT_EQ(HighlightGrey(0), 0);
}

TEST(Coordinates, TruncateTowardZeroThenNarrow) {
  EXPECT_EQ(ToCoord(2.9), 2);
  EXPECT_EQ(ToCoord(-2.9), -2);
  EXPECT_EQ(ToCoord(70000.0), int16_t(70000));
  EXPECT_EQ(ToCoord(1e300), int16_t(2147483647));
  EXPECT_EQ(ToCoord(0.0 / 0.0), 0);
}

}  // namespace
