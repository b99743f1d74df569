/*
 * Turns sample counts, levels, frequencies and times into pixel positions, strokes, grey values
 * and label boxes, and maps pixels back to values for readouts. Everything is a free function of
 * its arguments; text sizes come from a caller-supplied measuring function, so no display is
 * needed. Time-frequency images, pitch curves and their readouts agree on columns because they all
 * go through SpectrogramColumns, and strokes are narrowed to 16 bits through ToCoord. Labels are
 * built by StackLabel, which clamps them into bounds from InnerBounds; many callers pass a
 * position past the bottom edge and rely on that clamp. Each drawing formula and its inverse share
 * offsets, so they must be changed together.
 */
#include "canvas_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace kivrel {

// The range tests come before the casts because converting an out-of-range double or a NaN to int
// is undefined. The second cast keeps the low 16 bits, so 40000.7 becomes 40000 and then -25536.
int16_t ToCoord(double v) {
  if (!(v == v)) return 0;  // NaN
  if (v >= double(INT_MAX)) return int16_t(INT_MAX);
  if (v <= double(INT_MIN)) return int16_t(INT_MIN);
  return int16_t(int(v));
}

// There is no default case, so a compiler can warn when a new enumerator lacks a colour. Black and
// values outside the enum both reach the final return.
Rgb ColourRgb(PenColour colour) {
  switch (colour) {
    case PenColour::White: return {255, 255, 255};
    case PenColour::Coral: return {255, 127, 0};
    case PenColour::SkyBlue: return {135, 206, 250};
    case PenColour::Lavender: return {190, 140, 255};
    case PenColour::SpringGreen: return {0, 255, 127};
    case PenColour::Black: break;
  }
  return {0, 0, 0};
}

namespace {
// Undoes the sRGB curve: the luminance weights are only meaningful on linear light, not on stored
// channel values.
double Linear(uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
}  // namespace

// The weights add up to 1, so white gives 1 and black gives 0.
double RelativeLuminance(Rgb c) { return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b); }

// The order of the two colours does not matter, since the lighter one is always on top of the
// fraction. The 0.05 terms keep the divisor above zero for black: black against white is 1.05 /
// 0.05 = 21.
double ContrastRatio(Rgb a, Rgb b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Each channel is a rounded weighted mean: white over black at 0.75 gives 191.25, stored as 191.
// The opacity must stay within 0 to 1, or the result can leave the range of uint8_t.
Rgb Blend(Rgb over, Rgb under, double opacity) {
  auto mix = [&](uint8_t o, uint8_t u) { return uint8_t(std::lround(o * opacity + u * (1 - opacity))); };
  return {mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b)};
}

Rgb MemoPriorityRgb(int priority) {
  switch (priority) {
    case 0: return {255, 0, 0};
    case 1: return {255, 255, 0};
    default: return {0, 127, 255};
  }
}

// Counts the bytes that do not continue a UTF-8 character (continuation bytes have the top bits
// 10), so a two-byte letter counts once. "12s" gives 18 x 13; an empty text is 0 wide but still 13
// high.
std::pair<int, int> EstimatedTextSize(const std::string& utf8) {
  int chars = 0;
  for (unsigned char c : utf8) chars += (c & 0xC0) != 0x80;
  return {6 * chars, 13};
}

// Greedy and dependent on order: a label is compared only with those already kept, so a dropped
// label blocks nothing after it. Boxes that merely share an edge do not count as overlapping.
std::vector<Label> WithoutOverlaps(const std::vector<Label>& labels) {
  std::vector<Label> kept;
  for (const Label& label : labels) {
    bool free = true;
    for (const Label& k : kept) free = free && !k.box.Intersects(label.box);
    if (free) kept.push_back(label);
  }
  return kept;
}

// The widest line sets the box width and the line heights add up; an 18 x 13 text gets a 22 x 17
// box. Callers that want a label on the bottom edge pass the bottom as y and let the clamp lift
// the box by its height.
std::optional<Label> StackLabel(const std::vector<std::pair<PenColour, std::string>>& lines, const TextMeasure& measure,
                                int x, int y, bool alignRight, Rect bounds, bool dark) {
  constexpr int pad = 2;
  if (lines.empty()) return std::nullopt;
  // The sizes are kept so that the placing loop below need not measure each line a second time.
  std::vector<std::pair<int, int>> sizes;
  int width = 0, height = 0;
  for (const auto& line : lines) {
    sizes.push_back(measure(line.second));
    width = std::max(width, sizes.back().first);
    height += sizes.back().second;
  }
  Label label;
  label.dark = dark;
  label.box = {alignRight ? x - width - 2 * pad : x, y, width + 2 * pad, height + 2 * pad};
  // This test must come before the clamps: std::clamp requires its lower limit not to exceed its
  // upper one, which holds only when the box fits.
  if (label.box.w > bounds.w || label.box.h > bounds.h) return std::nullopt;
  label.box.x = std::clamp(label.box.x, bounds.x, bounds.x + bounds.w - label.box.w);
  label.box.y = std::clamp(label.box.y, bounds.y, bounds.y + bounds.h - label.box.h);
  // Text positions are taken from the clamped box, not from the x and y passed in, so the text
  // moves with its backdrop.
  int ty = label.box.y + pad;
  for (size_t i = 0; i < lines.size(); ++i) {
    // With right alignment each line ends 2 pixels inside the right edge, so shorter lines start
    // further right.
    const int tx = alignRight ? label.box.x + label.box.w - pad - sizes[i].first : label.box.x + pad;
    label.texts.push_back({lines[i].first, lines[i].second, tx, ty});
    ty += sizes[i].second;
  }
  return label;
}

