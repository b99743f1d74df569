// Pixel arithmetic of the canvas pictures, checked without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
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

TEST(Spectrogram, LabelsShowTheClampedRangeInsideTheImage) {
  std::vector<double> data(4 * 256, -60);
  const DrawArea area{2, 2, 400, 200};
  const GreyRaster raster = RenderSpectrogram(data.data(), 4, 256, 16000, 256, 0, 11025, -160, 0, area);
  for (int reserve : {0, 20}) {
    SCOPED_TRACE(reserve);
    const std::vector<Label> labels = SpectrogramLabels(raster, area, EstimatedTextSize, reserve);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].texts.at(0).text, "8000Hz");
    EXPECT_EQ(labels[1].texts.at(0).text, "0Hz");
    const Rect picture{0, 0, 404, 204};
    for (const Label& label : labels) {
      EXPECT_TRUE(picture.Contains(label.box));
      EXPECT_GE(label.box.x, 2 + 8);  // clear of the frequency ticks
      const auto size = EstimatedTextSize(label.texts[0].text);
      EXPECT_TRUE(label.box.Contains({label.texts[0].x, label.texts[0].y, size.first, size.second}));
    }
    EXPECT_EQ(labels[0].box.y, 3);
    EXPECT_EQ(labels[1].box.y + labels[1].box.h, 2 + 200 - 1 - reserve);  // above the ruler band
  }
  // Without data nothing is printed.
  EXPECT_TRUE(SpectrogramLabels(RenderSpectrogram(nullptr, 4, 256, 16000, 256, 0, 8000, -160, 0, area), area,
                                EstimatedTextSize)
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
  EXPECT_EQ(segments[0].colour, PenColour::SkyBlue);  // frame level: every segment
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

TEST(PitchCurves, LegendStandsWholeInsideThePictureLeftOfTheTicks) {
  const std::vector<double> pitch = {100, 100};
  PitchCurves curves;
  curves.pitchHz = pitch.data();
  curves.count = 2;
  const std::vector<Label> bare = PitchLegend(curves, {2, 2, 996, 396}, EstimatedTextSize);
  ASSERT_EQ(bare.size(), 2u);
  EXPECT_EQ(bare[0].texts.size(), 2u);  // the top of the scale and "- Pitch"
  curves.pitchLevel = curves.frameLevel = curves.harmonicLevel = pitch.data();
  // Pictures from roomy to cramped: every line measured inside its box, every box
  // inside the picture and left of the pitch ticks, no two boxes overlapping.
  for (const DrawArea area : {DrawArea{2, 2, 996, 396}, DrawArea{2, 2, 300, 150}, DrawArea{2, 2, 160, 130}}) {
    SCOPED_TRACE(area.w);
    const std::vector<Label> legend = PitchLegend(curves, area, EstimatedTextSize, 16);
    ASSERT_EQ(legend.size(), 2u);
    const Label& top = legend[0];
    ASSERT_EQ(top.texts.size(), 5u);
    EXPECT_EQ(top.texts[0].text, "800Hz");
    EXPECT_EQ(top.texts[2].text, "- Power on Pitch");
    EXPECT_EQ(top.texts[2].colour, PenColour::SpringGreen);
    EXPECT_EQ(top.texts[3].text, "- Power on Harmonics");
    EXPECT_EQ(top.texts[4].colour, PenColour::SkyBlue);
    EXPECT_EQ(legend[1].texts[0].text, "  0Hz");
    const Rect picture{0, 0, area.w + 4, area.h + 4};
    for (const Label& label : legend) {
      EXPECT_TRUE(picture.Contains(label.box));
      EXPECT_LE(label.box.x + label.box.w, area.x0 + area.w - 8);
      for (const TextItem& t : label.texts) {
        const auto size = EstimatedTextSize(t.text);
        EXPECT_TRUE(label.box.Contains({t.x, t.y, size.first, size.second})) << t.text;
      }
    }
    EXPECT_FALSE(legend[0].box.Intersects(legend[1].box));
    EXPECT_LE(legend[1].box.y + legend[1].box.h, area.y0 + area.h - 16);
  }
  // A picture too small for the legend gets none rather than a clipped one.
  for (const Label& label : PitchLegend(curves, {2, 2, 60, 40}, EstimatedTextSize))
    for (const TextItem& t : label.texts) EXPECT_NE(t.text, "- Pitch");
}

TEST(Colours, CurvesAndLabelsStandOutFromTheirBackgrounds) {
  const Rgb black = ColourRgb(PenColour::Black), white = ColourRgb(PenColour::White);
  // The formula itself: black on white is 21:1, a colour on itself 1:1.
  EXPECT_NEAR(ContrastRatio(black, white), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio({255, 127, 0}, {255, 127, 0}), 1.0, 1e-9);
  EXPECT_NEAR(ContrastRatio({47, 47, 79}, black), 1.6, 0.05);  // the old spectrum colour

  // Every colour that the curves and the spectrum are drawn in, taken from
  // what the drawing procedures produce, against the black image.
  const std::vector<double> pitch = {100, 110, 120}, level = {0.2, 0.5, 0.8};
  PitchCurves curves;
  curves.pitchHz = pitch.data();
  curves.pitchLevel = curves.frameLevel = curves.harmonicLevel = level.data();
  curves.count = 3;
  curves.tfFrames = 3;
  curves.tfHop = 512;
  curves.tfBins = 2048;
  std::vector<Segment> segments = PitchCurveSegments(curves, {2, 2, 400, 200});
  const std::vector<double> spectrum = {-80, -40, -60};
  for (const Segment& s : SpectrumSegments(spectrum.data(), 3, 0, 3, -100, 0, {2, 2, 400, 200})) segments.push_back(s);
  std::set<PenColour> colours;
  for (const Segment& s : segments) colours.insert(s.colour);
  EXPECT_EQ(colours.size(), 4u);
  for (PenColour c : colours) EXPECT_GE(ContrastRatio(ColourRgb(c), black), 3.0) << int(c);

  // Label texts on their backdrops, at the backdrop's worst: a dark one over a
  // white pixel, a light one over black.
  const Rgb darkWorst = Blend(kDarkBackdrop, white, kBackdropOpacity);
  const Rgb lightWorst = Blend(kLightBackdrop, black, kBackdropOpacity);
  std::vector<Label> labels = PitchLegend(curves, {2, 2, 996, 396}, EstimatedTextSize);
  for (const Label& label : labels)
    for (const TextItem& t : label.texts) EXPECT_GE(ContrastRatio(ColourRgb(t.colour), darkWorst), 3.0) << t.text;
  EXPECT_GE(ContrastRatio(white, darkWorst), 3.0);
  EXPECT_GE(ContrastRatio(black, lightWorst), 3.0);

  // Memo texts on their backdrop laid over a white pixel, and no priority in a
  // colour that could be taken for a curve.
  const Rgb memoWorst = Blend({0, 0, 0}, white, kMemoBackdropAlpha / 255.0);
  for (int priority : {0, 1, 2}) {
    SCOPED_TRACE(priority);
    const Rgb memo = MemoPriorityRgb(priority);
    EXPECT_GE(ContrastRatio(memo, memoWorst), 3.0);
    for (PenColour c : colours) {
      const Rgb curve = ColourRgb(c);
      const double distance = std::sqrt(std::pow(memo.r - curve.r, 2) + std::pow(memo.g - curve.g, 2) +
                                        std::pow(memo.b - curve.b, 2));
      EXPECT_GE(distance, 120) << int(c);
    }
  }
}

TEST(TimeRuler, StepsAndLabelsSuitTheSpan) {
  struct Case {
    double start, length;
    int width;
    double step;
    std::vector<std::string> firstLabels;
  };
  const Case cases[] = {
      {0.0, 0.3, 600, 0.05, {"0.00s", "0.05s", "0.10s"}},
      {12.25, 1.0, 600, 0.1, {"12.3s", "12.4s", "12.5s"}},
      {0.0, 10.0, 300, 1, {"0s", "1s", "2s"}},
      {0.0, 10.0, 1000, 0.5, {"0.0s", "0.5s", "1.0s"}},
      {55.0, 60.0, 600, 5, {"0:55", "1:00", "1:05"}},
      {0.0, 3600.0, 300, 1200, {"0:00", "20:00", "40:00"}},
      {0.0, 3600.0, 1000, 300, {"0:00", "5:00", "10:00"}},
      {3000.0, 1800.0, 800, 300, {"50:00", "55:00", "1:00:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.length) + " on " + std::to_string(c.width));
    const TimeRuler ruler = TimeTicks(c.start, c.length, c.width);
    EXPECT_DOUBLE_EQ(ruler.step, c.step);
    ASSERT_GE(ruler.ticks.size(), c.firstLabels.size());
    for (size_t i = 0; i < c.firstLabels.size(); ++i) EXPECT_EQ(ruler.ticks[i].label, c.firstLabels[i]);
    // Ticks stand where their times are, and labels neither touch nor pass the end.
    for (size_t i = 0; i < ruler.ticks.size(); ++i) {
      const TimeTick& t = ruler.ticks[i];
      const double seconds = c.start + double(t.x) / c.width * c.length;
      EXPECT_GE(t.x, 0);
      EXPECT_LE(t.x, c.width);
      EXPECT_NEAR(seconds, std::ceil(c.start / c.step - 1e-9) * c.step + double(i) * c.step, c.length / c.width);
      if (!t.labelled) continue;
      EXPECT_LE(t.labelX + EstimatedTextSize(t.label).first, c.width);
      if (i + 1 < ruler.ticks.size()) {
        EXPECT_LT(t.labelX + EstimatedTextSize(t.label).first + 4, ruler.ticks[i + 1].labelX);
      }
    }
  }
  // A clock label with fractions, a tenth rounded, and spans with nothing to rule.
  EXPECT_EQ(TimeLabel(90.5, 0.5, true), "1:30.5");
  EXPECT_EQ(TimeLabel(0.30000000000000004, 0.1, false), "0.3s");
  EXPECT_EQ(TimeLabel(3725, 5, true), "1:02:05");
  EXPECT_TRUE(TimeTicks(0, 0, 300).ticks.empty());
  EXPECT_TRUE(TimeTicks(0, -5, 300).ticks.empty());
  EXPECT_TRUE(TimeTicks(0, 10, 0).ticks.empty());
  EXPECT_TRUE(TimeTicks(std::nan(""), 10, 300).ticks.empty());
  EXPECT_TRUE(TimeTicks(0, 1e300, 300).ticks.empty());
  EXPECT_TRUE(TimeTicks(1e300, 10, 300).ticks.empty());
  EXPECT_TRUE(TimeTicks(1e15, 1, 300).ticks.empty());
  EXPECT_EQ(TimeLabel(1e300, 1, true), "");
}

TEST(TimeRuler, ImageRulerFollowsTheColumnsOfTheFrames) {
  // 100 frames of hop 441 at 44100 Hz (10 ms each), N = 2048.
  const DrawArea area{2, 2, 600, 200};
  const TimeScale scale = SpectrogramTimeScale(5.0, 100, 441, 1024, 44100, area);
  const int columns = SpectrogramColumns(100, 441, 1024, 600);
  ASSERT_TRUE(scale.valid());
  EXPECT_EQ(scale.columns, columns);
  EXPECT_EQ(scale.first, (600 - columns) / 2);
  // The first column shows frame 0, centred 1024 samples after the span start;
  // column i shows frame i x F / Wi.
  const int x0 = area.x0 + scale.first;
  EXPECT_NEAR(*scale.SecondsAt(area, x0), 5.0 + 1024.0 / 44100, 1e-9);
  EXPECT_NEAR(*scale.SecondsAt(area, x0 + 100), 5.0 + (100.0 * 100 / columns * 441 + 1024) / 44100, 1e-9);
  EXPECT_FALSE(scale.SecondsAt(area, x0 - 1));
  EXPECT_FALSE(scale.SecondsAt(area, x0 + columns));
  // The placed ruler's ticks stand at the columns of their times.
  const PlacedRuler ruler = PlaceTimeRuler(scale, area, EstimatedTextSize, true);
  ASSERT_GE(ruler.tickX.size(), 2u);
  for (int x : ruler.tickX) {
    const double t = *scale.SecondsAt(area, x);
    const double step = 0.1;
    EXPECT_LT(std::fabs(t - std::round(t / step) * step), scale.perPixel) << x;
  }
  EXPECT_GT(ruler.band, 0);
  for (const Label& l : ruler.labels) EXPECT_TRUE((Rect{0, 0, 604, 204}).Contains(l.box));
  // A waveform spans its whole width.
  const TimeScale wave = WaveTimeScale(10, 20, area);
  EXPECT_NEAR(*wave.SecondsAt(area, 2), 10, 1e-9);
  EXPECT_NEAR(*wave.SecondsAt(area, 302), 20, 1e-9);
  EXPECT_FALSE(WaveTimeScale(10, 0, area).valid());
}

TEST(Readout, ImageLevelFrequencyAndPitchUnderThePointer) {
  // Two frames of four bins at fs 8 (1 Hz a bin); rows cover 0..4 Hz.
  const std::vector<double> data = {-160, -120, -80, -40, 0, 0, 0, 0};
  const DrawArea area{2, 2, 200, 8};
  const GreyRaster raster = RenderSpectrogram(data.data(), 2, 4, 8, 4, 0, 4, -160, 0, area);
  // The level matches the grey drawn at the same pixel.
  for (int i : {0, raster.columns / 2, raster.columns - 1})
    for (int j : {0, 3, 7}) {
      const int x = area.x0 + raster.left + i, y = area.y0 + area.h - j;
      const std::optional<double> level = SpectrogramLevelAt(data.data(), 2, 4, 8, 4, 0, 4, area, x, y);
      ASSERT_TRUE(level);
      EXPECT_EQ(LevelToGrey(*level, -160, 0), raster.at(i, j));
    }
  EXPECT_DOUBLE_EQ(*SpectrogramLevelAt(data.data(), 2, 4, 8, 4, 0, 4, area, area.x0 + raster.left, 10), -160);
  EXPECT_FALSE(SpectrogramLevelAt(data.data(), 2, 4, 8, 4, 0, 4, area, area.x0 + raster.left - 1, 5));
  EXPECT_FALSE(SpectrogramLevelAt(data.data(), 2, 4, 8, 4, 0, 4, area, area.x0 + raster.left, 1));
  // Row j of 0..8000 Hz on 400 rows is j x 20 Hz.
  EXPECT_DOUBLE_EQ(*SpectrogramFrequencyAt(0, 8000, 44100, {2, 2, 600, 400}, 2 + 400 - 100), 2000);
  EXPECT_DOUBLE_EQ(*SpectrogramFrequencyAt(0, 11025, 16000, {2, 2, 600, 400}, 2 + 400 - 200), 4000);  // clamped
  EXPECT_FALSE(SpectrogramFrequencyAt(0, 8000, 44100, {2, 2, 600, 400}, 1));

  const std::vector<double> pitch = {120, 0, 130, 140};
  PitchCurves curves;
  curves.pitchHz = pitch.data();
  curves.count = 4;
  curves.tfFrames = 4;
  curves.tfHop = 512;
  curves.tfBins = 2048;
  const DrawArea wide{2, 2, 996, 400};
  const int columns = SpectrogramColumns(4, 512, 2048, 996), left = (996 - columns) / 2;
  const double o = 4.0 / columns;
  for (int p = 0; p < 4; ++p) EXPECT_DOUBLE_EQ(*PitchAt(curves, wide, 2 + left + int(p / o)), pitch[size_t(p)]) << p;
  EXPECT_FALSE(PitchAt(curves, wide, 2 + left - 1));

  // The single-frame spectrum: bins 0..512 of 1024 at 16000 Hz over 400 columns.
  EXPECT_DOUBLE_EQ(*SpectrumFrequencyAt(1024, 0, 512, 16000, {2, 2, 400, 200}, 2 + 200), 2000);
  EXPECT_FALSE(SpectrumFrequencyAt(1024, 0, 512, 0, {2, 2, 400, 200}, 100));
  // The inverse of the curve's rows: y = y0 + h + 2 - (v - low) / dBPerRow.
  EXPECT_DOUBLE_EQ(*SpectrumLevelAt(-100, 0, {2, 2, 400, 200}, 2 + 200 + 2 - 100), -50);
}

TEST(Spectrum, AxesLabelHzAndDecibelsWithoutCollisions) {
  const DrawArea area{2, 2, 600, 250};
  // 0 .. 8000 Hz of a 2048-bin spectrum at 44100 Hz, -120 .. 0 dB.
  const int high = int(8000 / (44100 * 0.5 / 2048));
  const SpectrumAxes axes = SpectrumAxisLabels(2048, 0, high, 44100, -120, 0, area, EstimatedTextSize);
  ASSERT_GE(axes.hzTicks.size(), 4u);
  ASSERT_GE(axes.dbTicks.size(), 3u);
  EXPECT_EQ(axes.hzTicks[1].label, "1000Hz");
  EXPECT_EQ(axes.dbTicks[0].label, "-120dB");
  EXPECT_EQ(axes.dbTicks[0].pos, 250);  // the level low at the bottom
  // Each tick stands at its value on the curve's scale.
  for (const AxisTick& t : axes.hzTicks) {
    const double hz = std::stod(t.label);
    EXPECT_NEAR(*SpectrumFrequencyAt(2048, 0, high, 44100, area, area.x0 + t.pos), hz, 44100.0 / 4096 * high / 600 + 1);
  }
  const Rect picture{0, 0, 604, 254};
  for (size_t i = 0; i < axes.labels.size(); ++i) {
    EXPECT_TRUE(picture.Contains(axes.labels[i].box));
    for (size_t j = i + 1; j < axes.labels.size(); ++j)
      EXPECT_FALSE(axes.labels[i].box.Intersects(axes.labels[j].box)) << axes.labels[i].texts[0].text << " "
                                                                       << axes.labels[j].texts[0].text;
  }
  EXPECT_TRUE(SpectrumAxisLabels(2048, 0, high, 0, -120, 0, area, EstimatedTextSize).labels.empty());
}

TEST(Hint, LinesBreakToFitAndAreCentred) {
  EXPECT_EQ(WrapText("one\ntwo", 100, EstimatedTextSize), (std::vector<std::string>{"one", "two"}));
  // 6 pixels a character: 36 pixels hold six.
  EXPECT_EQ(WrapText("open a sound file", 36, EstimatedTextSize),
            (std::vector<std::string>{"open a", "sound", "file"}));
  // Japanese breaks between characters, never inside one.
  const std::vector<std::string> japanese = WrapText("ファイルを開いてください", 30, EstimatedTextSize);
  ASSERT_EQ(japanese.size(), 3u);
  EXPECT_EQ(japanese[0], "ファイルを");
  EXPECT_EQ(japanese[2], "さい");
  EXPECT_EQ(WrapText("", 30, EstimatedTextSize), std::vector<std::string>{""});
  const std::vector<TextItem> lines = CentredLines({"ab", "abcd"}, {2, 2, 100, 100}, EstimatedTextSize);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].x, 2 + (100 - 12) / 2);
  EXPECT_EQ(lines[1].x, 2 + (100 - 24) / 2);
  EXPECT_EQ(lines[1].y - lines[0].y, 17);
  EXPECT_EQ(lines[0].y, 2 + (100 - 34) / 2);
}

// A memo's text always fits: wrapped, and cut with an ellipsis after the last
// line allowed (6 pixels a character).
TEST(MemoText, LongTextsAndLineBreaksAreWrappedAndCut) {
  struct Case {
    const char* text;
    int width, lines;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"short", 60, 3, {"short"}},
      {"one\ntwo\n", 60, 3, {"one", "two"}},
      {"aaaa bbbb cccc dddd", 30, 2, {"aaaa", "bbbb\u2026"}},
      {"ファイルを開いてください", 30, 2, {"ファイルを", "開いてく\u2026"}},
      {"abcdefghij", 30, 1, {"abcd\u2026"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = FitMemoText(c.text, c.width, c.lines, EstimatedTextSize);
    EXPECT_EQ(lines, c.expected) << c.text;
    for (const std::string& line : lines) EXPECT_LE(EstimatedTextSize(line).first, c.width) << line;
  }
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
