// The off-screen picture of a canvas and every procedure that draws data into
// it: frequency frame and ticks, the grey time-frequency image, pitch and
// level curves with their legend, the single-frame spectrum, both waveforms,
// and the overlays that mark a range or a position on a waveform.
//
// The picture is independent of any window: the canvas panel shows it, and
// kivrel-cli draws it straight into a PNG file. All data are borrowed; they
// belong to the analysis pair and stay valid until the next hand-over.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/canvas_geometry.h"

class wxDC;

namespace kivrel {

enum DisplayMode : int { kDisplayWave = 0, kDisplaySpectrum = 1, kDisplayTimeFrequency = 2 };
enum ResultView : int { kViewStandard = 1, kViewRestored = 2 };

// What the picture shows at a pixel, for the status bar. Each value is
// present only where the picture has that axis: the time on waveforms and on
// the time-frequency image once a time axis is set; frequency, level and pitch
// on the image (the pitch is 0 in an unvoiced frame); frequency and level on
// the single-frame spectrum.
struct PictureReadout {
  std::optional<double> seconds, frequencyHz, levelDb, pitchHz;
};

class CanvasPicture {
 public:
  virtual ~CanvasPicture();

  // Hand-over operations. None of them refreshes the screen unless stated;
  // callers refresh the panel afterwards.
  void InitCanvas();
  bool EnsureCanvasSize();
  bool IsCanvasSizeChanged() const;
  void SetFreqAxis(int sampleRate, int lowHz, int highHz);
  void SetSpectrogram(const double* data, int frames, int bins, int sampleRate, int hop, int lowHz, int highHz,
                      double levelLow, double levelHigh);
  void SetPitchCurves(const double* pitchHz, int count, double axisTop, double axisBottom, const double* pitchLevel,
                      const double* frameLevel, const double* harmonicLevel);
  void SetWave(const double* samples, int count, double top, double bottom);
  void SetWave16(const int16_t* samples, int count, int16_t top, int16_t bottom);
  // sampleRate gives the spectrum its Hz axis (0: the one last given to the canvas).
  void SetSpectrum(const double* db, int bins, int firstBin, int lastBin, double levelLow, double levelHigh,
                   int sampleRate = 0);
  void ChangeDisplayRange(int lowHz, int highHz, double levelLow, double levelHigh, int sampleRate);

  // The seconds that the picture spans, for its time ruler: a waveform spans
  // [start, start + length) across its width; the time-frequency image places
  // the ruler by its own columns, with start the first sample of the analysed
  // span. A length of 0 takes the ruler away. The current picture is drawn
  // again, and every later drawing keeps the ruler.
  void SetTimeAxis(double startSeconds, double lengthSeconds);
  // A centred message on the blank canvas (lines break at "\n" and where they
  // do not fit), kept over resizes until data are handed over.
  void ShowHint(const std::string& utf8Text);
  PictureReadout ReadoutAt(int x, int y) const;
  // The labels of the last drawing, with their backdrop boxes.
  const std::vector<Label>& DrawnLabels() const { return m_labels; }
  // Size of a text in the pictures' font.
  static std::pair<int, int> MeasureText(const std::string& utf8);

  // Redraw rules: each regenerates the picture only when its size no longer
  // matches the panel.
  void RedrawTimeFrequency();
  void RedrawWave();
  void RedrawWave16();

  // Overlays. The highlight and the line keep the pixels they cover (as grey
  // of the green value) so that they can be taken away without a redraw.
  void HighlightColumns(int x, int n);
  void HighlightSamples(int first, int end);
  void HighlightSamples16(int first, int end);
  void ClearHighlight();
  void DropHighlight();
  void MarkColumn(int x);
  void MarkSample(int sample);
  void ClearPositionMark();

  // Forgets every data reference, the overlays and the play range.
  void ForgetData();

