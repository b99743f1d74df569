#include "analyze_png.h"

#include <cairo.h>
#include <unistd.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/pitch.h"
#include "cli_options.h"
#include "commands.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "canvas/canvas_geometry.h"

namespace kivrel {

namespace {

constexpr int kMinSide = 16;
constexpr int kMaxSide = 16384;  // coordinates are drawn as 16-bit values

// The canvas's picture font: the toolkit's default family at 8 points, which
// it hands to pango as this description.
constexpr const char* kPictureFont = "Sans 8";

struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct PangoDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

// A drawing target that draws as the window's canvas does: no smoothing of
// strokes or text, round caps and joins, one-pixel-wide strokes centred on the
// pixels (the half-pixel offset of odd pen widths), text laid out by pango in
// the picture font, a fresh layout for every text as the canvas makes them.
class Painter {
 public:
  Painter(int width, int height)
      : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
        m_cr(cairo_create(m_surface.get())),
        m_font(pango_font_description_from_string(kPictureFont)) {
    cairo_set_antialias(m_cr.get(), CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(m_cr.get(), CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(m_cr.get(), CAIRO_LINE_JOIN_ROUND);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(m_cr.get(), options);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(m_cr.get(), options);
    cairo_font_options_destroy(options);
  }
  bool Ok() const { return cairo_status(m_cr.get()) == CAIRO_STATUS_SUCCESS; }
  int Width() const { return cairo_image_surface_get_width(m_surface.get()); }
  int Height() const { return cairo_image_surface_get_height(m_surface.get()); }

  void Colour(Rgb c) { cairo_set_source_rgb(m_cr.get(), c.r / 255.0, c.g / 255.0, c.b / 255.0); }
  void Clear(Rgb c) {
    Colour(c);
    cairo_paint(m_cr.get());
  }
  void FillRect(int x, int y, int w, int h, Rgb c) {
    Colour(c);
    cairo_rectangle(m_cr.get(), x, y, w, h);
    cairo_fill(m_cr.get());
  }
  void Line(int x1, int y1, int x2, int y2, int width) {
    cairo_set_line_width(m_cr.get(), width);
    const double offset = width % 2 ? 0.5 : 0.0;
    cairo_move_to(m_cr.get(), x1 + offset, y1 + offset);
    cairo_line_to(m_cr.get(), x2 + offset, y2 + offset);
    cairo_stroke(m_cr.get());
  }
  void Segments(const std::vector<Segment>& segments) {
    for (const Segment& s : segments) {
      Colour(ColourRgb(s.colour));
      if (s.point)
        Line(s.x1, s.y1, s.x1, s.y1, s.width);  // a round dot of the pen's width
      else
        Line(s.x1, s.y1, s.x2, s.y2, s.width);
    }
  }

  // Width and height of a text's logical extent in whole pixels, as the
  // canvas measures it (nothing for no text).
  TextMeasure Measure() {
    return [this](const std::string& text) {
      if (text.empty()) return std::make_pair(0, 0);
      const auto layout = Layout(text);
      int w = 0, h = 0;
      pango_layout_get_pixel_size(layout.get(), &w, &h);
      return std::make_pair(w, h);
    };
  }
  void Texts(const std::vector<TextItem>& texts) {
    for (const TextItem& t : texts) {
      if (t.text.empty()) continue;
      Colour(ColourRgb(t.colour));
      const auto layout = Layout(t.text);
      cairo_move_to(m_cr.get(), t.x, t.y);
      pango_cairo_show_layout(m_cr.get(), layout.get());
    }
  }

  // Grey pixels of a raster, column i at x0 + left + i, row j at y0 + h - j.
  void Raster(const GreyRaster& raster, DrawArea a) {
    uint32_t* pixels = BeginPixels();
    for (int j = 0; j < raster.rows; ++j) {
      const int y = a.y0 + a.h - j;
      if (y < 0 || y >= Height()) continue;
      for (int i = 0; i < raster.columns; ++i) {
        const int x = a.x0 + raster.left + i;
        if (x < 0 || x >= Width()) continue;
        const uint32_t g = raster.at(i, j);
        Pixel(pixels, x, y) = (g << 16) | (g << 8) | g;
      }
    }
    EndPixels();
  }
  // `over` laid on every pixel of the box with the given opacity, by the same
  // rounding as the canvas's backdrops.
  void BlendBox(const Rect& box, Rgb over, double opacity) {
    uint32_t* pixels = BeginPixels();
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.h, Height()); ++y)
      for (int x = std::max(box.x, 0); x < std::min(box.x + box.w, Width()); ++x) {
        uint32_t& p = Pixel(pixels, x, y);
        const Rgb under{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
        const Rgb mixed = Blend(over, under, opacity);
        p = (uint32_t(mixed.r) << 16) | (uint32_t(mixed.g) << 8) | mixed.b;
      }
    EndPixels();
  }

  // The whole picture, to be put back later.
  std::vector<uint32_t> Snapshot() {
    std::vector<uint32_t> copy(size_t(Width()) * size_t(Height()));
    uint32_t* pixels = BeginPixels();
    for (int y = 0; y < Height(); ++y)
      std::copy_n(&Pixel(pixels, 0, y), Width(), copy.begin() + ptrdiff_t(y) * Width());
    return copy;
  }
  void Restore(const std::vector<uint32_t>& copy) {
    uint32_t* pixels = BeginPixels();
    for (int y = 0; y < Height(); ++y)
      std::copy_n(copy.begin() + ptrdiff_t(y) * Width(), Width(), &Pixel(pixels, 0, y));
    EndPixels();
  }

  cairo_status_t WritePng(std::FILE* out) {
    cairo_surface_flush(m_surface.get());
    return cairo_surface_write_to_png_stream(
        m_surface.get(),
        [](void* out, const unsigned char* data, unsigned int length) {
          return std::fwrite(data, 1, length, static_cast<std::FILE*>(out)) == length ? CAIRO_STATUS_SUCCESS
                                                                                      : CAIRO_STATUS_WRITE_ERROR;
        },
        out);
  }

 private:
  std::unique_ptr<PangoLayout, PangoDeleter> Layout(const std::string& text) {
    std::unique_ptr<PangoLayout, PangoDeleter> layout(pango_cairo_create_layout(m_cr.get()));
    pango_layout_set_font_description(layout.get(), m_font.get());
    pango_layout_set_text(layout.get(), text.c_str(), int(text.size()));
    return layout;
  }
  uint32_t* BeginPixels() {
    cairo_surface_flush(m_surface.get());
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(m_surface.get()));
  }
  void EndPixels() { cairo_surface_mark_dirty(m_surface.get()); }
  uint32_t& Pixel(uint32_t* pixels, int x, int y) {
    const int stride = cairo_image_surface_get_stride(m_surface.get());
    return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(pixels) + size_t(y) * size_t(stride))[x];
  }

