#include "analyze_png.h"

#include <cairo.h>
#include <unistd.h>
#include <pango/pangocairo.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/pitch.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "canvas/canvas_geometry.h"

namespace kivrel {

namespace {

constexpr int kMinSide = 16;
constexpr int kMaxSide = 16384;  // coordinates are drawn as 16-bit values

// The toolkit's picture font: the default sans face at 8 points.
constexpr const char* kPictureFont = "Sans 8";

struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

// A drawing target that strokes as the window's canvas does: no smoothing,
// round caps and joins, one-pixel-wide strokes centred on the pixels (the
// half-pixel offset of odd pen widths).
class Painter {
 public:
  Painter(int width, int height)
      : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
        m_cr(cairo_create(m_surface.get())) {
    cairo_set_antialias(m_cr.get(), CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(m_cr.get(), CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(m_cr.get(), CAIRO_LINE_JOIN_ROUND);
    // Text without smoothing too, as the canvas draws its labels.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(m_cr.get(), options);
    cairo_font_options_destroy(options);
  }
  bool Ok() const { return cairo_status(m_cr.get()) == CAIRO_STATUS_SUCCESS; }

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
  void Texts(const std::vector<TextItem>& texts) {
    PangoLayout* layout = pango_cairo_create_layout(m_cr.get());
    PangoFontDescription* font = pango_font_description_from_string(kPictureFont);
    pango_layout_set_font_description(layout, font);
    for (const TextItem& t : texts) {
      Colour(ColourRgb(t.colour));
      pango_layout_set_text(layout, t.text.c_str(), int(t.text.size()));
      cairo_move_to(m_cr.get(), t.x, t.y);
      pango_cairo_show_layout(m_cr.get(), layout);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
  }
  // Grey pixels of a raster, column i at x0 + left + i, row j at y0 + h - j.
  void Raster(const GreyRaster& raster, DrawArea a) {
    cairo_surface_flush(m_surface.get());
    unsigned char* data = cairo_image_surface_get_data(m_surface.get());
    const int stride = cairo_image_surface_get_stride(m_surface.get());
    const int iw = cairo_image_surface_get_width(m_surface.get());
    const int ih = cairo_image_surface_get_height(m_surface.get());
    for (int j = 0; j < raster.rows; ++j) {
      const int y = a.y0 + a.h - j;
      if (y < 0 || y >= ih) continue;
      uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
      for (int i = 0; i < raster.columns; ++i) {
        const int x = a.x0 + raster.left + i;
        if (x < 0 || x >= iw) continue;
        const uint32_t g = raster.at(i, j);
        row[x] = (g << 16) | (g << 8) | g;
      }
    }
    cairo_surface_mark_dirty(m_surface.get());
  }

  cairo_status_t WritePng(const std::string& path) {
    cairo_surface_flush(m_surface.get());
    if (path != "-") return cairo_surface_write_to_png(m_surface.get(), path.c_str());
    return cairo_surface_write_to_png_stream(
        m_surface.get(),
        [](void*, const unsigned char* data, unsigned int length) {
          return std::fwrite(data, 1, length, stdout) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
        },
        nullptr);
  }

 private:
  std::unique_ptr<cairo_surface_t, CairoDeleter> m_surface;
  std::unique_ptr<cairo_t, CairoDeleter> m_cr;
};

const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};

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
  const DrawArea a = DrawAreaOf(width, height);

  // The frequency frame: black inside the margin, white axes and ticks.
  painter.Clear(kWhite);
  painter.FillRect(a.x0, a.y0, a.w, a.h, kBlack);
  const AxisTicks ticks = FrequencyTicks(wave.m_freqLow, wave.m_freqHigh, wave.m_sampleRate, height);
  if (ticks.drawAxes) {
    painter.Colour(kWhite);
    painter.Line(2, height - 2, 2, 2, 1);
    painter.Line(width - 2, height - 2, 2, height - 2, 1);
    for (int y : ticks.shortTickY) painter.Line(2, y, 6, y, 1);
    for (int y : ticks.longTickY) painter.Line(2, y, 8, y, 1);
  }

  // The grey image and its frequency labels.
  const double* data = restoredView ? work.m_restoredDb.data() : work.m_standardDb.data();
  if (wave.m_freqLow < wave.m_freqHigh) {
    const GreyRaster raster = RenderSpectrogram(data, work.m_frameCount, work.BinCount(), wave.m_sampleRate,
                                                work.m_interval, wave.m_freqLow, wave.m_freqHigh, wave.m_dbLow,
                                                wave.m_dbHigh, a);
    if (raster.columns > 0) painter.Raster(raster, a);
    painter.Texts(SpectrogramLabels(raster, a));
  }

  // The pitch track, the level curves, their legend and the pitch axis ticks.
  if (work.m_pitchHz.size() == size_t(work.m_frameCount)) {
    PitchCurves curves;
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
    painter.Segments(PitchCurveSegments(curves, a));
    painter.Texts(PitchLegend(curves, a));
    const AxisTicks pitchTicks = FrequencyTicks(int(std::floor(curves.axisBottom)), int(std::floor(curves.axisTop)),
                                                wave.m_sampleRate, height);
    painter.Colour(ColourRgb(PenColour::Coral));
    for (int y : pitchTicks.shortTickY) painter.Line(width - 2, y, width - 6, y, 1);
    for (int y : pitchTicks.longTickY) painter.Line(width - 2, y, width - 8, y, 1);
  }

  // Through a temporary file beside the picture: a failed write leaves
  // nothing half-written under its name.
  const std::string temporary = path == "-" ? path : path + ".part-" + std::to_string(::getpid());
  errno = 0;
  const cairo_status_t written = painter.WritePng(temporary);
  if (written != CAIRO_STATUS_SUCCESS) {
    *error = std::string("cannot write the picture: ") + (errno ? std::strerror(errno) : cairo_status_to_string(written));
    if (temporary != path) std::remove(temporary.c_str());
    return 1;
  }
  if (temporary != path && std::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = std::string("cannot write the picture: ") + std::strerror(errno);
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kivrel