// Takes the height of the whole picture, not of the drawing area; the 4 and the 2 in yOf are the
// margins that DrawAreaOf leaves. For 0 to 8000 Hz on 404 pixels, 0 Hz falls on row 402 and 4000
// Hz on row 202.
AxisTicks FrequencyTicks(int lowHz, int highHz, int sampleRate, int pictureHeight) {
  AxisTicks ticks;
  if (lowHz >= highHz) return ticks;
  ticks.drawAxes = true;
  long long hi = std::min<long long>(highHz, sampleRate / 2);
  long long lo = std::max<long long>(lowHz, 0);
  ticks.low = int(lo);
  ticks.high = int(hi);
  // Returns with drawAxes and the clamped range already set but no ticks; past this point the
  // division by hi - lo in yOf is sound.
  if (sampleRate <= 0 || hi <= lo) return ticks;
  const long long step = hi - lo < 1000 ? 100 : 1000;
  auto yOf = [&](long long g) { return int(pictureHeight - (g - lo) * (pictureHeight - 4) / (hi - lo) - 2); };
  // Counting starts at 0 rather than at lo, so ticks fall on round frequencies: a range from 1500
  // Hz gets its first one at 2000. The strict bound leaves the top frequency itself without a
  // tick.
  for (long long g = 0; g < hi; g += step)
    if (lo <= g && g <= hi) ticks.shortTickY.push_back(yOf(g));
  for (long long g = 0; g < hi; g += 5000)
    if (lo <= g && g <= hi) ticks.longTickY.push_back(yOf(g));
  return ticks;
}

// The products are formed in 64 bits. With 100 frames, hop 160, 512 bins and w = 800 it is 16000 *
// 800 / 17024, truncated to 751, and callers centre the image with (800 - 751) / 2 = 24 columns on
// its left. The result stays below w and may be 0 for valid input, so callers test for that.
int SpectrogramColumns(int frames, int hop, int bins, int w) {
  const long long samples = (long long)frames * hop;
  const long long whole = samples + 2LL * bins;
  if (frames <= 0 || hop <= 0 || bins <= 0 || w <= 0 || whole <= 0) return 0;
  return int(samples * w / whole);
}

// Linear and truncating: -40 dB in a range of -80 to 0 gives 127.5, stored as 127. NaN has to be
// caught before the limits, because it passes both comparisons and must not reach the integer
// cast.
uint8_t LevelToGrey(double db, double levelLow, double levelHigh) {
  double g = (db - levelLow) * 255.0 / (levelHigh - levelLow);
  if (!(g == g)) return 0;  // an empty level range or a missing value
  if (g > 255) g = 255;
  if (g < 0) g = 0;
  return uint8_t(int(g));
}

// Fills the result in stages, so an early return still tells the caller something: without data
// only the clamped range is set, with data but no visible rows or columns `labels` is set too and
// `grey` stays empty. `data` must hold frames * bins values, one whole frame after another.
GreyRaster RenderSpectrogram(const double* data, int frames, int bins, int sampleRate, int hop, int lowHz,
                             int highHz, double levelLow, double levelHigh, DrawArea area) {
  GreyRaster raster;
  if (lowHz >= highHz) return raster;
  const int hi = std::min(highHz, sampleRate / 2);
  const int lo = std::max(lowHz, 0);
  raster.lowHz = lo;
  raster.highHz = hi;
  if (!data) return raster;
  raster.labels = true;
  const int columns = SpectrogramColumns(frames, hop, bins, area.w);
  // A range that clamping emptied, or no sample rate, has no rows to show.
  if (columns <= 0 || area.h <= 0 || sampleRate <= 0 || hi <= lo) return raster;
  raster.columns = columns;
  raster.rows = area.h;
  raster.left = (area.w - columns) / 2;
  raster.grey.assign(size_t(columns) * size_t(area.h), 0);

  // The bins are spread over 0 to half the sample rate: at 16000 Hz with 512 bins one bin is
  // 15.625 Hz, so a low end of 1000 Hz starts at bin 64.
  const double framesPerColumn = double(frames) / columns;
  const double hzPerBin = sampleRate * 0.5 / bins;
  const double binsPerRow = (double(hi - lo) / area.h) / hzPerBin;
  const double firstBin = lo / hzPerBin;
  const size_t B = size_t(bins);
  // Each pixel blends the four nearest values, two bins in each of two frames. With 300 frames on
  // 200 columns, column 3 lies at frame 4.5 and takes half of frame 4 and half of frame 5.
  // SpectrogramLevelAt repeats this arithmetic and must change with it.
  for (int i = 0; i < columns; ++i) {
    const double t = i * framesPerColumn;
    const int a = std::min(int(t), frames - 1);
    // At the last frame both neighbours are the same frame, which keeps the read inside the data;
    // k1 does the same for the last bin.
    const int d = a + 1 >= frames ? frames - 1 : a + 1;
    const double ft = t - a;
    const double* rowA = data + size_t(a) * B;
    const double* rowD = data + size_t(d) * B;
    for (int j = 0; j < area.h; ++j) {
      const double c = j * binsPerRow + firstBin;
      const int k = std::min(int(c), bins - 1);
      const int k1 = k + 1 >= bins ? bins - 1 : k + 1;
      const double fc = c - k;
      const double va = rowA[k] * (1 - fc) + rowA[k1] * fc;
      const double vd = rowD[k] * (1 - fc) + rowD[k1] * fc;
      // The blend is done on the levels, before the mapping to grey. A NaN among the four values
      // makes the result NaN even where its weight is 0, and LevelToGrey turns that into black.
      const double v = (1 - ft) * va + ft * vd;
      raster.grey[size_t(j) * size_t(columns) + size_t(i)] = LevelToGrey(v, levelLow, levelHigh);
    }
  }
  return raster;
}

namespace {
// Insets the area by one pixel on each side and cuts the reserved band off the bottom. Sizes stop
// at zero, so in a tiny picture StackLabel finds its padded box too large and returns nothing.
Rect InnerBounds(DrawArea a, int bottomReserve) {
  return {a.x0 + 1, a.y0 + 1, std::max(a.w - 2, 0), std::max(a.h - 2 - bottomReserve, 0)};
}
}  // namespace