  std::unique_ptr<cairo_surface_t, CairoDeleter> m_surface;
  std::unique_ptr<cairo_t, CairoDeleter> m_cr;
  std::unique_ptr<PangoFontDescription, PangoDeleter> m_font;
};

const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};

// What the picture shows, as the canvas is handed it.
struct Scene {
  const double* data = nullptr;
  int frames = 0, bins = 0, sampleRate = 0, hop = 0;
  int lowHz = 0, highHz = 0;
  double levelLow = 0, levelHigh = 0;
  double timeStart = 0, timeLength = 0;  // the time ruler (no ruler when the length is 0)
  bool hasCurves = false;
  PitchCurves curves;
};

// Labels on their backdrops first, then every text over them.
void DrawLabels(Painter& painter, const std::vector<Label>& labels) {
  for (const Label& label : labels)
    painter.BlendBox(label.box, label.dark ? kDarkBackdrop : kLightBackdrop, kBackdropOpacity);
  for (const Label& label : labels) painter.Texts(label.texts);
}

// The time ruler's ticks and the labels of the image, drawn last so that no
// curve crosses them. On a cramped picture the legend goes first, then the
// frequency labels, then the ruler's.
void DrawImageOverlay(Painter& painter, const Scene& s, DrawArea a, bool withPitch) {
  const TextMeasure measure = painter.Measure();
  PlacedRuler ruler;
  if (s.timeLength > 0)
    ruler = PlaceTimeRuler(SpectrogramTimeScale(s.timeStart, s.frames, s.hop, s.bins, s.sampleRate, a), a, measure,
                           true);
  painter.Colour(kWhite);
  for (int x : ruler.tickX) painter.Line(x, a.y0 + a.h, x, a.y0 + a.h - 6, 1);
  std::vector<Label> labels;
  if (withPitch) labels = PitchLegend(s.curves, a, measure, ruler.band);
  GreyRaster range;
  range.labels = s.data != nullptr;
  range.lowHz = std::max(s.lowHz, 0);
  range.highHz = std::min(s.highHz, s.sampleRate / 2);
  if (s.lowHz < s.highHz) {
    const std::vector<Label> frequencies = SpectrogramLabels(range, a, measure, ruler.band);
    labels.insert(labels.end(), frequencies.begin(), frequencies.end());
  }
  labels.insert(labels.end(), ruler.labels.begin(), ruler.labels.end());
  DrawLabels(painter, WithoutOverlaps(labels));
}

