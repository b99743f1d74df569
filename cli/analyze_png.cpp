#include "analyze_png.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>

#include "analysis/pitch.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "canvas/canvas_picture.h"

namespace kivrel {

namespace {

constexpr int kMinSide = 16;
constexpr int kMaxSide = 16384;  // coordinates are drawn as 16-bit values

const char kNoDisplay[] =
    "--png needs an X display: the toolkit draws text and lines only through one. "
    "Set DISPLAY or run the command under xvfb-run (xvfb-run -a kivrel-cli analyze ...)";

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

// Starts the toolkit's drawing side once for this process.
bool StartToolkit(std::string* error) {
  if (wxTheApp) return true;
  if (!HaveDisplay()) {
    *error = kNoDisplay;
    return false;
  }
  wxApp::SetInstance(new wxApp);
  static char name[] = "kivrel-cli";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  if (!wxEntryStart(argc, argv)) {
    *error = std::string(kNoDisplay) + " (the display " + std::getenv("DISPLAY") + " could not be opened)";
    return false;
  }
  // Messages of the toolkit go to stderr, never into a dialog.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  return true;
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
  if (!StartToolkit(error)) return 1;
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);

  OffscreenPicture picture(width, height);
  picture.InitCanvas();
  if (wave.m_sampleRate > 0)
    picture.SetTimeAxis(double(wave.SpanStartSample()) / wave.m_sampleRate,
                        double(work.m_frameCount) * work.m_interval / wave.m_sampleRate);
  picture.SetFreqAxis(wave.m_sampleRate, wave.m_freqLow, wave.m_freqHigh);
  picture.SetSpectrogram(restoredView ? work.m_restoredDb.data() : work.m_standardDb.data(), work.m_frameCount,
                         work.BinCount(), wave.m_sampleRate, work.m_interval, wave.m_freqLow, wave.m_freqHigh,
                         wave.m_dbLow, wave.m_dbHigh);
  if (work.m_pitchHz.size() == size_t(work.m_frameCount))
    picture.SetPitchCurves(work.m_pitchHz.data(), work.m_frameCount, kPitchScaleTopHz, kPitchScaleBottomHz,
                           work.m_pitchLevel.data(), work.m_frameLevel.data(), work.m_pitchHarmonicLevel.data());

  bool saved;
  {
    wxLogNull quiet;  // the reason is reported below, once
    saved = picture.PictureImage().SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
  }
  if (!saved) {
    *error = "cannot write " + path;
    return 1;
  }
  return 0;
}

}  // namespace kivrel
