/*
 * Renders a canvas into an off-screen bitmap: a spectrogram with optional pitch curves, a single
 * spectrum, a waveform or a hint text. The setters store the data pointers and ranges, bring the
 * bitmap to the panel's size and draw; the redraw methods repeat the drawing from that stored
 * state once the size has changed. Sample and level arrays are held by pointer, not copied, so
 * they must outlive their use here. Labels are drawn after the data, while the highlight and the
 * position line are painted over the finished picture and keep the pixels they cover, so that they
 * can be undone.
 */
#include "canvas/canvas_picture.h"

#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include <algorithm>
#include <cmath>

namespace kivrel {

namespace {

wxColour ToColour(PenColour colour) {
  const Rgb rgb = ColourRgb(colour);
  return wxColour(rgb.r, rgb.g, rgb.b);
}

// Pictures are drawn pixel-exact: the toolkit's cairo back end smooths lines
// unless told not to, which would turn one-pixel traces and ticks into grey smears.
void MakePixelExact(wxDC& dc) {
  // A drawing context without a graphics context behind it returns null here, and there is then no
  // smoothing to switch off.
  if (wxGraphicsContext* gc = dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
}

wxFont PictureFont() { return wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, ""); }

// Keeps the bitmap selected for as long as the object lives. A bitmap may be selected into only
// one drawing context at a time and should not be converted meanwhile, which is why the drawing
// methods close a block, or deselect the bitmap, before they go on to the labels.
class PictureDc : public wxMemoryDC {
 public:
  explicit PictureDc(wxBitmap& bitmap) : wxMemoryDC(bitmap) {
    MakePixelExact(*this);
    SetFont(PictureFont());
  }
};

// The returned function refers to the drawing context, so it must not be used after that context
// is gone. It measures with whatever font the context has at the time of the call.
TextMeasure MeasureWith(wxDC& dc) {
  return [&dc](const std::string& text) {
    const wxSize size = dc.GetTextExtent(wxString::FromUTF8(text.c_str()));
    return std::make_pair(size.x, size.y);
  };
}

const wxColour kHintBackground(40, 44, 52);
wxFont HintFont() { return wxFont(11, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, ""); }

}  // namespace

CanvasPicture::~CanvasPicture() = default;

// Replaces the bitmap with a white one, so everything drawn before is lost and the caller has to
// draw again.
void CanvasPicture::NewBlankPicture(int width, int height) {
  // A panel that is not laid out yet has no size; the picture still needs one pixel.
  m_bitmapWidth = std::max(width, 1);
  m_bitmapHeight = std::max(height, 1);
  m_camvasBitmap = std::make_unique<wxBitmap>(m_bitmapWidth, m_bitmapHeight, 24);
  wxASSERT_MSG(m_camvasBitmap->IsOk(), "m_camvasBitmap");
  PictureDc dc(*m_camvasBitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  // Keep the stored size the panel's, so that a zero-sized panel stays "changed".
  m_bitmapWidth = width;
  m_bitmapHeight = height;
}

// Swaps in a new bitmap made from the pixels. The old one is destroyed, so no drawing context may
// still have it selected, and the recorded panel size stays as it was.
void CanvasPicture::ReplacePicture(const wxImage& image) {
  m_camvasBitmap = std::make_unique<wxBitmap>(image, 24);
  wxASSERT_MSG(m_camvasBitmap->IsOk(), "m_camvasBitmap");
}

// Without a picture the result is an image whose IsOk() is false.
wxImage CanvasPicture::PictureImage() const {
  return m_camvasBitmap ? m_camvasBitmap->ConvertToImage() : wxImage();
}

// Starts from an empty picture at the panel's present size: the hint if there is one, otherwise a
// plain frame 2 pixels inside the edge.
void CanvasPicture::InitCanvas() {
  const wxSize size = TargetSize();
  NewBlankPicture(size.x, size.y);
  m_labels.clear();
  if (!m_hintText.empty()) {
    DrawHint();
    return;
  }
  PictureDc dc(*m_camvasBitmap);
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(2, 2, size.x - 4, size.y - 4);
}

bool CanvasPicture::IsCanvasSizeChanged() const {
  const wxSize size = TargetSize();
  return size.x != m_bitmapWidth || size.y != m_bitmapHeight;
}

// True means that the bitmap was just replaced by a blank one, so the content has to be drawn
// again. The redraw methods use the result to do nothing when the size still fits; the setters
// ignore it because they draw in either case.
bool CanvasPicture::EnsureCanvasSize() {
  const wxSize size = TargetSize();
  if (m_camvasBitmap && size.x == m_bitmapWidth && size.y == m_bitmapHeight) return false;
  NewBlankPicture(size.x, size.y);
  return true;
}

// Changing the pen is skipped while colour and width stay the same, since neighbouring segments
// often share them. The starting width of -1 makes the first ordinary segment set its pen.
void CanvasPicture::DrawSegments(wxDC& dc, const std::vector<Segment>& segments) {
  PenColour colour = PenColour::Black;
  int width = -1;
  for (const Segment& s : segments) {
    if (s.colour != colour || s.width != width) {
      colour = s.colour;
      width = s.width;
      dc.SetPen(wxPen(ToColour(colour), width, wxPENSTYLE_SOLID));
    }
    if (s.point)
      dc.DrawPoint(s.x1, s.y1);
    else
      dc.DrawLine(s.x1, s.y1, s.x2, s.y2);
  }
}

void CanvasPicture::DrawTexts(wxDC& dc, const std::vector<TextItem>& texts) {
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  for (const TextItem& t : texts) {
    dc.SetTextForeground(ToColour(t.colour));
    dc.DrawText(wxString::FromUTF8(t.text.c_str()), t.x, t.y);
  }
}

// Uses a scratch bitmap, so text can be measured before a picture exists, in the same font as the
// picture's labels.
std::pair<int, int> CanvasPicture::MeasureText(const std::string& utf8) {
  wxBitmap scratch(8, 8, 24);
  PictureDc dc(scratch);
  return MeasureWith(dc)(utf8);
}

void CanvasPicture::DrawLabels(const std::vector<Label>& labels) {
  if (!m_camvasBitmap || labels.empty()) return;
  wxImage image = m_camvasBitmap->ConvertToImage();
  DrawLabelsOnto(image, labels);
}

// Blends all backdrops into the pixels first and writes the texts afterwards, so no backdrop can
// cover the text of another label. The image's pixels are modified in place.
void CanvasPicture::DrawLabelsOnto(wxImage& image, const std::vector<Label>& labels) {
  const int iw = image.GetWidth(), ih = image.GetHeight();
  unsigned char* rgb = image.GetData();
  for (const Label& label : labels) {
    const Rgb backdrop = label.dark ? kDarkBackdrop : kLightBackdrop;
    // The box is clipped to the image because a label may reach over its edge, and the pixel
    // address below is not checked again. A box at x = -3 with a width of 10 covers columns 0 to
    // 6.
    for (int y = std::max(label.box.y, 0); y < std::min(label.box.y + label.box.h, ih); ++y)
      for (int x = std::max(label.box.x, 0); x < std::min(label.box.x + label.box.w, iw); ++x) {
        // Three bytes per pixel, row by row: in an image 100 pixels wide, x = 5 and y = 2 start at
        // byte (200 + 5) * 3 = 615.
        unsigned char* p = rgb + (size_t(y) * size_t(iw) + size_t(x)) * 3;
        const Rgb mixed = Blend(backdrop, Rgb{p[0], p[1], p[2]}, kBackdropOpacity);
        p[0] = mixed.r;
        p[1] = mixed.g;
        p[2] = mixed.b;
      }
  }
  // Done even when there are no labels, because the caller may have changed the pixels, as
  // DrawSpectrogram does, and they reach the picture only here.
  ReplacePicture(image);
  if (labels.empty()) return;
  PictureDc dc(*m_camvasBitmap);
  for (const Label& label : labels) DrawTexts(dc, label.texts);
  // Labels are added to those already recorded, so a method that draws a picture anew has to clear
  // m_labels beforehand.
  m_labels.insert(m_labels.end(), labels.begin(), labels.end());
}

// Bundles the stored pointers and axis values without copying the curves; the result is valid only
// as long as the arrays are.
PitchCurves CanvasPicture::CurrentCurves() const {
  PitchCurves curves;
  curves.pitchHz = m_pitchHz;
  curves.pitchLevel = m_pitchLevel;
  curves.frameLevel = m_frameLevel;
  curves.harmonicLevel = m_pitchHarmonicLevel;
  curves.count = m_pitchCount;
  curves.axisTop = m_pitchAxisTop;
  curves.axisBottom = m_pitchAxisBottom;
  curves.tfFrames = m_tfFrames;
  curves.tfHop = m_tfInterval;
  curves.tfBins = m_tfBins;
  return curves;
}

// Labels of the time-frequency image, drawn last so that no curve crosses
// them: the time ruler along the bottom, the frequency labels and, with the
// curves, the pitch scale and legend.
void CanvasPicture::DrawImageOverlay(bool withPitch) {
  if (!m_camvasBitmap) return;
  wxImage image = m_camvasBitmap->ConvertToImage();
  DrawImageOverlayOnto(image, withPitch);
}

// Works on the picture's pixels and turns them into the picture once, with
// one drawing context for the texts: every change between a bitmap and its
// pixels costs milliseconds on GTK, more than the drawing itself.
void CanvasPicture::DrawImageOverlayOnto(wxImage& image, bool withPitch) {
  const DrawArea a = Area();
  std::vector<Label> labels;
  {
    // Texts are measured on a scratch picture with the picture's font.
    wxBitmap scratch(8, 8, 24);
    PictureDc dc(scratch);
    const TextMeasure measure = MeasureWith(dc);
    PlacedRuler ruler;
    // Without a time axis the ruler stays empty, so the picture gets neither ticks nor time
    // labels.
    if (m_timeLength > 0)
      ruler = PlaceTimeRuler(SpectrogramTimeScale(m_timeStart, m_tfFrames, m_tfInterval, m_tfBins, m_tfSampleRate, a),
                             a, measure, true);
    // White ticks up from the bottom edge, both ends included, as the
    // drawing context draws a one-pixel line.
    const int iw = image.GetWidth(), ih = image.GetHeight();
    unsigned char* rgb = image.GetData();
    for (int x : ruler.tickX) {
      if (x < 0 || x >= iw) continue;
      // Seven rows at most: with y0 = 0 and h = 100 they run from 94 to 100, and the limits cut
      // off what lies outside the image.
      for (int y = std::max(a.y0 + a.h - 6, 0); y <= std::min(a.y0 + a.h, ih - 1); ++y) {
        unsigned char* p = rgb + (size_t(y) * size_t(iw) + size_t(x)) * 3;
        p[0] = p[1] = p[2] = 255;
      }
    }
    // On a cramped picture the legend goes first, then the frequency labels, then the ruler's.
    if (withPitch) labels = PitchLegend(CurrentCurves(), a, measure, ruler.band);
    GreyRaster range;
    range.labels = m_tfData != nullptr;
    range.lowHz = std::max(m_rangeLow, 0);
    // Nothing exists above half the sample rate, so the labels stop there: a range up to 8000 Hz
    // at a rate of 8000 is labelled up to 4000 Hz.
    range.highHz = std::min(m_rangeHigh, m_tfSampleRate / 2);
    if (m_rangeLow < m_rangeHigh) {
      const std::vector<Label> frequencies = SpectrogramLabels(range, a, measure, ruler.band);
      labels.insert(labels.end(), frequencies.begin(), frequencies.end());
    }
    labels.insert(labels.end(), ruler.labels.begin(), ruler.labels.end());
  }
  DrawLabelsOnto(image, WithoutOverlaps(labels));
}

// Measures and draws the ticks with one context, then closes it before DrawLabels, which converts
// the bitmap to pixels and replaces it.
void CanvasPicture::DrawWaveRuler() {
  if (m_timeLength <= 0 || !m_camvasBitmap) return;
  const DrawArea a = Area();
  PlacedRuler ruler;
  {
    PictureDc dc(*m_camvasBitmap);
    ruler = PlaceTimeRuler(WaveTimeScale(m_timeStart, m_timeLength, a), a, MeasureWith(dc), false);
    dc.SetPen(*wxBLACK_PEN);
    for (int x : ruler.tickX) dc.DrawLine(x, a.y0 + a.h, x, a.y0 + a.h - 5);
  }
  DrawLabels(ruler.labels);
}

// Fills the whole picture and centres the wrapped text in it. The wrap width leaves 20 pixels
// free, so an area of 300 wraps at 280, and never falls below 1 on a tiny panel.
void CanvasPicture::DrawHint() {
  if (!m_camvasBitmap) return;
  m_labels.clear();
  const DrawArea a = Area();
  PictureDc dc(*m_camvasBitmap);
  dc.SetBackground(wxBrush(kHintBackground));
  dc.Clear();
  dc.SetFont(HintFont());
  const TextMeasure measure = MeasureWith(dc);
  DrawTexts(dc, CentredLines(WrapText(m_hintText, std::max(a.w - 20, 1), measure), a, measure));
}

// The stored text acts as a mode: while it is not empty, resizing repaints the hint, the readout
// is empty and a new time axis is only remembered. Setting a frequency axis, spectrogram, wave or
// spectrum clears it.
void CanvasPicture::ShowHint(const std::string& utf8Text) {
  m_hintText = utf8Text;
  EnsureCanvasSize();
  DrawHint();
  PictureChanged(true);
}

// A length that is zero, negative or not finite turns the axis off by storing 0 for both values.
// The picture is drawn again only if it shows a spectrogram or a wave; a spectrum has no time
// axis.
void CanvasPicture::SetTimeAxis(double startSeconds, double lengthSeconds) {
  const bool usable = std::isfinite(startSeconds) && std::isfinite(lengthSeconds) && lengthSeconds > 0;
  m_timeStart = usable ? startSeconds : 0;
  m_timeLength = usable ? lengthSeconds : 0;
  if (!m_camvasBitmap || !m_hintText.empty()) return;
  if (m_displayMode == kDisplayTimeFrequency && m_tfData) {
    const bool curves = m_pitchHz != nullptr;
    // The order matters: the frame blanks the picture and drops the label-free copy, the
    // spectrogram makes a new copy, and the curves start from that copy.
    DrawFreqFrame();
    DrawSpectrogram();
    if (curves) DrawPitchCurves();
  } else if (m_displayMode == kDisplayWave && (m_isWave16 ? m_wave16 != nullptr : m_wave != nullptr)) {
    // The position line's saved column is stale now; the play timer draws it again.
    m_lineArchImage.reset();
    m_lineCanvasWidth = m_lineX = m_lineWidth = 0;
    if (m_isWave16)
      DrawWave16();
    else
      DrawWave();
    // Drawing the wave has painted over the highlight, so it is put back from its stored columns.
    ReapplyHighlight();
  } else {
    return;
  }
  PictureChanged(true);
}

// Fills in just the values that make sense for what is shown at the point; the others stay at
// their defaults, as all of them do while a hint is up.
PictureReadout CanvasPicture::ReadoutAt(int x, int y) const {
  PictureReadout out;
  const DrawArea a = Area();
  if (!m_hintText.empty()) return out;
  if (m_displayMode == kDisplayTimeFrequency && m_tfData) {
    out.levelDb = SpectrogramLevelAt(m_tfData, m_tfFrames, m_tfBins, m_tfSampleRate, m_tfInterval, m_rangeLow,
                                     m_rangeHigh, a, x, y);
    // No level means that the point is off the image, so frequency, time and pitch are left out
    // too.
    if (!out.levelDb) return out;
    out.frequencyHz = SpectrogramFrequencyAt(m_rangeLow, m_rangeHigh, m_tfSampleRate, a, y);
    if (m_timeLength > 0)
      out.seconds =
          SpectrogramTimeScale(m_timeStart, m_tfFrames, m_tfInterval, m_tfBins, m_tfSampleRate, a).SecondsAt(a, x);
    if (m_pitchHz) out.pitchHz = PitchAt(CurrentCurves(), a, x);
  } else if (m_displayMode == kDisplaySpectrum && m_spectrum) {
    // The spectrum may have come without a sample rate of its own; the spectrogram's then serves,
    // as in DrawSpectrum.
    const int fs = m_spectrumSampleRate > 0 ? m_spectrumSampleRate : m_tfSampleRate;
    out.frequencyHz = SpectrumFrequencyAt(m_spectrumBins, m_rangeLow, m_rangeHigh, fs, a, x);
    if (x >= a.x0 && x < a.x0 + a.w) out.levelDb = SpectrumLevelAt(m_levelLow, m_levelHigh, a, y);
  } else if (m_timeLength > 0 && (m_wave || m_wave16)) {
    if (y >= 0 && y < m_bitmapHeight) out.seconds = WaveTimeScale(m_timeStart, m_timeLength, a).SecondsAt(a, x);
  }
  return out;
}

// Blanks the picture and draws the black area with the frequency scale at its left edge. The
// label-free copy is dropped because it shows the old picture, and DrawSpectrogram has to follow
// to fill the area.
void CanvasPicture::DrawFreqFrame() {
  if (!m_camvasBitmap) return;
  const DrawArea a = Area();
  const int W = m_bitmapWidth, H = m_bitmapHeight;
  m_labels.clear();
  m_plainImage.reset();
  PictureDc dc(*m_camvasBitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetBrush(*wxBLACK_BRUSH);
  dc.SetPen(*wxBLACK_PEN);
  dc.DrawRectangle(a.x0, a.y0, a.w, a.h);
  dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SOLID));
  const AxisTicks ticks = FrequencyTicks(m_rangeLow, m_rangeHigh, m_tfSampleRate, H);
  if (!ticks.drawAxes) return;
  dc.DrawLine(2, H - 2, 2, 2);
  dc.DrawLine(W - 2, H - 2, 2, H - 2);
  for (int y : ticks.shortTickY) dc.DrawLine(2, y, 6, y);
  for (int y : ticks.longTickY) dc.DrawLine(2, y, 8, y);
}

// Writes the grey levels straight into the pixels, keeps a copy without labels for DrawPitchCurves
// and then adds the overlay. An empty frequency range or missing data leaves the picture
// untouched.
void CanvasPicture::DrawSpectrogram() {
  if (!m_camvasBitmap || m_rangeLow >= m_rangeHigh) return;
  const DrawArea a = Area();
  const GreyRaster raster = RenderSpectrogram(m_tfData, m_tfFrames, m_tfBins, m_tfSampleRate, m_tfInterval,
                                              m_rangeLow, m_rangeHigh, m_levelLow, m_levelHigh, a);
  if (!m_tfData) return;
  m_labels.clear();
  {
    wxImage image = m_camvasBitmap->ConvertToImage();
    const int iw = image.GetWidth(), ih = image.GetHeight();
    unsigned char* rgb = image.GetData();
    for (int j = 0; j < raster.rows; ++j) {
      // Raster row 0 is the lowest frequency and goes to the bottom edge, so y falls as j grows:
      // with y0 = 0 and h = 100, row 0 lands on y = 100 and row 30 on y = 70.
      const int y = a.y0 + a.h - j;
      if (y < 0 || y >= ih) continue;
      for (int i = 0; i < raster.columns; ++i) {
        const int x = a.x0 + raster.left + i;
        if (x < 0 || x >= iw) continue;
        unsigned char* p = rgb + (size_t(y) * size_t(iw) + size_t(x)) * 3;
        p[0] = p[1] = p[2] = raster.at(i, j);
      }
    }
    // A copy of its own: images share their pixels, and the overlay writes
    // into `image`'s.
    m_plainImage = std::make_unique<wxImage>(image.Copy());
    DrawImageOverlayOnto(image, false);
  }
}

// The pitch scale runs down the right edge, opposite the frequency scale, with its own limits
// taken from the pitch axis.
void CanvasPicture::DrawPitchTicks(wxDC& dc) {
  const int W = m_bitmapWidth, H = m_bitmapHeight;
  const AxisTicks ticks = FrequencyTicks(int(std::floor(m_pitchAxisBottom)), int(std::floor(m_pitchAxisTop)),
                                         m_tfSampleRate, H);
  dc.SetPen(wxPen(ToColour(PenColour::Coral), 1, wxPENSTYLE_SOLID));
  for (int y : ticks.shortTickY) dc.DrawLine(W - 2, y, W - 6, y);
  for (int y : ticks.longTickY) dc.DrawLine(W - 2, y, W - 8, y);
}

// Can be called repeatedly: each time it goes back to the label-free copy, so old curves and
// labels do not pile up. A copy of another size is ignored, and the curves then go onto the
// present picture.
void CanvasPicture::DrawPitchCurves() {
  if (!m_camvasBitmap || !m_pitchHz) return;
  const DrawArea a = Area();
  // Start again from the image without its labels, so that the labels end up
  // on top of the curves.
  if (m_plainImage && m_plainImage->GetWidth() == m_bitmapWidth && m_plainImage->GetHeight() == m_bitmapHeight) {
    ReplacePicture(*m_plainImage);
    m_labels.clear();
  }
  {
    PictureDc dc(*m_camvasBitmap);
    DrawSegments(dc, PitchCurveSegments(CurrentCurves(), a));
    DrawPitchTicks(dc);
  }
  // The context above is closed by now, as the overlay converts the bitmap and replaces it.
  DrawImageOverlay(true);
}

// Draws the curve, its ticks and its labels. Without data only the empty frame appears. The axes
// are declared outside the block because the labels are drawn after the context has let go of the
// bitmap.
void CanvasPicture::DrawSpectrum() {
  if (!m_camvasBitmap) return;
  const DrawArea a = Area();
  SpectrumAxes axes;
  {
    m_labels.clear();
    m_plainImage.reset();
    PictureDc dc(*m_camvasBitmap);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(wxPen(ToColour(PenColour::SkyBlue), 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(a.x0, a.y0, a.w, a.h);
    if (!m_spectrum) return;
    // The curves belonged to the image that the spectrum replaces.
    m_pitchHz = nullptr;
    DrawSegments(dc, SpectrumSegments(m_spectrum, m_spectrumBins, m_rangeLow, m_rangeHigh, m_levelLow, m_levelHigh, a));
    const int fs = m_spectrumSampleRate > 0 ? m_spectrumSampleRate : m_tfSampleRate;
    axes = SpectrumAxisLabels(m_spectrumBins, m_rangeLow, m_rangeHigh, fs, m_levelLow, m_levelHigh, a,
                              MeasureWith(dc));
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SOLID));
    for (const AxisTick& t : axes.hzTicks) dc.DrawLine(a.x0 + t.pos, a.y0 + a.h, a.x0 + t.pos, a.y0 + a.h - 6);
    for (const AxisTick& t : axes.dbTicks) dc.DrawLine(a.x0, a.y0 + t.pos, a.x0 + 6, a.y0 + t.pos);
  }
  DrawLabels(axes.labels);
  PictureChanged(false);
}

// Draws the frame, the curve and the ruler in a freshly cleared picture; without samples it stops
// at the frame.
void CanvasPicture::DrawWave() {
  if (!m_camvasBitmap) return;
  const DrawArea a = Area();
  PictureDc dc(*m_camvasBitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(a.x0, a.y0, a.w, a.h);
  m_labels.clear();
  if (!m_wave) return;
  m_pitchHz = nullptr;
  DrawSegments(dc, WaveSegments(m_wave, m_waveCount, m_waveMax, m_waveMin, a, true));
  // Frees the bitmap first, since DrawWaveRuler selects it into a context of its own and then
  // replaces it.
  dc.SelectObject(wxNullBitmap);
  DrawWaveRuler();
}

void CanvasPicture::DrawWave16() {
  if (!m_camvasBitmap) return;
  const DrawArea a = Area();
  PictureDc dc(*m_camvasBitmap);
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(a.x0, a.y0, a.w, a.h);
  m_labels.clear();
  if (!m_wave16) return;
  DrawSegments(dc, WaveSegments16(m_wave16, m_wave16Count, m_wave16Max, m_wave16Min, a));
  dc.SelectObject(wxNullBitmap);
  DrawWaveRuler();
}

// Draws the empty frame with its scale. It comes before SetSpectrogram, which paints the image but
// no scale.
void CanvasPicture::SetFreqAxis(int sampleRate, int lowHz, int highHz) {
  m_hintText.clear();
  m_tfSampleRate = sampleRate;
  m_rangeLow = lowHz;
  m_rangeHigh = highHz;
  EnsureCanvasSize();
  DrawFreqFrame();
}

void CanvasPicture::SetSpectrogram(const double* data, int frames, int bins, int sampleRate, int hop, int lowHz,
                                   int highHz, double levelLow, double levelHigh) {
  m_hintText.clear();
  m_tfData = data;
  m_tfFrames = frames;
  m_tfBins = bins;
  m_tfSampleRate = sampleRate;
  m_tfInterval = hop;
  m_rangeLow = lowHz;
  m_rangeHigh = highHz;
  m_levelLow = levelLow;
  m_levelHigh = levelHigh;
  EnsureCanvasSize();
  DrawSpectrogram();
  m_displayMode = kDisplayTimeFrequency;
}

// Needs a spectrogram to lie on, so it does nothing until SetSpectrogram has supplied data.
void CanvasPicture::SetPitchCurves(const double* pitchHz, int count, double axisTop, double axisBottom,
                                   const double* pitchLevel, const double* frameLevel, const double* harmonicLevel) {
  if (!m_tfData) return;
  m_pitchHz = pitchHz;
  m_pitchCount = count;
  m_pitchAxisTop = axisTop;
  m_pitchAxisBottom = axisBottom;
  m_pitchLevel = pitchLevel;
  m_frameLevel = frameLevel;
  m_pitchHarmonicLevel = harmonicLevel;
  EnsureCanvasSize();
  DrawPitchCurves();
}

// A new wave also resets the play range to its full length.
void CanvasPicture::SetWave(const double* samples, int count, double top, double bottom) {
  m_hintText.clear();
  m_wave = samples;
  m_waveCount = count;
  m_waveMax = top;
  m_waveMin = bottom;
  m_playStart = 0;
  m_playLength = count;
  EnsureCanvasSize();
  DrawWave();
  m_isWave16 = false;
  m_displayMode = kDisplayWave;
}

void CanvasPicture::SetWave16(const int16_t* samples, int count, int16_t top, int16_t bottom) {
  m_hintText.clear();
  m_wave16 = samples;
  m_wave16Count = count;
  m_wave16Max = top;
  m_wave16Min = bottom;
  EnsureCanvasSize();
  DrawWave16();
  m_isWave16 = true;
}

// Here m_rangeLow and m_rangeHigh hold bin numbers, while for a spectrogram the same members hold
// Hz. A sample rate of 0 or less keeps the previous one.
void CanvasPicture::SetSpectrum(const double* db, int bins, int firstBin, int lastBin, double levelLow,
                                double levelHigh, int sampleRate) {
  m_hintText.clear();
  if (sampleRate > 0) m_spectrumSampleRate = sampleRate;
  m_spectrum = db;
  m_spectrumBins = bins;
  m_rangeLow = firstBin;
  m_rangeHigh = lastBin;
  m_levelLow = levelLow;
  m_levelHigh = levelHigh;
  EnsureCanvasSize();
  DrawSpectrum();
  m_displayMode = kDisplaySpectrum;
}

void CanvasPicture::ChangeDisplayRange(int lowHz, int highHz, double levelLow, double levelHigh, int sampleRate) {
  EnsureCanvasSize();
  m_levelLow = levelLow;
  m_levelHigh = levelHigh;
  m_tfSampleRate = sampleRate;
  if (m_displayMode == kDisplaySpectrum) {
    if (m_spectrumBins <= 0 || sampleRate <= 0) return;
    m_spectrumSampleRate = sampleRate;
    // The bins span 0 to half the sample rate. At 16000 Hz with 512 bins each is 15.625 Hz wide,
    // so a range of 1000 to 4000 Hz becomes bins 64 to 256. The check above keeps both divisions
    // away from zero.
    const double hzPerBin = sampleRate * 0.5 / m_spectrumBins;
    m_rangeHigh = int(std::floor(highHz / hzPerBin));
    m_rangeLow = int(std::floor(lowHz / hzPerBin));
    DrawSpectrum();
  } else {
    m_rangeLow = lowHz;
    m_rangeHigh = highHz;
    DrawFreqFrame();
    DrawSpectrogram();
  }
}

// Acts only after a size change. The curves come last because they build on the copy made by
// DrawSpectrogram; without pitch data that call does nothing.
void CanvasPicture::RedrawTimeFrequency() {
  if (!EnsureCanvasSize()) return;
  if (!m_hintText.empty()) {
    DrawHint();
  } else if (m_displayMode == kDisplaySpectrum) {
    DrawSpectrum();
  } else {
    DrawFreqFrame();
    DrawSpectrogram();
    DrawPitchCurves();
  }
  PictureChanged(true);
}

// Meant for a picture that has just been redrawn: the saved pixels belong to the old drawing, so
// they are dropped rather than restored. The position is read out first, because DropHighlight
// sets it to zero, and is then scaled from the old panel width to the new one.
void CanvasPicture::ReapplyHighlight() {
  if (!m_archImage && m_archX == 0 && m_archCanvasWidth == 0) return;
  const int oldWidth = m_archCanvasWidth;
  const int x = m_archX, n = m_archWidth;
  DropHighlight();
  const ColumnRange scaled = RescaleHighlight(x, n, oldWidth, TargetSize().x);
  HighlightColumns(scaled.x, scaled.n);
  PictureChanged(true);
}

void CanvasPicture::RedrawWave() {
  if (!EnsureCanvasSize()) return;
  if (!m_hintText.empty()) {
    DrawHint();
    PictureChanged(true);
    return;
  }
  DrawWave();
  ReapplyHighlight();
  PictureChanged(true);
}

void CanvasPicture::RedrawWave16() {
  if (!EnsureCanvasSize()) return;
  if (!m_hintText.empty()) {
    DrawHint();
    PictureChanged(true);
    return;
  }
  DrawWave16();
  ReapplyHighlight();
  PictureChanged(true);
}

// Puts a saved strip back at column x, clipped to the image: 30 saved columns at x = 80 in an
// image 100 wide restore just 20. Strips are stored as grey, so one channel holds the whole value.
void CanvasPicture::RestoreSavedColumns(wxImage& image, const wxImage& saved, int x) {
  const int width = std::min(saved.GetWidth(), image.GetWidth() - x);
  const int height = std::min(saved.GetHeight(), image.GetHeight());
  for (int y = 0; y < height; ++y)
    for (int i = std::max(0, -x); i < width; ++i) {
      const unsigned char e = saved.GetGreen(i, y);
      image.SetRGB(x + i, y, e, e, e);
    }
}

// Shades n columns and keeps their former greys for undoing. An empty range, a negative start or
// one that reaches beyond the panel is ignored, and an existing highlight then stays.
void CanvasPicture::HighlightColumns(int x, int n) {
  if (!m_camvasBitmap || TargetSize().x < x + n || n <= 0 || x < 0) return;
  wxImage image = m_camvasBitmap->ConvertToImage();
  if (m_archImage) {
    // The old highlight must go before the new strip is saved; where the two overlap, the strip
    // would otherwise keep shaded greys as if they were the picture.
    RestoreSavedColumns(image, *m_archImage, m_archX);
    m_archImage.reset();
  }
  const int H = image.GetHeight();
  m_archImage = std::make_unique<wxImage>(n, H);
  wxASSERT_MSG(m_archImage->IsOk(), "m_archImage");
  // The panel may be wider than a picture that was not redrawn after a resize.
  const int columns = std::min(n, image.GetWidth() - x);
  for (int y = 0; y < H; ++y)
    for (int i = 0; i < columns; ++i) {
      const unsigned char e = image.GetGreen(x + i, y);
      m_archImage->SetRGB(i, y, e, e, e);
      const unsigned char g = HighlightGrey(e);
      image.SetRGB(x + i, y, g, g, g);
    }
  // The panel width is kept with the position so that ReapplyHighlight can scale it after a
  // resize.
  m_archCanvasWidth = TargetSize().x;
  m_archX = x;
  m_archWidth = n;
  ReplacePicture(image);
}

void CanvasPicture::HighlightSamples(int first, int end) {
  const ColumnRange r = HighlightColumnsForSamples(first, end, m_bitmapWidth, m_waveCount);
  if (r.n > 0) HighlightColumns(r.x, r.n);
  PictureChanged(true);
}

void CanvasPicture::HighlightSamples16(int first, int end) {
  const ColumnRange r = HighlightColumnsForSamples(first, end, m_bitmapWidth, m_wave16Count);
  if (r.n > 0) HighlightColumns(r.x, r.n);
  PictureChanged(true);
}

// Puts the covered pixels back and forgets the highlight. It does not call PictureChanged, unlike
// HighlightSamples.
void CanvasPicture::ClearHighlight() {
  if (m_camvasBitmap && m_archImage) {
    wxImage image = m_camvasBitmap->ConvertToImage();
    RestoreSavedColumns(image, *m_archImage, m_archX);
    ReplacePicture(image);
  }
  DropHighlight();
}

// Forgets the highlight without touching the picture, for use when its pixels are already restored
// or drawn over.
void CanvasPicture::DropHighlight() {
  m_archImage.reset();
  m_archCanvasWidth = m_archX = m_archWidth = 0;
}

// Moves the black position line: the column under the old line is restored, the one at x is saved,
// then blackened. Saving before restoring would keep the old line's black if x had not changed.
void CanvasPicture::MarkColumn(int x) {
  if (!m_camvasBitmap || TargetSize().x < x + 1 || x < 0) return;
  wxImage image = m_camvasBitmap->ConvertToImage();
  if (m_lineArchImage) RestoreSavedColumns(image, *m_lineArchImage, m_lineX);
  const int H = image.GetHeight();
  // The one-column strip is reused while the height stays the same, so a moving line does not
  // allocate a new one at each step.
  if (!m_lineArchImage || m_lineArchImage->GetHeight() != H) {
    m_lineArchImage = std::make_unique<wxImage>(1, H);
    wxASSERT_MSG(m_lineArchImage->IsOk(), "m_lineArchImage");
  }
  // On a panel wider than the picture, x may lie outside the pixels; nothing is drawn then, and
  // restoring at that column later copies nothing.
  if (x < image.GetWidth()) {
    for (int y = 0; y < H; ++y) {
      const unsigned char e = image.GetGreen(x, y);
      m_lineArchImage->SetRGB(0, y, e, e, e);
      image.SetRGB(x, y, 0, 0, 0);
    }
  }
  m_lineX = x;
  m_lineWidth = 1;
  m_lineCanvasWidth = TargetSize().x;
  ReplacePicture(image);
}

// Without samples there is no scale from sample to column, so the call is ignored.
void CanvasPicture::MarkSample(int sample) {
  if (m_waveCount <= 0) return;
  MarkColumn(MarkColumnForSample(sample, m_bitmapWidth, m_waveCount));
  PictureChanged(false);
}

void CanvasPicture::ClearPositionMark() {
  if (m_camvasBitmap && m_lineArchImage) {
    wxImage image = m_camvasBitmap->ConvertToImage();
    RestoreSavedColumns(image, *m_lineArchImage, m_lineX);
    ReplacePicture(image);
  }
  m_lineArchImage.reset();
  m_lineCanvasWidth = m_lineX = m_lineWidth = 0;
}

// Lets go of the wave, spectrum and spectrogram arrays and of the pixels saved from the picture.
// The bitmap itself is not redrawn, so it keeps its last content until something draws again.
void CanvasPicture::ForgetData() {
  m_wave = nullptr;
  m_waveCount = 0;
  m_spectrum = nullptr;
  m_spectrumBins = 0;
  m_tfData = nullptr;
  m_wave16 = nullptr;
  m_wave16Count = 0;
  m_hasData = false;
  m_playStart = m_playLength = 0;
  m_archCanvasWidth = m_archX = m_archWidth = 0;
  m_lineCanvasWidth = m_lineX = m_lineWidth = 0;
  m_archImage.reset();
  m_lineArchImage.reset();
  m_archbitmap.reset();
  m_plainImage.reset();
  m_labels.clear();
}

}  // namespace kivrel