std::vector<Label> SpectrogramLabels(const GreyRaster& raster, DrawArea area, const TextMeasure& measure,
                                     int bottomReserve) {
  std::vector<Label> labels;
  if (!raster.labels) return labels;
  // Right of the frequency ticks (they reach 8 pixels in).
  const Rect bounds = InnerBounds(area, bottomReserve);
  const int x = area.x0 + 8;
  char text[32];
  std::snprintf(text, sizeof text, "%ldHz", long(raster.highHz));
  if (auto top = StackLabel({{PenColour::White, text}}, measure, x, bounds.y, false, bounds)) labels.push_back(*top);
  std::snprintf(text, sizeof text, "%ldHz", long(raster.lowHz));
  // The y passed is the bottom edge itself; the clamp in StackLabel moves the box up to rest on
  // it. In a low picture this can push it into the top label, and then the low one is left out.
  if (auto low = StackLabel({{PenColour::White, text}}, measure, x, bounds.y + bounds.h, false, bounds)) {
    if (labels.empty() || !low->box.Intersects(labels[0].box)) labels.push_back(*low);
  }
  return labels;
}

// Repeats the clamping, centring and blending of RenderSpectrogram for one pixel, so the number
// read out matches the grey on screen. SpectrogramColumns gives 0 for non-positive frames, hop or
// bins, which also guards the divisions further down.
std::optional<double> SpectrogramLevelAt(const double* data, int frames, int bins, int sampleRate, int hop, int lowHz,
                                         int highHz, DrawArea a, int x, int y) {
  if (!data || lowHz >= highHz || sampleRate <= 0) return std::nullopt;
  const int hi = std::min(highHz, sampleRate / 2), lo = std::max(lowHz, 0);
  const int columns = SpectrogramColumns(frames, hop, bins, a.w);
  if (columns <= 0 || a.h <= 0 || hi <= lo) return std::nullopt;
  const int i = x - a.x0 - (a.w - columns) / 2;
  // Rows count upwards from y0 + h, which is row 0. The pixel row y0 would be row h and is
  // therefore outside the image.
  const int j = a.y0 + a.h - y;
  if (i < 0 || i >= columns || j < 0 || j >= a.h) return std::nullopt;
  const double t = i * (double(frames) / columns);
  const int A = std::min(int(t), frames - 1);
  const int D = A + 1 >= frames ? frames - 1 : A + 1;
  const double ft = t - A;
  const double hzPerBin = sampleRate * 0.5 / bins;
  const double c = j * ((double(hi - lo) / a.h) / hzPerBin) + lo / hzPerBin;
  const int k = std::min(int(c), bins - 1);
  const int k1 = k + 1 >= bins ? bins - 1 : k + 1;
  const double fc = c - k;
  const size_t B = size_t(bins);
  const double va = data[size_t(A) * B + size_t(k)] * (1 - fc) + data[size_t(A) * B + size_t(k1)] * fc;
  const double vd = data[size_t(D) * B + size_t(k)] * (1 - fc) + data[size_t(D) * B + size_t(k1)] * fc;
  return (1 - ft) * va + ft * vd;
}

// Checks the row only, as it is given no column. With 400 rows over 0 to 8000 Hz, a pixel 100 rows
// above y0 + h reads 2000 Hz.
std::optional<double> SpectrogramFrequencyAt(int lowHz, int highHz, int sampleRate, DrawArea a, int y) {
  if (lowHz >= highHz || sampleRate <= 0 || a.h <= 0) return std::nullopt;
  const int hi = std::min(highHz, sampleRate / 2), lo = std::max(lowHz, 0);
  const int j = a.y0 + a.h - y;
  if (hi <= lo || j < 0 || j >= a.h) return std::nullopt;
  return lo + double(j) * (hi - lo) / a.h;
}

// The first test is written as a negation so that NaN is rejected as well, and the 5 Hz floor
// keeps the divisor away from zero. A step from 100 to 169 Hz counts as voiced, one from 100 to
// 170 does not.
bool IsVoicedStep(double a, double b) {
  if (!(a >= 5 && b >= 5)) return false;
  return std::max(a, b) / std::min(a, b) < 1.7;
}

