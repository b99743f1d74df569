#include "canvas_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace kivrel {

int16_t ToCoord(double v) {
  if (!(v == v)) return 0;  // NaN
  if (v >= double(INT_MAX)) return int16_t(INT_MAX);
  if (v <= double(INT_MIN)) return int16_t(INT_MIN);
  return int16_t(int(v));
}

Rgb ColourRgb(PenColour colour) {
  switch (colour) {
    case PenColour::White: return {255, 255, 255};
    case PenColour::Coral: return {255, 127, 0};
    case PenColour::MidnightBlue: return {47, 47, 79};
    case PenColour::DarkGreen: return {47, 79, 47};
    case PenColour::SpringGreen: return {0, 255, 127};
    case PenColour::Black: break;
  }
  return {0, 0, 0};
}

AxisTicks FrequencyTicks(int lowHz, int highHz, int sampleRate, int pictureHeight) {
  AxisTicks ticks;
  if (lowHz >= highHz) return ticks;
  ticks.drawAxes = true;
  long long hi = std::min<long long>(highHz, sampleRate / 2);
  long long lo = std::max<long long>(lowHz, 0);
  ticks.low = int(lo);
  ticks.high = int(hi);
  if (sampleRate <= 0 || hi <= lo) return ticks;
  const long long step = hi - lo < 1000 ? 100 : 1000;
  auto yOf = [&](long long g) { return int(pictureHeight - (g - lo) * (pictureHeight - 4) / (hi - lo) - 2); };
  for (long long g = 0; g < hi; g += step)
    if (lo <= g && g <= hi) ticks.shortTickY.push_back(yOf(g));
  for (long long g = 0; g < hi; g += 5000)
    if (lo <= g && g <= hi) ticks.longTickY.push_back(yOf(g));
  return ticks;
}

int SpectrogramColumns(int frames, int hop, int bins, int w) {
  const long long samples = (long long)frames * hop;
  const long long whole = samples + 2LL * bins;
  if (frames <= 0 || hop <= 0 || bins <= 0 || w <= 0 || whole <= 0) return 0;
  return int(samples * w / whole);
}

uint8_t LevelToGrey(double db, double levelLow, double levelHigh) {
  double g = (db - levelLow) * 255.0 / (levelHigh - levelLow);
  if (!(g == g)) return 0;  // an empty level range or a missing value
  if (g > 255) g = 255;
  if (g < 0) g = 0;
  return uint8_t(int(g));
}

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

  const double framesPerColumn = double(frames) / columns;
  const double hzPerBin = sampleRate * 0.5 / bins;
  const double binsPerRow = (double(hi - lo) / area.h) / hzPerBin;
  const double firstBin = lo / hzPerBin;
  const size_t B = size_t(bins);
  for (int i = 0; i < columns; ++i) {
    const double t = i * framesPerColumn;
    const int a = std::min(int(t), frames - 1);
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
      const double v = (1 - ft) * va + ft * vd;
      raster.grey[size_t(j) * size_t(columns) + size_t(i)] = LevelToGrey(v, levelLow, levelHigh);
    }
  }
  return raster;
}

std::vector<TextItem> SpectrogramLabels(const GreyRaster& raster, DrawArea area) {
  std::vector<TextItem> labels;
  if (!raster.labels) return labels;
  char text[32];
  std::snprintf(text, sizeof text, "%ldHz", long(raster.highHz));
  labels.push_back({PenColour::White, text, area.x0 + 5, area.y0});
  std::snprintf(text, sizeof text, "%ldHz", long(raster.lowHz));
  labels.push_back({PenColour::White, text, area.x0 + 5, area.h - area.y0 - 10});
  return labels;
}

bool IsVoicedStep(double a, double b) {
  if (!(a >= 5 && b >= 5)) return false;
  return std::max(a, b) / std::min(a, b) < 1.7;
}

