// Pixel arithmetic of the canvas pictures, kept free of the toolkit so that it
// can be checked without a display: where ticks, curve segments, waveform
// strokes, labels, highlights and the position line go, and the grey level of
// every pixel of the time-frequency image.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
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

// The named colours of the pictures; their values are fixed. Every curve
// colour stands out from the black image background by at least 3:1, and so
// does every label colour from its backdrop.
enum class PenColour { Black, White, Coral, SkyBlue, Lavender, SpringGreen };
struct Rgb {
  uint8_t r, g, b;
};
Rgb ColourRgb(PenColour colour);

// Relative luminance (sRGB, 0 black .. 1 white) and the contrast ratio of two
// colours (1 .. 21), as used for readable text and lines.
double RelativeLuminance(Rgb c);
double ContrastRatio(Rgb a, Rgb b);
// `over` laid on `under` with the given opacity (0 .. 1).
Rgb Blend(Rgb over, Rgb under, double opacity);

// Backdrops behind labels: the image's labels sit on a dark translucent box,
// the labels of the white waveform strips on a light one.
inline constexpr Rgb kDarkBackdrop{0, 0, 0};
inline constexpr Rgb kLightBackdrop{255, 255, 255};
inline constexpr double kBackdropOpacity = 0.75;

// Memo texts in the colour of their priority (0 high, 1 middle, anything else
// low), on a dark box of this opacity so that they stay readable on a busy image.
Rgb MemoPriorityRgb(int priority);
inline constexpr uint8_t kMemoBackdropAlpha = 204;