namespace {

// Both ends are cut to whole pixels at this point, so callers that compare y1 with y2 afterwards
// test what is really drawn.
Segment Stroke(PenColour colour, int width, double x1, double y1, double x2, double y2) {
  Segment s;
  s.colour = colour;
  s.width = width;
  s.x1 = ToCoord(x1);
  s.y1 = ToCoord(y1);
  s.x2 = ToCoord(x2);
  s.y2 = ToCoord(y2);
  return s;
}

// Minimum and maximum of one series over a group of points.
struct Extent {
  double lo = 0, hi = 0;
  bool any = false;
  // The first value sets both ends; starting from the initial zeros would stretch every group down
  // or up to 0.
  void Add(double v) {
    if (!any) {
      lo = hi = v;
      any = true;
    } else {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
};

}  // namespace

// Uses one of two methods, depending on the number of points per column: 999 points on 250 columns
// give k = 3 and a line between each pair of points, 1000 points give k = 4 and vertical strokes
// over groups. The image's own columns and left offset are used, so the curves line up with the
// picture beneath.
std::vector<Segment> PitchCurveSegments(const PitchCurves& c, DrawArea a) {
  std::vector<Segment> out;
  if (!c.pitchHz || c.count <= 0 || a.w <= 0 || a.h <= 0) return out;
  const int columns = SpectrogramColumns(c.tfFrames, c.tfHop, c.tfBins, a.w);
  if (columns <= 0 || c.axisTop == c.axisBottom) return out;
  const int left = (a.w - columns) / 2;
  const double o = double(c.count) / columns;
  const int k = int16_t(c.count / columns);
  // The top of the pitch axis maps to y0 and its bottom to y0 + h; the check above excludes equal
  // ends, which would divide by zero. Levels are expected as 0 to 1, and neither mapping limits
  // its result to the area.
  auto yPitch = [&](double p) { return a.y0 + a.h - (p - c.axisBottom) * a.h / (c.axisTop - c.axisBottom); };
  auto yLevel = [&](double v) { return a.y0 + a.h * (1 - v); };

  // This branch also takes the case of fewer points than columns, where k is 0 and could not be
  // used as a divisor in the grouping loop.
  if (k < 4) {
    for (int i = 0; i + 1 < c.count; ++i) {
      const double x1 = a.x0 + left + i / o, x2 = a.x0 + left + (i + 1) / o;
      if (c.frameLevel)
        out.push_back(Stroke(PenColour::SkyBlue, 1, x1, yLevel(c.frameLevel[i]), x2, yLevel(c.frameLevel[i + 1])));
      // The frame level is drawn before this test and so runs on through unvoiced stretches; the
      // other three curves break there.
      if (!IsVoicedStep(c.pitchHz[i], c.pitchHz[i + 1])) continue;
      if (c.harmonicLevel)
        out.push_back(
            Stroke(PenColour::Lavender, 3, x1, yLevel(c.harmonicLevel[i]), x2, yLevel(c.harmonicLevel[i + 1])));
      if (c.pitchLevel)
        out.push_back(Stroke(PenColour::SpringGreen, 3, x1, yLevel(c.pitchLevel[i]), x2, yLevel(c.pitchLevel[i + 1])));
      out.push_back(Stroke(PenColour::Coral, 3, x1, yPitch(c.pitchHz[i]), x2, yPitch(c.pitchHz[i + 1])));
    }
    return out;
  }

  // Four or more points per column: one vertical stroke per group of k points.
  Extent frame, harmonic, level, pitch;
  // `index` is the first point after the finished group, so going back k / 2 centres the stroke:
  // for k = 4 and index 8, the group 4 to 7 is drawn at the column of point 6.
  auto flush = [&](int index) {
    const double x = a.x0 + left + (index - k / 2) / o;
    if (frame.any) {
      Segment s = Stroke(PenColour::SkyBlue, 1, x, yLevel(frame.hi), x, yLevel(frame.lo));
      s.point = s.y1 == s.y2;
      out.push_back(s);
    }
    // The test runs on the extremes of the group, so a single unvoiced point, or a spread of 1.7
    // times or more, suppresses all three voiced strokes.
    if (pitch.any && IsVoicedStep(pitch.lo, pitch.hi)) {
      if (harmonic.any) out.push_back(Stroke(PenColour::Lavender, 3, x, yLevel(harmonic.hi), x, yLevel(harmonic.lo)));
      if (level.any) out.push_back(Stroke(PenColour::SpringGreen, 3, x, yLevel(level.hi), x, yLevel(level.lo)));
      out.push_back(Stroke(PenColour::Coral, 3, x, yPitch(pitch.hi), x, yPitch(pitch.lo)));
    }
    // Every extent is cleared, including those not drawn, so that an unvoiced group leaves nothing
    // behind for the next one.
    frame = harmonic = level = pitch = Extent();
  };
  for (int i = 0; i < c.count; ++i) {
    // The flush comes before the point is added, because point i already belongs to the next
    // group.
    if (i % k == 0 && i > 0) flush(i);
    if (c.frameLevel) frame.Add(c.frameLevel[i]);
    if (c.harmonicLevel) harmonic.Add(c.harmonicLevel[i]);
    if (c.pitchLevel) level.Add(c.pitchLevel[i]);
    pitch.Add(c.pitchHz[i]);
  }
  return out;
}

std::vector<Label> PitchLegend(const PitchCurves& c, DrawArea a, const TextMeasure& measure, int bottomReserve) {
  std::vector<Label> out;
  if (!c.pitchHz) return out;
  // Left of the pitch ticks, which reach 8 pixels in from the right edge.
  Rect bounds = InnerBounds(a, bottomReserve);
  // The width is reduced on the right side only, since the legend is aligned right against the
  // pitch ticks.
  bounds.w = std::max(bounds.w - 9, 0);
  const int right = bounds.x + bounds.w;
  char text[64];
  std::snprintf(text, sizeof text, "%3.0lfHz", c.axisTop);
  std::vector<std::pair<PenColour, std::string>> lines = {{PenColour::Coral, text}, {PenColour::Coral, "- Pitch"}};
  if (c.pitchLevel) lines.push_back({PenColour::SpringGreen, "- Power on Pitch"});
  if (c.harmonicLevel) lines.push_back({PenColour::Lavender, "- Power on Harmonics"});
  if (c.frameLevel) lines.push_back({PenColour::SkyBlue, "- Power"});
  // The top value and the legend lines form one box and stand or fall together: if the stack does
  // not fit, the top value goes as well, while the bottom value may still appear.
  if (auto legend = StackLabel(lines, measure, right, bounds.y, true, bounds)) out.push_back(*legend);
  std::snprintf(text, sizeof text, "%3.0lfHz", c.axisBottom);
  if (auto low = StackLabel({{PenColour::Coral, text}}, measure, right, bounds.y + bounds.h, true, bounds)) {
    if (out.empty() || !low->box.Intersects(out[0].box)) out.push_back(*low);
  }
  return out;
}

std::optional<double> PitchAt(const PitchCurves& c, DrawArea a, int x) {
  if (!c.pitchHz || c.count <= 0 || a.w <= 0) return std::nullopt;
  const int columns = SpectrogramColumns(c.tfFrames, c.tfHop, c.tfBins, a.w);
  if (columns <= 0) return std::nullopt;
  const int i = x - a.x0 - (a.w - columns) / 2;
  if (i < 0 || i >= columns) return std::nullopt;
  // Point p is drawn at column p / o, o = points per column.
  const double o = double(c.count) / columns;
  const int p = std::min(int(std::lround(i * o)), c.count - 1);
  const double hz = c.pitchHz[p];
  // Uses the same 5 Hz floor as IsVoicedStep; NaN fails the comparison and reads as 0 too.
  return hz >= 5 ? hz : 0.0;
}

std::vector<Segment> SpectrumSegments(const double* db, int bins, int rangeLow, int rangeHigh, double levelLow,
                                      double levelHigh, DrawArea a) {
  std::vector<Segment> out;
  if (!db || a.w <= 0 || a.h <= 0 || rangeHigh <= rangeLow || levelHigh == levelLow) return out;
  const double binsPerColumn = double(rangeHigh - rangeLow) / a.w;
  const double dbPerRow = (levelHigh - levelLow) / a.h;
  // The curve sits 2 pixels below the plain mapping, and SpectrumLevelAt takes off the same 2. For
  // -100 to 0 dB on 400 rows, -50 dB lies at y0 + 402 - 200 = y0 + 202.
  auto y = [&](double v) { return a.y0 + a.h + 2 - (v - levelLow) / dbPerRow; };
  // The bin range comes from the display range; never read past the spectrum.
  const int last = std::min(rangeHigh, bins);
  // Reading starts at bin 0 even if the range begins below it, but x is still measured from
  // rangeLow, so the curve keeps its place. The loop ends one bin early because each stroke also
  // reads bin i + 1.
  for (int i = std::max(rangeLow, 0); i < last - 1; ++i)
    out.push_back(Stroke(PenColour::SkyBlue, 1, a.x0 + (i - rangeLow) / binsPerColumn, y(db[i]),
                         a.x0 + (i + 1 - rangeLow) / binsPerColumn, y(db[i + 1])));
  return out;
}

namespace {

template <typename T>
std::vector<Segment> Waveform(const T* s, int n, double top, double bottom, DrawArea a, bool pointWhenFlat) {
  std::vector<Segment> out;
  if (!s || n <= 0 || a.w <= 0 || a.h <= 0) return out;
  // g is the exact number of samples per column and gives the positions; k is its whole part and
  // gives the group size. Below 4 the samples are joined one by one, which also keeps k = 0 away
  // from the modulo.
  const double g = double(n) / a.w;
  const int k = int16_t(n / a.w);
  // A silent file has no height to scale by: its trace lies on the middle row.
  const bool flat = top == bottom;
  auto y = [&](double v) { return flat ? a.y0 + a.h / 2.0 : a.y0 + a.h - (v - bottom) * a.h / (top - bottom); };
  if (k < 4) {
    for (int i = 0; i + 1 < n; ++i)
      out.push_back(Stroke(PenColour::Black, 1, a.x0 + i / g, y(s[i]), a.x0 + (i + 1) / g, y(s[i + 1])));
    return out;
  }
  double lo = 0, hi = 0;
  for (int i = 0; i < n; ++i) {
    // The start of a new group draws the one just finished, centred k / 2 samples back, and then
    // restarts both extremes from the current sample.
    if (i % k == 0) {
      if (i > 0) {
        const double x = a.x0 + (i - k / 2) / g;
        Segment seg = Stroke(PenColour::Black, 1, x, y(lo), x, y(hi));
        // Compared after truncation to pixels, so a group with a small but real spread also counts
        // as flat.
        seg.point = pointWhenFlat && seg.y1 == seg.y2;
        out.push_back(seg);
      }
      lo = hi = double(s[i]);
    } else {
      lo = std::min(lo, double(s[i]));
      hi = std::max(hi, double(s[i]));
    }
  }
  return out;
}

}  // namespace

std::vector<Segment> WaveSegments(const double* samples, int count, double top, double bottom, DrawArea area,
                                  bool pointWhenFlat) {
  return Waveform(samples, count, top, bottom, area, pointWhenFlat);
}

std::vector<Segment> WaveSegments16(const int16_t* samples, int count, int16_t top, int16_t bottom, DrawArea area) {
  return Waveform(samples, count, top, bottom, area, false);
}

// Both ends are floored separately and then subtracted, so neighbouring ranges meet without a gap.
// With width 404 and 1000 samples, the range 100 to 200 gives columns 40 to 80, returned as x = 42
// after the margin and n = 40. A very short range still gets one column.
ColumnRange HighlightColumnsForSamples(double first, double end, int width, int count) {
  if (count <= 0 || width <= 4) return {};
  const int x = int(std::floor(first * (width - 4) / count));
  const int n = int(std::floor(end * (width - 4) / count)) - x;
  return {x + 2, std::max(n, 1)};
}

// Multiplies in 64 bits before dividing, so little is lost and int does not overflow: x = 42, n =
// 40 at width 404 become 84 and 80 at 808. An old width of 0 gives no ratio, so the values pass
// through unchanged.
ColumnRange RescaleHighlight(int x, int n, int oldWidth, int newWidth) {
  if (oldWidth == 0 || oldWidth == newWidth) return {x, n};
  return {int((long long)x * newWidth / oldWidth), int((long long)n * newWidth / oldWidth)};
}

// Uses the same mapping as HighlightColumnsForSamples, so the line for the first highlighted
// sample falls on the highlight's first column: sample 100 of 1000 at width 404 gives 42. Without
// samples it stays at the left margin.
int MarkColumnForSample(int sample, int width, int count) {
  if (count <= 0) return 2;
  return int(std::floor(double(width - 4) * sample / count)) + 2;
}


// Goes from column to fractional bin to Hz, undoing the x mapping of SpectrumSegments: 100 columns
// into 400, over bins 0 to 512 of 512 at 16000 Hz, is bin 128, or 2000 Hz.
std::optional<double> SpectrumFrequencyAt(int bins, int rangeLow, int rangeHigh, int sampleRate, DrawArea a, int x) {
  if (bins <= 0 || sampleRate <= 0 || rangeHigh <= rangeLow || a.w <= 0 || x < a.x0 || x >= a.x0 + a.w)
    return std::nullopt;
  const double bin = rangeLow + double(x - a.x0) * (rangeHigh - rangeLow) / a.w;
  return bin * sampleRate * 0.5 / bins;
}

std::optional<double> SpectrumLevelAt(double levelLow, double levelHigh, DrawArea a, int y) {
  if (a.h <= 0 || levelHigh == levelLow || y < a.y0 || y > a.y0 + a.h) return std::nullopt;
  // The inverse of the curve's row: y = y0 + h + 2 - (v - low) / dBPerRow.
  return levelLow + (a.y0 + a.h + 2 - y) * (levelHigh - levelLow) / a.h;
}

namespace {

// Steps of 1, 2 and 5 times powers of ten within [from, to].
std::vector<double> DecadeSteps(double from, double to) {
  // The result is in ascending order, and callers depend on it when they take the first step that
  // fits. The 0.1 percent slack keeps the end values in despite rounding in pow.
  std::vector<double> steps;
  for (int e = -4; e <= 9; ++e)
    for (double m : {1.0, 2.0, 5.0}) {
      const double s = m * std::pow(10.0, e);
      if (s >= from * 0.999 && s <= to * 1.001) steps.push_back(s);
    }
  return steps;
}

// Ticks at whole multiples of `step` in [start, start + length], placed on
// `px` pixels; nothing when there would be more ticks than pixels.
template <typename Format>
std::vector<AxisTick> MultiplesOf(double step, double start, double length, int px, Format format) {
  std::vector<AxisTick> ticks;
  // The negated comparisons turn away NaN along with zero and negative values.
  if (!(step > 0) || !(length > 0) || px <= 0 || length / step > px) return ticks;
  // Finds the first multiple at or after the start: start 2.5 with step 1 begins at 3, which on a
  // length of 4 over 400 pixels lands at 50. The small slack keeps a start that is itself a
  // multiple from being skipped through rounding.
  const double first = std::ceil(start / step - 1e-9);
  for (int i = 0; i <= px + 1; ++i) {
    // Each value is multiplied out afresh instead of adding the step repeatedly, so rounding
    // errors do not build up along the axis.
    const double v = (first + i) * step;
    if (v > start + length + step * 1e-9) break;
    AxisTick t;
    t.pos = int(std::floor((v - start) / length * px + 1e-9));
    t.label = format(v);
    ticks.push_back(t);
  }
  return ticks;
}

// Gives the decimals needed to tell steps apart: 0.5 needs 1 and 0.02 needs 2. The slack stops
// 0.001 from being rounded up to 4.
int DecimalsFor(double step) { return step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9)); }

}  // namespace