namespace {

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

std::vector<Segment> PitchCurveSegments(const PitchCurves& c, DrawArea a) {
  std::vector<Segment> out;
  if (!c.pitchHz || c.count <= 0 || a.w <= 0 || a.h <= 0) return out;
  const int columns = SpectrogramColumns(c.tfFrames, c.tfHop, c.tfBins, a.w);
  if (columns <= 0 || c.axisTop == c.axisBottom) return out;
  const int left = (a.w - columns) / 2;
  const double o = double(c.count) / columns;
  const int k = int16_t(c.count / columns);
  auto yPitch = [&](double p) { return a.y0 + a.h - (p - c.axisBottom) * a.h / (c.axisTop - c.axisBottom); };
  auto yLevel = [&](double v) { return a.y0 + a.h * (1 - v); };

  if (k < 4) {
    for (int i = 0; i + 1 < c.count; ++i) {
      const double x1 = a.x0 + left + i / o, x2 = a.x0 + left + (i + 1) / o;
      if (c.frameLevel)
        out.push_back(Stroke(PenColour::MidnightBlue, 1, x1, yLevel(c.frameLevel[i]), x2, yLevel(c.frameLevel[i + 1])));
      if (!IsVoicedStep(c.pitchHz[i], c.pitchHz[i + 1])) continue;
      if (c.harmonicLevel)
        out.push_back(
            Stroke(PenColour::DarkGreen, 3, x1, yLevel(c.harmonicLevel[i]), x2, yLevel(c.harmonicLevel[i + 1])));
      if (c.pitchLevel)
        out.push_back(Stroke(PenColour::SpringGreen, 3, x1, yLevel(c.pitchLevel[i]), x2, yLevel(c.pitchLevel[i + 1])));
      out.push_back(Stroke(PenColour::Coral, 3, x1, yPitch(c.pitchHz[i]), x2, yPitch(c.pitchHz[i + 1])));
    }
    return out;
  }

  // Four or more points per column: one vertical stroke per group of k points.
  Extent frame, harmonic, level, pitch;
  auto flush = [&](int index) {
    const double x = a.x0 + left + (index - k / 2) / o;
    if (frame.any) {
      Segment s = Stroke(PenColour::MidnightBlue, 1, x, yLevel(frame.hi), x, yLevel(frame.lo));
      s.point = s.y1 == s.y2;
      out.push_back(s);
    }
    if (pitch.any && IsVoicedStep(pitch.lo, pitch.hi)) {
      if (harmonic.any) out.push_back(Stroke(PenColour::DarkGreen, 3, x, yLevel(harmonic.hi), x, yLevel(harmonic.lo)));
      if (level.any) out.push_back(Stroke(PenColour::SpringGreen, 3, x, yLevel(level.hi), x, yLevel(level.lo)));
      out.push_back(Stroke(PenColour::Coral, 3, x, yPitch(pitch.hi), x, yPitch(pitch.lo)));
    }
    frame = harmonic = level = pitch = Extent();
  };
  for (int i = 0; i < c.count; ++i) {
    if (i % k == 0 && i > 0) flush(i);
    if (c.frameLevel) frame.Add(c.frameLevel[i]);
    if (c.harmonicLevel) harmonic.Add(c.harmonicLevel[i]);
    if (c.pitchLevel) level.Add(c.pitchLevel[i]);
    pitch.Add(c.pitchHz[i]);
  }
  return out;
}

std::vector<TextItem> PitchLegend(const PitchCurves& c, DrawArea a) {
  std::vector<TextItem> out;
  if (!c.pitchHz) return out;
  char text[64];
  const int right = a.w - a.x0;
  std::snprintf(text, sizeof text, "%3.0lfHz", c.axisTop);
  out.push_back({PenColour::Coral, text, right - 30, a.y0});
  out.push_back({PenColour::Coral, "- Pitch", right - 35, a.y0 + 15});
  std::snprintf(text, sizeof text, "%3.0lfHz", c.axisBottom);
  out.push_back({PenColour::Coral, text, right - 30, a.h - a.y0 - 10});
  if (c.pitchLevel) {
    out.push_back({PenColour::SpringGreen, "- Power", right - 35, a.y0 + 25});
    out.push_back({PenColour::SpringGreen, " on Pitch", right - 40, a.y0 + 35});
  }
  if (c.harmonicLevel) {
    out.push_back({PenColour::DarkGreen, "- Power", right - 35, a.y0 + 45});
    out.push_back({PenColour::DarkGreen, " on Harmonics", right - 65, a.y0 + 55});
  }
  if (c.frameLevel) out.push_back({PenColour::MidnightBlue, "- Power", right - 35, a.y0 + 65});
  return out;
}

std::vector<Segment> SpectrumSegments(const double* db, int bins, int rangeLow, int rangeHigh, double levelLow,
                                      double levelHigh, DrawArea a) {
  std::vector<Segment> out;
  if (!db || a.w <= 0 || a.h <= 0 || rangeHigh <= rangeLow || levelHigh == levelLow) return out;
  const double binsPerColumn = double(rangeHigh - rangeLow) / a.w;
  const double dbPerRow = (levelHigh - levelLow) / a.h;
  auto y = [&](double v) { return a.y0 + a.h + 2 - (v - levelLow) / dbPerRow; };
  // The bin range comes from the display range; never read past the spectrum.
  const int last = std::min(rangeHigh, bins);
  for (int i = std::max(rangeLow, 0); i < last - 1; ++i)
    out.push_back(Stroke(PenColour::MidnightBlue, 1, a.x0 + (i - rangeLow) / binsPerColumn, y(db[i]),
                         a.x0 + (i + 1 - rangeLow) / binsPerColumn, y(db[i + 1])));
  return out;
}

namespace {

template <typename T>
std::vector<Segment> Waveform(const T* s, int n, double top, double bottom, DrawArea a, bool pointWhenFlat) {
  std::vector<Segment> out;
  if (!s || n <= 0 || a.w <= 0 || a.h <= 0) return out;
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
    if (i % k == 0) {
      if (i > 0) {
        const double x = a.x0 + (i - k / 2) / g;
        Segment seg = Stroke(PenColour::Black, 1, x, y(lo), x, y(hi));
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

ColumnRange HighlightColumnsForSamples(double first, double end, int width, int count) {
  if (count <= 0 || width <= 4) return {};
  const int x = int(std::floor(first * (width - 4) / count));
  const int n = int(std::floor(end * (width - 4) / count)) - x;
  return {x + 2, std::max(n, 1)};
}

ColumnRange RescaleHighlight(int x, int n, int oldWidth, int newWidth) {
  if (oldWidth == 0 || oldWidth == newWidth) return {x, n};
  return {int((long long)x * newWidth / oldWidth), int((long long)n * newWidth / oldWidth)};
}

int MarkColumnForSample(int sample, int width, int count) {
  if (count <= 0) return 2;
  return int(std::floor(double(width - 4) * sample / count)) + 2;
}

}  // namespace kivrel