// Width and height in pixels of a text as the picture's font draws it.
using TextMeasure = std::function<std::pair<int, int>(const std::string&)>;
// A rough stand-in for a font: 6 x 13 pixels per character.
std::pair<int, int> EstimatedTextSize(const std::string& utf8);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(const Rect& o) const { return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h; }
  bool Intersects(const Rect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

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

// Lines of text on a backdrop box. The box holds every line's measured extent
// with a 2-pixel padding; `dark` picks the backdrop colour.
struct Label {
  Rect box;
  bool dark = true;
  std::vector<TextItem> texts;
};
// The labels in order, less any that would overlap one kept before it.
std::vector<Label> WithoutOverlaps(const std::vector<Label>& labels);
// Stacks lines into a label whose box has its top-left corner at (x, y), or
// its top-right corner there when `alignRight` (lines then align right too).
// The box is moved inside `bounds`; a label larger than `bounds` is dropped.
std::optional<Label> StackLabel(const std::vector<std::pair<PenColour, std::string>>& lines, const TextMeasure& measure,
                                int x, int y, bool alignRight, Rect bounds, bool dark = true);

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
// The two frequency labels of the image ("8000Hz" at the top left, the low end
// at the bottom left, above a band of `bottomReserve` pixels kept for the time ruler).
std::vector<Label> SpectrogramLabels(const GreyRaster& raster, DrawArea area, const TextMeasure& measure,
                                     int bottomReserve = 0);
// The level (dB) the image shows at a picture pixel (the same interpolation as
// the grey), and the frequency of a row; nothing outside the image.
std::optional<double> SpectrogramLevelAt(const double* data, int frames, int bins, int sampleRate, int hop, int lowHz,
                                         int highHz, DrawArea area, int x, int y);
std::optional<double> SpectrogramFrequencyAt(int lowHz, int highHz, int sampleRate, DrawArea area, int y);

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
// The pitch scale ("800Hz" at the top right, the bottom value at the bottom
// right, above `bottomReserve` pixels) and the legend of the curves below the
// top value, each line in its curve's colour, on dark backdrops clear of the ticks.
std::vector<Label> PitchLegend(const PitchCurves& curves, DrawArea area, const TextMeasure& measure,
                               int bottomReserve = 0);
// The pitch (Hz) of the point drawn at column x: 0 when that frame is
// unvoiced, nothing outside the curves.
std::optional<double> PitchAt(const PitchCurves& curves, DrawArea area, int x);

// A single-frame spectrum over the bin range [rangeLow, rangeHigh).
std::vector<Segment> SpectrumSegments(const double* db, int bins, int rangeLow, int rangeHigh, double levelLow,
                                      double levelHigh, DrawArea area);
// Frequency (Hz) at column x and level (dB) at row y of the spectrum picture.
std::optional<double> SpectrumFrequencyAt(int bins, int rangeLow, int rangeHigh, int sampleRate, DrawArea area, int x);
std::optional<double> SpectrumLevelAt(double levelLow, double levelHigh, DrawArea area, int y);

// Ticks of a linear axis: positions in pixels from the axis start and their
// labels. Steps are 1, 2 or 5 times a power of ten, the smallest whose labels
// keep a gap between them; `labelled` is false where a label would not fit.
struct AxisTick {
  int pos = 0;
  std::string label;
  bool labelled = false;
};
// The single-frame spectrum's axes: Hz along the bottom, dB up the left side,
// ticks in `ticks` (x from the area's left, y from its top) and labels on backdrops.
struct SpectrumAxes {
  std::vector<AxisTick> hzTicks, dbTicks;
  std::vector<Label> labels;
};
SpectrumAxes SpectrumAxisLabels(int bins, int rangeLow, int rangeHigh, int sampleRate, double levelLow,
                                double levelHigh, DrawArea area, const TextMeasure& measure);

// Time ruler: ticks every 1, 2 or 5 times a power of ten seconds (and whole
// minutes and hours for long spans), the smallest step whose labels do not
// collide. Labels read "0.5s", "12s", or "1:30", "1:02:00" once the span reaches
// a minute. x runs from 0 (startSeconds) to widthPx (startSeconds + lengthSeconds);
// a label starts 3 pixels right of its tick.
struct TimeTick {
  int x = 0;
  std::string label;
  int labelX = 0;
  bool labelled = false;
};
struct TimeRuler {
  double step = 0;
  std::vector<TimeTick> ticks;
};
TimeRuler TimeTicks(double startSeconds, double lengthSeconds, int widthPx,
                    const TextMeasure& measure = EstimatedTextSize);
std::string TimeLabel(double seconds, double step, bool clock);

// Where the seconds lie on a picture: time(x) = atX0 + (x - x0) * perPixel,
// valid for x0 + first <= x < x0 + first + columns.
struct TimeScale {
  double atX0 = 0, perPixel = 0;
  int first = 0, columns = 0;
  bool valid() const { return columns > 0 && perPixel > 0; }
  std::optional<double> SecondsAt(const DrawArea& a, int x) const;
};
// A waveform: the area's width is the span [start, start + length).
TimeScale WaveTimeScale(double startSeconds, double lengthSeconds, DrawArea area);
// The time-frequency image: column i shows frame i x F / Wi, whose centre lies
// (frame x hop + bins) samples after the start of the analysed span.
TimeScale SpectrogramTimeScale(double startSeconds, int frames, int hop, int bins, int sampleRate, DrawArea area);
// The ruler of a scale, laid along the bottom of the area: tick x positions on
// the picture and the labels on backdrops, bottom-aligned.
struct PlacedRuler {
  std::vector<int> tickX;
  std::vector<Label> labels;
  int band = 0;  // height kept free at the bottom for the labels
};
PlacedRuler PlaceTimeRuler(const TimeScale& scale, DrawArea area, const TextMeasure& measure, bool dark);

// A message broken into lines that fit `maxWidth` (at its own line breaks,
// else between words, else between characters), centred in the area.
std::vector<std::string> WrapText(const std::string& utf8, int maxWidth, const TextMeasure& measure);
// A memo's text as it is drawn on the picture: wrapped to `maxWidth`, and when
// that takes more than `maxLines` lines, the last one kept ends in "…" so
// that the shape always fits (and so can always be clicked).
std::vector<std::string> FitMemoText(const std::string& utf8, int maxWidth, int maxLines, const TextMeasure& measure);
std::vector<TextItem> CentredLines(const std::vector<std::string>& lines, DrawArea area, const TextMeasure& measure);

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