std::string TimeLabel(double seconds, double step, bool clock) {
  const int decimals = std::min(DecimalsFor(step), 6);
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Keeps the rounding within long long: 1e11 seconds at 6 decimals is 1e17. NaN and infinity also
  // end in an empty label.
  if (!(std::fabs(seconds) < 1e11)) return "";
  const bool negative = seconds < 0;
  const long long units = std::llabs(std::llround(seconds * double(scale)));
  const long long whole = units / scale, fraction = units % scale;
  char text[64];
  char frac[32] = "";
  // The fraction is padded with zeros on the left: 1.05 with step 0.05 has the fraction 5 and must
  // print as ".05".
  if (decimals > 0) std::snprintf(frac, sizeof frac, ".%0*lld", decimals, fraction);
  // The sign is dropped when the value rounds to zero, which avoids "-0.0s".
  const char* sign = negative && units != 0 ? "-" : "";
  if (!clock) {
    std::snprintf(text, sizeof text, "%s%lld%ss", sign, whole, frac);
  } else if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld%s", sign, whole / 3600, whole / 60 % 60, whole % 60, frac);
  } else {
    std::snprintf(text, sizeof text, "%s%lld:%02lld%s", sign, whole / 60, whole % 60, frac);
  }
  return text;
}

// Tries the steps from small to large and keeps the first one whose widest label fits between two
// ticks. For 10 s on 800 pixels at 6 pixels per character, 0.5 s gives 40 pixels but "10.0s" needs
// 30 + 3 + 8 + 1 = 42, so 1 s with 80 pixels is used. If no step fits, the ruler comes back empty
// with step 0.
TimeRuler TimeTicks(double startSeconds, double lengthSeconds, int widthPx, const TextMeasure& measure) {
  TimeRuler ruler;
  // Beyond a few centuries of sound the seconds no longer make sensible labels.
  constexpr double kLongest = 1e10;
  if (!(lengthSeconds > 0) || !(std::fabs(startSeconds) < kLongest) || !(lengthSeconds < kLongest) || widthPx <= 0)
    return ruler;
  // Decided once from the end of the span, so all labels on a ruler have the same form, even those
  // below a minute.
  const bool clock = startSeconds + lengthSeconds >= 60;
  std::vector<double> steps = DecadeSteps(0.001, 20);
  for (double s : {30.0, 60.0, 120.0, 300.0, 600.0, 1200.0, 1800.0, 3600.0, 7200.0, 18000.0, 36000.0, 86400.0})
    steps.push_back(s);
  constexpr int kGap = 8, kLabelOffset = 3;
  for (double step : steps) {
    const double pxPerStep = step / lengthSeconds * widthPx;
    // A cheap test that passes over hopeless steps before any labels are built and measured.
    if (pxPerStep < 4) continue;
    std::vector<AxisTick> ticks = MultiplesOf(step, startSeconds, lengthSeconds, widthPx,
                                              [&](double v) { return TimeLabel(v, step, clock); });
    int widest = 0;
    for (const AxisTick& t : ticks) widest = std::max(widest, measure(t.label).first);
    // Rounding to pixels may bring two ticks one pixel closer.
    if (pxPerStep < widest + kLabelOffset + kGap + 1) continue;
    ruler.step = step;
    for (const AxisTick& t : ticks) {
      TimeTick tick;
      tick.x = t.pos;
      tick.label = t.label;
      tick.labelX = t.pos + kLabelOffset;
      // A label that would run past the right end is marked as not drawn, but its tick stays.
      tick.labelled = tick.labelX + measure(t.label).first <= widthPx;
      ruler.ticks.push_back(tick);
    }
    return ruler;
  }
  return ruler;
}