  // The drawing procedures themselves; they work in the area inside the
  // 2-pixel margin of the picture.
  void DrawFreqFrame();
  void DrawSpectrogram();
  void DrawPitchCurves();
  void DrawSpectrum();
  void DrawWave();
  void DrawWave16();

  const wxBitmap* Picture() const { return m_camvasBitmap.get(); }
  wxImage PictureImage() const;

  // Fields, in the documented order (data references are borrowed).
  int m_bitmapWidth = 0, m_bitmapHeight = 0;
  std::unique_ptr<wxBitmap> m_camvasBitmap;
  const double* m_pitchHarmonicLevel = nullptr;
  const double* m_frameLevel = nullptr;
  const double* m_pitchLevel = nullptr;
  const double* m_pitchHz = nullptr;
  int m_pitchCount = 0;
  double m_pitchAxisTop = 0, m_pitchAxisBottom = 0;
  const double* m_wave = nullptr;
  int m_waveCount = 0;
  double m_waveMax = 0, m_waveMin = 0;
  const double* m_spectrum = nullptr;
  int m_spectrumBins = 0;
  int m_rangeHigh = 0, m_rangeLow = 0;
  double m_levelHigh = 0, m_levelLow = 0;
  const double* m_tfData = nullptr;
  int m_tfFrames = 0, m_tfBins = 0;
  int m_tfSampleRate = 0;
  int m_tfInterval = 0;
  const int16_t* m_wave16 = nullptr;
  int m_wave16Count = 0;
  int16_t m_wave16Max = 0, m_wave16Min = 0;
  int m_displayMode = kDisplayWave;
  bool m_tfCanvas = false;
  bool m_isWave16 = true;
  int m_resultView = kViewRestored;
  bool m_recCanvas = false;
  bool m_hasData = false;
  int m_playStart = 0, m_playLength = 0;
  int m_archCanvasWidth = 0, m_archX = 0, m_archWidth = 0;
  std::unique_ptr<wxImage> m_archImage;
  int m_lineCanvasWidth = 0, m_lineX = 0, m_lineWidth = 0;
  std::unique_ptr<wxImage> m_lineArchImage;
  std::unique_ptr<wxBitmap> m_archbitmap;
  double m_timeStart = 0, m_timeLength = 0;
  int m_spectrumSampleRate = 0;
  std::string m_hintText;

 protected:
  // The size the picture should have (the panel's client size).
  virtual wxSize TargetSize() const = 0;
  // The picture changed: show it (and paint at once when `update`).
  virtual void PictureChanged(bool /*update*/) {}

  DrawArea Area() const { return DrawAreaOf(m_bitmapWidth, m_bitmapHeight); }
  void ReplacePicture(const wxImage& image);

 private:
  void NewBlankPicture(int width, int height);
  void DrawSegments(wxDC& dc, const std::vector<Segment>& segments);
  void DrawTexts(wxDC& dc, const std::vector<TextItem>& texts);
  void DrawPitchTicks(wxDC& dc);
  void RestoreSavedColumns(wxImage& image, const wxImage& saved, int x);
  void ReapplyHighlight();
  void DrawLabels(const std::vector<Label>& labels);
  // The same onto `image`, which then becomes the picture.
  void DrawLabelsOnto(wxImage& image, const std::vector<Label>& labels);
  void DrawImageOverlay(bool withPitch);
  void DrawImageOverlayOnto(wxImage& image, bool withPitch);
  void DrawWaveRuler();
  void DrawHint();
  PitchCurves CurrentCurves() const;

  // The time-frequency picture before labels and curves, so that the curves
  // can be drawn under the labels.
  std::unique_ptr<wxImage> m_plainImage;
  std::vector<Label> m_labels;
};

// A picture of a fixed size that belongs to no window (for files).
class OffscreenPicture : public CanvasPicture {
 public:
  OffscreenPicture(int width, int height) : m_size(width, height) {}

 protected:
  wxSize TargetSize() const override { return m_size; }

 private:
  wxSize m_size;
};

}  // namespace kivrel