// The canvas's sequence for a time-frequency picture: the frequency frame, the
// grey image with its labels, then the curves drawn on the image without its
// labels and the labels laid again on top.
void DrawScene(Painter& painter, const Scene& s) {
  const int width = painter.Width(), height = painter.Height();
  const DrawArea a = DrawAreaOf(width, height);

  painter.Clear(kWhite);
  painter.FillRect(a.x0, a.y0, a.w, a.h, kBlack);
  const AxisTicks ticks = FrequencyTicks(s.lowHz, s.highHz, s.sampleRate, height);
  if (ticks.drawAxes) {
    painter.Colour(kWhite);
    painter.Line(2, height - 2, 2, 2, 1);
    painter.Line(width - 2, height - 2, 2, height - 2, 1);
    for (int y : ticks.shortTickY) painter.Line(2, y, 6, y, 1);
    for (int y : ticks.longTickY) painter.Line(2, y, 8, y, 1);
  }

  std::vector<uint32_t> plain;
  if (s.lowHz < s.highHz && s.data) {
    const GreyRaster raster = RenderSpectrogram(s.data, s.frames, s.bins, s.sampleRate, s.hop, s.lowHz, s.highHz,
                                                s.levelLow, s.levelHigh, a);
    painter.Raster(raster, a);
    plain = painter.Snapshot();
    DrawImageOverlay(painter, s, a, false);
  }

  if (s.hasCurves) {
    if (!plain.empty()) painter.Restore(plain);
    painter.Segments(PitchCurveSegments(s.curves, a));
    const AxisTicks pitchTicks = FrequencyTicks(int(std::floor(s.curves.axisBottom)),
                                                int(std::floor(s.curves.axisTop)), s.sampleRate, height);
    painter.Colour(ColourRgb(PenColour::Coral));
    for (int y : pitchTicks.shortTickY) painter.Line(width - 2, y, width - 6, y, 1);
    for (int y : pitchTicks.longTickY) painter.Line(width - 2, y, width - 8, y, 1);
    DrawImageOverlay(painter, s, a, true);
  }
}

}  // namespace

int RenderAnalysisPng(const CWorkMemory& work, const CWavPara& wave, bool restoredView, const std::string& path,
                      int width, int height, std::string* error) {
  if (width < kMinSide || height < kMinSide || width > kMaxSide || height > kMaxSide) {
    *error = "--width and --height must be between " + std::to_string(kMinSide) + " and " + std::to_string(kMaxSide);
    return 1;
  }
  if (!work.HasArrays() || work.m_standardDb.empty()) {
    *error = "no time-frequency result to draw";
    return 1;
  }
  Painter painter(width, height);
  if (!painter.Ok()) {
    *error = "cannot make a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return 1;
  }

  Scene scene;
  scene.data = restoredView ? work.m_restoredDb.data() : work.m_standardDb.data();
  scene.frames = work.m_frameCount;
  scene.bins = work.BinCount();
  scene.sampleRate = wave.m_sampleRate;
  scene.hop = work.m_interval;
  scene.lowHz = wave.m_freqLow;
  scene.highHz = wave.m_freqHigh;
  scene.levelLow = wave.m_dbLow;
  scene.levelHigh = wave.m_dbHigh;
  // The ruler spans the analysed frames from the first sample of the span.
  if (wave.m_sampleRate > 0) {
    const double start = double(wave.SpanStartSample()) / wave.m_sampleRate;
    const double length = double(work.m_frameCount) * work.m_interval / wave.m_sampleRate;
    if (std::isfinite(start) && std::isfinite(length) && length > 0) {
      scene.timeStart = start;
      scene.timeLength = length;
    }
  }
  if (work.m_pitchHz.size() == size_t(work.m_frameCount)) {
    scene.hasCurves = true;
    PitchCurves& curves = scene.curves;
    curves.pitchHz = work.m_pitchHz.data();
    curves.pitchLevel = work.m_pitchLevel.data();
    curves.frameLevel = work.m_frameLevel.data();
    curves.harmonicLevel = work.m_pitchHarmonicLevel.data();
    curves.count = work.m_frameCount;
    curves.axisTop = kPitchScaleTopHz;
    curves.axisBottom = kPitchScaleBottomHz;
    curves.tfFrames = work.m_frameCount;
    curves.tfHop = work.m_interval;
    curves.tfBins = work.BinCount();
  }
  DrawScene(painter, scene);

  // Through a temporary file beside the picture: a failed write leaves
  // nothing half-written under its name.
  kivrel_cli::OutputFile out;
  errno = 0;
  if (!out.Open(path)) {
    *error = std::string("cannot write the picture: ") + std::strerror(errno);
    return 1;
  }
  const cairo_status_t written = painter.WritePng(out.Stream());
  if (written != CAIRO_STATUS_SUCCESS) {
    *error = std::string("cannot write the picture: ") + (errno ? std::strerror(errno) : cairo_status_to_string(written));
    return 1;
  }
  if (!out.Close()) {
    *error = std::string("cannot write the picture: ") + std::strerror(errno);
    return 1;
  }
  return 0;
}

}  // namespace kivrel

// analyze in the program that links the drawing libraries: with pictures.
int RunAnalyzeCommand(int argc, char** argv) { return RunAnalyze(argc, argv, kivrel::RenderAnalysisPng); }