// `first` only limits which columns have a time; the time itself is counted from the area's left
// edge, where atX0 applies.
std::optional<double> TimeScale::SecondsAt(const DrawArea& a, int x) const {
  if (!valid()) return std::nullopt;
  const int i = x - a.x0 - first;
  if (i < 0 || i >= columns) return std::nullopt;
  return atX0 + (x - a.x0) * perPixel;
}

TimeScale WaveTimeScale(double startSeconds, double lengthSeconds, DrawArea a) {
  TimeScale scale;
  if (!(lengthSeconds > 0) || a.w <= 0) return scale;
  scale.atX0 = startSeconds;
  scale.perPixel = lengthSeconds / a.w;
  scale.first = 0;
  scale.columns = a.w;
  return scale;
}

// With 100 frames, hop 160, 512 bins, 16000 Hz and width 800, the 751 columns cover 1 s and begin
// 24 pixels in. The first column shows the centre of frame 0, 512 / 16000 = 0.032 s after the
// start; atX0 is that time carried back over the 24 pixels, so the linear formula holds from the
// left edge.
TimeScale SpectrogramTimeScale(double startSeconds, int frames, int hop, int bins, int sampleRate, DrawArea a) {
  TimeScale scale;
  const int columns = SpectrogramColumns(frames, hop, bins, a.w);
  if (columns <= 0 || sampleRate <= 0) return scale;
  const int left = (a.w - columns) / 2;
  scale.perPixel = double(frames) * hop / (double(columns) * sampleRate);
  scale.atX0 = startSeconds + double(bins) / sampleRate - left * scale.perPixel;
  scale.first = left;
  scale.columns = columns;
  return scale;
}

