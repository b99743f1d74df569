// Pixel arithmetic of the canvas pictures, kept free of the toolkit so that it
// can be checked without a display: where ticks, curve segments, waveform
// strokes, labels, highlights and the position line go, and the grey level of
// every pixel of the time-frequency image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivrel {

// Every picture is drawn inside a 2-pixel margin of a W x H picture.
struct DrawArea {
  int x0 = 2, y0 = 2, w = 0, h = 0;
};
inline DrawArea DrawAreaOf(int width, int height) { return {2, 2, width - 4, height - 4}; }

// A coordinate as the toolkit gets it: truncated toward zero, then narrowed to
// 16 bits (values beyond the int range saturate first).
int16_t ToCoord(double v);

// The named colours of the pictures; their values are fixed.
enum class PenColour { Black, White, Coral, MidnightBlue, DarkGreen, SpringGreen };
struct Rgb {
  uint8_t r, g, b;
};
Rgb ColourRgb(PenColour colour);

// One straight stroke; `point` marks a stroke that collapsed to one pixel.
struct Segment {
  PenColour colour = PenColour::Black;
  int width = 1;
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool point = false;
};

struct TextItem {
  PenColour colour = PenColour::Black;
  std::string text;
  int x = 0, y = 0;
};

// Ticks of a vertical frequency axis over the whole picture height.
struct AxisTicks {
  bool drawAxes = false;  // the requested range has its low end below its high end
  int low = 0, high = 0;  // the range clamped to 0 .. fs / 2
  std::vector<int> shortTickY;  // every 1000 Hz (100 Hz for ranges under 1000 Hz)
  std::vector<int> longTickY;   // every 5000 Hz
};
AxisTicks FrequencyTicks(int lowHz, int highHz, int sampleRate, int pictureHeight);

// Columns of the time-frequency image: the width w stands for F x hop + 2B
// samples from the span start, and each frame lands at the column of its centre.
int SpectrogramColumns(int frames, int hop, int bins, int w);

// Grey of a level: the level range's low end and below black, its high end and
// above white.
uint8_t LevelToGrey(double db, double levelLow, double levelHigh);

// The grey image of a time-frequency result: `columns` x `rows` values, row 0
// the lowest frequency. Column i goes to x = x0 + left + i, row j to y = y0 + h - j.
struct GreyRaster {
  int columns = 0, rows = 0, left = 0;
  int lowHz = 0, highHz = 0;  // the clamped range the labels print
  bool labels = false;        // there was data to draw
  std::vector<uint8_t> grey;  // row-major, rows x columns
  uint8_t at(int column, int row) const { return grey[size_t(row) * size_t(columns) + size_t(column)]; }
};
GreyRaster RenderSpectrogram(const double* data, int frames, int bins, int sampleRate, int hop, int lowHz,
                             int highHz, double levelLow, double levelHigh, DrawArea area);
// The two frequency labels of the image ("8000Hz" at the top, the low end below).
std::vector<TextItem> SpectrogramLabels(const GreyRaster& raster, DrawArea area);

// The pitch track and the level curves drawn over the time-frequency image.
struct PitchCurves {
  const double* pitchHz = nullptr;
  const double* pitchLevel = nullptr;
  const double* frameLevel = nullptr;
  const double* harmonicLevel = nullptr;
  int count = 0;
  double axisTop = 800, axisBottom = 0;
  int tfFrames = 0, tfHop = 0, tfBins = 0;  // the image the curves share columns with
};
// A voiced step of the pitch track: both ends at least 5 Hz, no jump of 1.7 times or more.
bool IsVoicedStep(double a, double b);
std::vector<Segment> PitchCurveSegments(const PitchCurves& curves, DrawArea area);
std::vector<TextItem> PitchLegend(const PitchCurves& curves, DrawArea area);

// A single-frame spectrum over the bin range [rangeLow, rangeHigh).
std::vector<Segment> SpectrumSegments(const double* db, int bins, int rangeLow, int rangeHigh, double levelLow,
                                      double levelHigh, DrawArea area);

// A waveform between `bottom` and `top` sample values. With four or more
// samples per column each group of samples becomes one vertical stroke.
// pointWhenFlat: a group whose stroke has no height is drawn as one pixel.
std::vector<Segment> WaveSegments(const double* samples, int count, double top, double bottom, DrawArea area,
                                  bool pointWhenFlat);
std::vector<Segment> WaveSegments16(const int16_t* samples, int count, int16_t top, int16_t bottom, DrawArea area);

// Highlight of a sample range [first, end) of a wave of `count` samples on a
// picture of width W: columns x .. x + n - 1 (n is 0 when nothing can be shown).
struct ColumnRange {
  int x = 0, n = 0;
};
ColumnRange HighlightColumnsForSamples(double first, double end, int width, int count);
// A recorded highlight rescaled to a new client width.
ColumnRange RescaleHighlight(int x, int n, int oldWidth, int newWidth);
// The grey a highlighted pixel takes, from its green value.
inline uint8_t HighlightGrey(uint8_t green) { return green > 192 ? 192 : green; }
// The column of the position line for sample a of a wave of `count` samples.
int MarkColumnForSample(int sample, int width, int count);

}  // namespace kivrel