// TimeTicks counts from 0 at the first column with a time, so scale.first is added back to reach
// picture positions. `dark` selects both the ink and the backdrop, which must contrast.
PlacedRuler PlaceTimeRuler(const TimeScale& scale, DrawArea a, const TextMeasure& measure, bool dark) {
  PlacedRuler placed;
  if (!scale.valid() || a.h <= 0) return placed;
  const double start = scale.atX0 + scale.first * scale.perPixel;
  const TimeRuler ruler = TimeTicks(start, scale.columns * scale.perPixel, scale.columns, measure);
  const Rect bounds = InnerBounds(a, 0);
  const PenColour ink = dark ? PenColour::White : PenColour::Black;
  for (const TimeTick& t : ruler.ticks) {
    const int x = a.x0 + scale.first + t.x;
    // A tick exactly at the end of the span lies one pixel beyond the area and is left out with
    // its label.
    if (x >= a.x0 + a.w) continue;
    placed.tickX.push_back(x);
    if (!t.labelled) continue;
    // The 2 subtracted cancels StackLabel's padding, so that the text, not the box, starts at
    // labelX. Passing the bottom edge as y makes the label rest on it.
    if (auto label = StackLabel({{ink, t.label}}, measure, a.x0 + scale.first + t.labelX - 2, bounds.y + bounds.h,
                                false, bounds, dark)) {
      // The extra pixel is the inset that InnerBounds leaves below the box: a text 13 high has a
      // 17-pixel box and needs a band of 18.
      placed.band = std::max(placed.band, label->box.h + 1);
      placed.labels.push_back(*label);
    }
  }
  return placed;
}

// The dB axis is laid out first because the width of its labels decides where the Hz labels may
// begin. For each axis the smallest step with enough room wins.
SpectrumAxes SpectrumAxisLabels(int bins, int rangeLow, int rangeHigh, int sampleRate, double levelLow,
                                double levelHigh, DrawArea a, const TextMeasure& measure) {
  SpectrumAxes axes;
  if (bins <= 0 || sampleRate <= 0 || rangeHigh <= rangeLow || a.w <= 0 || a.h <= 0 || !(levelHigh > levelLow))
    return axes;
  const Rect bounds = InnerBounds(a, 0);
  const double hzPerBin = sampleRate * 0.5 / bins;
  const double lowHz = rangeLow * hzPerBin, spanHz = (rangeHigh - rangeLow) * hzPerBin;
  auto hzText = [](double v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.0fHz", v);
    return std::string(t);
  };
  auto dbText = [](double v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.0fdB", v);
    return std::string(t);
  };
  const int textH = measure("0").second;
  // dB up the side: ticks far enough apart for one line of text each.
  for (double step : DecadeSteps(1, 1000)) {
    // The box around a line is textH + 4 high, which leaves 2 pixels between neighbours. With
    // 13-pixel text and 100 dB on 400 rows at least 19 rows are needed: 2 dB gives 8, 5 dB gives
    // 20 and is taken.
    if (step / (levelHigh - levelLow) * a.h < textH + 6) continue;
    for (AxisTick t : MultiplesOf(step, levelLow, levelHigh - levelLow, a.h, dbText)) {
      // The axis runs upwards: level low at the bottom.
      t.pos = a.h - t.pos;
      axes.dbTicks.push_back(t);
    }
    break;
  }
  int dbWidth = 0;
  for (AxisTick& t : axes.dbTicks) {
    // Centres the text on its tick; the 2 allows for the padding above it. The bounds below are
    // shortened by textH + 6 to keep a row free for the Hz labels.
    const int y = a.y0 + t.pos - textH / 2 - 2;
    auto label = StackLabel({{PenColour::White, t.label}}, measure, a.x0 + 8, y, false,
                            Rect{bounds.x, bounds.y, bounds.w, std::max(bounds.h - textH - 6, 0)});
    // A label pushed off its tick (at the ends of the axis) would crowd its neighbour.
    if (!label || label->box.y != y) continue;
    t.labelled = true;
    dbWidth = std::max(dbWidth, label->box.x + label->box.w - a.x0);
    axes.labels.push_back(*label);
  }
  // Hz along the bottom, right of the dB labels.
  for (double step : DecadeSteps(1, 100000)) {
    int widest = 0;
    std::vector<AxisTick> ticks = MultiplesOf(step, lowHz, spanHz, a.w, hzText);
    for (const AxisTick& t : ticks) widest = std::max(widest, measure(t.label).first);
    // A step larger than the range may have no multiple within it; without the empty test such a
    // step would pass, as its widest label is 0.
    if (ticks.empty() || step / spanHz * a.w < widest + 12) continue;
    axes.hzTicks = ticks;
    break;
  }
  for (AxisTick& t : axes.hzTicks) {
    const int w = measure(t.label).first;
    const int x = a.x0 + t.pos - w / 2 - 2;
    // Labels that would touch the dB column or the right edge are skipped beforehand, so
    // StackLabel never has to shift one sideways off its tick. The 4 is the padding on both sides.
    if (x < a.x0 + dbWidth + 2 || x + w + 4 > a.x0 + a.w - 1) continue;
    if (auto label = StackLabel({{PenColour::White, t.label}}, measure, x, bounds.y + bounds.h, false, bounds)) {
      t.labelled = true;
      axes.labels.push_back(*label);
    }
  }
  return axes;
}

// Works paragraph by paragraph. At 6 pixels per character and a width of 36, "hello world" breaks
// at the blank after five characters and gives "hello" and "world"; the blanks at a break are
// dropped.
std::vector<std::string> WrapText(const std::string& utf8, int maxWidth, const TextMeasure& measure) {
  std::vector<std::string> lines;
  size_t begin = 0;
  // The comparison includes the end of the text, so an empty text gives one empty line and a final
  // line break gives an empty last line.
  while (begin <= utf8.size()) {
    size_t end = utf8.find('\n', begin);
    if (end == std::string::npos) end = utf8.size();
    std::string paragraph = utf8.substr(begin, end - begin);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    // Break a paragraph that is too wide: at the last blank that fits, else
    // at the last character that fits (Japanese has no blanks).
    while (!paragraph.empty() && measure(paragraph).first > maxWidth) {
      size_t fit = 0, blank = std::string::npos;
      for (size_t i = 1; i <= paragraph.size(); ++i) {
        if (i < paragraph.size() && (paragraph[i] & 0xC0) == 0x80) continue;  // inside a character
        if (measure(paragraph.substr(0, i)).first > maxWidth) break;
        fit = i;
        // The blank comes after the prefix just measured, so it need not fit within the width
        // itself.
        if (i < paragraph.size() && paragraph[i] == ' ') blank = i;
      }
      if (fit == 0) {  // not even one character fits: take one anyway
        // Taking at least one whole character guarantees that the paragraph shrinks on each pass;
        // otherwise a width narrower than a character would loop forever.
        fit = 1;
        while (fit < paragraph.size() && (paragraph[fit] & 0xC0) == 0x80) ++fit;
      }
      const size_t cut = blank != std::string::npos && blank > 0 ? blank : fit;
      lines.push_back(paragraph.substr(0, cut));
      size_t next = cut;
      while (next < paragraph.size() && paragraph[next] == ' ') ++next;
      paragraph = paragraph.substr(next);
    }
    lines.push_back(paragraph);
    if (end == utf8.size()) break;
    begin = end + 1;
  }
  return lines;
}

std::vector<std::string> FitMemoText(const std::string& utf8, int maxWidth, int maxLines, const TextMeasure& measure) {
  std::vector<std::string> lines = WrapText(utf8, maxWidth, measure);
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();  // a trailing line break draws nothing
  // A limit below 1 means no shortening: all wrapped lines are returned.
  if (maxLines < 1 || int(lines.size()) <= maxLines) return lines;
  lines.resize(size_t(maxLines));
  static const std::string kEllipsis = "\u2026";
  std::string& last = lines.back();
  // Whole characters come off the end until the line and the ellipsis fit.
  while (!last.empty() && measure(last + kEllipsis).first > maxWidth) {
    // Steps back over UTF-8 continuation bytes so that a character is never cut in half. With a
    // width of 60 at 6 pixels per character, a last line of ten characters loses one to make room
    // for the ellipsis.
    size_t cut = last.size() - 1;
    while (cut > 0 && (last[cut] & 0xC0) == 0x80) --cut;
    last.erase(cut);
  }
  last += kEllipsis;
  return lines;
}

std::vector<TextItem> CentredLines(const std::vector<std::string>& lines, DrawArea a, const TextMeasure& measure) {
  std::vector<TextItem> out;
  int total = 0;
  std::vector<std::pair<int, int>> sizes;
  for (const std::string& line : lines) {
    // An empty line is measured as a blank, so that it keeps the height the font gives to a line
    // of text.
    sizes.push_back(measure(line.empty() ? std::string(" ") : line));
    total += sizes.back().second + 4;
  }
  int y = a.y0 + (a.h - total) / 2;
  for (size_t i = 0; i < lines.size(); ++i) {
    out.push_back({PenColour::White, lines[i], a.x0 + (a.w - sizes[i].first) / 2, y});
    y += sizes[i].second + 4;
  }
  return out;
}

}  // namespace kivrel
