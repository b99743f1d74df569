// Finding one's way through an episode: the whole-episode strip that moves the
// block where it is clicked, the jump field that takes times, the keys, the
// status bar's readout under the mouse, the redraw after a resize, and the
// sense mode and level range of the picture.
#include <wx/choice.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/parameter_block.h"
#include "analysis/time_navigation.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/frame_ids.h"
#include "app/frame_sound.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "canvas/my_canvas_panel.h"

namespace kivrel {

namespace {

// RedrawAfterResize re-arms its one-shot timer with this delay while sound plays, so it is also
// how often a postponed redraw is tried again.
constexpr int kResizeSettleMs = 250;

// The sample under column `x` of a wave picture of `count` samples drawn
// inside the picture's 2-pixel margin.
double SampleAtColumn(int x, int width, long long count) {
  // The margin is taken off both sides: at width 804 with 8000 samples, column 402 gives 400 / 800
  // = 0.5, so sample 4000. Columns outside the picture clamp to its ends. The right end gives
  // `count` itself, one past the last sample, so a caller must limit the result before using it as
  // an index.
  const int w = width - 4;
  if (w <= 0 || count <= 0) return 0;
  return std::clamp(double(x - 2) / w, 0.0, 1.0) * double(count);
}

}  // namespace

// wxWidgets calls handlers bound with Bind in reverse order, the latest first. On the episode
// strip the focus and readout handlers therefore run before OnStripMouse, which sees the event
// only because they call Skip().
void MyFrame::BindNavigation() {
  m_resizeTimer.SetOwner(this, kIdResizeTimer);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RedrawAfterResize(); }, kIdResizeTimer);
  Bind(wxEVT_CHAR_HOOK, &MyFrame::OnCharHook, this);
  m_jumptext->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { Give(WindowCommand::kJump, [this] { JumpToTypedTime(); }); });
  for (const wxEventTypeTag<wxMouseEvent>& type : {wxEVT_LEFT_DOWN, wxEVT_MOTION, wxEVT_LEFT_UP})
    m_canvasPanelSub->Bind(type, [this](wxMouseEvent& event) { OnStripMouse(event); });
  // The capture may be taken away mid-drag (another window, a dialog); the drag just ends.
  m_canvasPanelSub->Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
  // A double click on the stretch's waveform computes its picture.
  m_canvasPanelUp->Bind(wxEVT_LEFT_DCLICK,
                        [this](wxMouseEvent&) { Give(WindowCommand::kTimeFrequency, [this] { ShowTimeFrequency(); }); });
  // A click on a picture takes the keys away from a text field.
  for (myCanvasPanel* canvas : {m_canvasPanelSub, m_canvasPanelSub2, m_canvasPanelUp, m_canvasPanel, m_rec_canvasPanelUp,
                                m_rec_canvasPanel})
    canvas->Bind(wxEVT_LEFT_DOWN, [canvas](wxMouseEvent& event) {
      canvas->SetFocus();
      event.Skip();
    });
  for (myCanvasPanel* canvas : {m_canvasPanelSub, m_canvasPanelSub2, m_canvasPanelUp, m_canvasPanel}) {
    // The panel pointer is captured by value because the loop variable is gone when the event
    // arrives.
    canvas->Bind(wxEVT_MOTION, [this, canvas](wxMouseEvent& event) {
      ShowReadout(canvas, event.GetPosition());
      event.Skip();
    });
    canvas->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
      SetStatusText("", 1);
      event.Skip();
    });
  }
  m_senseChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    // The control already shows the new selection here while m_senseMode still holds the old one.
    // No selection counts as normal.
    const int asked = m_senseChoice->GetSelection() == 1 ? kSenseFine : kSenseNormal;
    // A refused change leaves the choice showing the mode in force.
    if (!Give(WindowCommand::kSenseMode, [this, asked] { ChangeSenseMode(asked); }))
      m_senseChoice->SetSelection(m_workPara->m_senseMode != 0 ? 1 : 0);
  });
}

// Accepts any start, negative or past the end, and clamps it, so callers need not check the range.
// The display reset comes first and happens even when the block then stays where it is.
void MyFrame::MoveBlockTo(long long start) {
  ResetDisplayForMove();
  if (!SoundReady()) return;
  CWavPara& wave = *m_wavePara;
  // A file no longer than one block has nowhere to move it.
  if (wave.m_totalSamples < wave.m_maxExecutionSize) return;
  // With 100000 samples and a block of 20000 the last start is 79999, so a request for 90000 lands
  // there. The outer max keeps the upper bound from going below 0, which std::clamp does not
  // allow.
  const long long last = std::max<long long>(0, (long long)wave.m_totalSamples - wave.m_executionSize - 1);
  wave.m_startPos = int(std::clamp(start, 0LL, last));
  m_canvasPanelSub2->DropHighlight();
  // FillAnalysisInput is given no position, so the new m_startPos has to be in place before this
  // call.
  wave.FillAnalysisInput();
  MoveSpanTo(0);
  MarkBlockOnOverview();
  m_canvasPanelSub->Refresh();
}

void MyFrame::JumpToTypedTime() {
  if (!SoundReady()) return;
  // The sample rate is passed because the result is in samples, whichever form was typed.
  const std::optional<long long> at = ParseJumpText(Utf8(m_jumptext->GetValue()), m_wavePara->m_sampleRate);
  if (!at) {
    LogLine("移動先が読めません。90 (秒)、1:30 (分:秒)、1:02:03 (時:分:秒) またはサンプル数で入力してください。");
    return;
  }
  // A time equal to the length is refused too: at 48000 Hz, ten seconds into a 480000-sample
  // episode is one sample too far. Times just before the end pass and are clamped by MoveBlockTo.
  if (*at >= m_wavePara->m_totalSamples) {
    LogLine("移動先 " + ClockText(double(*at) / m_wavePara->m_sampleRate) + " はエピソードの長さ " +
            ClockText(double(m_wavePara->m_totalSamples) / m_wavePara->m_sampleRate) + " を超えています。");
    return;
  }
  MoveBlockTo(*at);
  // Reads m_startPos back instead of using the typed time, so a clamped jump reports where the
  // block really went.
  LogLine(ClockText(double(m_wavePara->m_startPos) / m_wavePara->m_sampleRate) + " へ移動しました。");
}

void MyFrame::MoveBlockToStripColumn(int x) {
  if (!SoundReady()) return;
  const CWavPara& wave = *m_wavePara;
  const wxSize size = m_canvasPanelSub->GetClientSize();
  const long long at = (long long)SampleAtColumn(x, size.x, wave.m_totalSamples);
  const long long start = BlockStartAround(at, wave.m_executionSize, wave.m_totalSamples);
  // A drag sends many motion events; those that give the same start stop here, before MoveBlockTo
  // resets the display.
  if (start == wave.m_startPos) return;
  MoveBlockTo(start);
}

void MyFrame::OnStripMouse(wxMouseEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_LEFT_DOWN) {
    // With the capture held, a drag goes on reporting after the mouse leaves the strip. HasCapture
    // is asked first because a window must not capture twice.
    if (!m_canvasPanelSub->HasCapture()) m_canvasPanelSub->CaptureMouse();
    // The action holds `event` by reference, so it relies on Give running it before returning, not
    // later.
    Give(WindowCommand::kJump, [this, &event] { MoveBlockToStripColumn(event.GetX()); });
  } else if (type == wxEVT_MOTION) {
    // Dragging scrubs through the episode; plain moves go on to the readout.
    if (event.LeftIsDown() && m_canvasPanelSub->HasCapture())
      Give(WindowCommand::kJump, [this, &event] { MoveBlockToStripColumn(event.GetX()); });
    event.Skip();
    return;
  } else if (type == wxEVT_LEFT_UP) {
    // The capture may already have been lost during the drag, and releasing one that is not held
    // is an error in wxWidgets.
    if (m_canvasPanelSub->HasCapture()) m_canvasPanelSub->ReleaseMouse();
  }
}

// Any of the three kinds of playback (sound, recording, continuous) makes this a stop. Without
// m_frameSound nothing can be playing, so it goes straight to the play command.
void MyFrame::TogglePlay() {
  if (m_frameSound) {
    Playback& playback = m_frameSound->Play();
    if (playback.Cursor(WavePanel::kSound).active || playback.Cursor(WavePanel::kRecording).active ||
        playback.ContinuousPlayRunning()) {
      Give(WindowCommand::kStop, [this] { StopPlayback(); });
      return;
    }
  }
  Give(WindowCommand::kPlay, [this] { PlayShownRange(); });
}

// The hook sees a key before the focused control does. A key handled here without Skip() never
// reaches that control, so Space does not also press a focused button.
void MyFrame::OnCharHook(wxKeyEvent& event) {
  // Keys typed into a text field are the field's.
  wxWindow* focus = wxWindow::FindFocus();
  if (focus && dynamic_cast<wxTextCtrl*>(focus)) {
    event.Skip();
    return;
  }
  const int modifiers = event.GetModifiers();
  // Combinations with Ctrl or Alt are passed on, which leaves menu shortcuts working.
  if (modifiers != wxMOD_NONE && modifiers != wxMOD_SHIFT) {
    event.Skip();
    return;
  }
  const bool shift = modifiers == wxMOD_SHIFT;
  auto step = [this](int id) { Give(WindowCommand::kStep, [this, id] { CallHandler(&MyFrame::OnStep, id); }); };
  switch (event.GetKeyCode()) {
    case WXK_SPACE:
      TogglePlay();
      return;
    case WXK_LEFT:
      step(shift ? kIdStepLLLeft : kIdStepLLeft);
      return;
    case WXK_RIGHT:
      step(shift ? kIdStepRRRight : kIdStepRRight);
      return;
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
      if (SoundReady()) {
        const long long block = m_wavePara->m_executionSize;
        // The target may fall outside the episode: Page Up from 3000 with a block of 20000 asks
        // for -17000, which MoveBlockTo turns into 0.
        const long long to = m_wavePara->m_startPos + (event.GetKeyCode() == WXK_PAGEUP ? -block : block);
        Give(WindowCommand::kJump, [this, to] { MoveBlockTo(to); });
      }
      return;
    case WXK_HOME:
      Give(WindowCommand::kJump, [this] { CallHandler(&MyFrame::OnJump, kIdJumpToStart); });
      return;
    default:
      event.Skip();
  }
}

// Each part of the line appears only if the canvas supplied that value, so one function serves all
// four pictures.
void MyFrame::ShowReadout(myCanvasPanel* canvas, const wxPoint& at) {
  if (!SoundReady() || !canvas->m_hasData) return;
  const PictureReadout readout = canvas->ReadoutAt(at.x, at.y);
  std::string text;
  char part[96];
  if (readout.seconds) text = "時間 " + ClockText(*readout.seconds);
  if (readout.frequencyHz) {
    std::snprintf(part, sizeof part, "   周波数 %.0f Hz", *readout.frequencyHz);
    text += part;
  }
  if (readout.levelDb) {
    std::snprintf(part, sizeof part, "   レベル %.1f dB", *readout.levelDb);
    text += part;
  }
  if (readout.pitchHz) {
    // A pitch of 0 or less means a pitch reading exists but no pitch was found, which is shown as
    // such; an absent value adds nothing.
    if (*readout.pitchHz > 0)
      std::snprintf(part, sizeof part, "   ピッチ %.0f Hz", *readout.pitchHz);
    else
      std::snprintf(part, sizeof part, "   ピッチ なし");
    text += part;
  }
  SetStatusText(U(text), 1);
}

// The time rulers of the strips, the stretch and the image follow the block
// and the span.
void MyFrame::UpdateTimeAxes() {
  // Both parameter objects are dereferenced unchecked, so they must exist before this is called.
  const CWavPara& wave = *m_wavePara;
  const CWorkMemory& work = *m_workPara;
  if (wave.m_sampleRate <= 0) return;
  // Held as a double so the divisions below keep fractions: 72000 samples at 48000 Hz is 1.5 s,
  // not 1.
  const double rate = wave.m_sampleRate;
  m_canvasPanelSub->SetTimeAxis(0, wave.m_totalSamples / rate);
  m_canvasPanelSub2->SetTimeAxis(wave.m_startPos / rate, wave.m_executionSize / rate);
  m_canvasPanelUp->SetTimeAxis(wave.SpanStartSample() / rate, work.m_spanLength / rate);
  m_canvasPanel->SetTimeAxis(wave.SpanStartSample() / rate, work.m_spanLength / rate);
}

// What the main canvas says until the first picture.
void MyFrame::ShowFirstScreen() {
  m_canvasPanel->ShowHint(
      "Kivrel へようこそ。\n"
      "1. 「読込」(Alt+R) でエピソードの WAV・MP3 やメモファイルを開きます。ファイルをここへドロップしても開けます。\n"
      "2. 上の全体の波形をクリックすると、その時刻へ移動します。右上の欄に 1:30 のように時刻を入れて Enter でも移動できます。\n"
      "3. 区間の波形をダブルクリックするか、右クリックの「時間-周波数表示」で、この場所に時間-周波数の図が出ます。\n"
      "Space で再生・停止、←→ で区間、PageUp/PageDown でブロックを移動します。");
}

void MyFrame::RedrawAfterResize() {
  if (!SoundReady()) {
    // Nothing open: the blank pictures (and the first screen's hint) follow the size.
    for (myCanvasPanel* canvas : {m_canvasPanelUp, m_canvasPanel, m_rec_canvasPanelUp, m_rec_canvasPanel,
                                  m_canvasPanelSub, m_canvasPanelSub2})
      if (canvas->IsCanvasSizeChanged()) {
        canvas->InitCanvas();
        canvas->Refresh();
      }
    return;
  }
  bool changed = false;
  for (myCanvasPanel* canvas : {m_canvasPanelUp, m_canvasPanel, m_rec_canvasPanelUp, m_rec_canvasPanel,
                                m_canvasPanelSub, m_canvasPanelSub2})
    changed = changed || canvas->IsCanvasSizeChanged();
  if (!changed) return;
  // Busy (a calculation, a tour, a take) or playing: try again once it settles.
  Playback* playback = m_frameSound ? &m_frameSound->Play() : nullptr;
  const bool playing = playback && (playback->Cursor(WavePanel::kSound).active ||
                                    playback->Cursor(WavePanel::kRecording).active ||
                                    playback->ContinuousPlayRunning());
  if (playing) {
    // The timer event leads back to this method, which compares the sizes afresh, so the check
    // repeats until playback ends.
    m_resizeTimer.StartOnce(kResizeSettleMs);
    return;
  }
  RedrawPictures();
}

void MyFrame::ChangeSenseMode(int senseMode) {
  if (!SoundReady()) {
    m_senseChoice->SetSelection(m_workPara->m_senseMode != 0 ? 1 : 0);
    return;
  }
  // Any nonzero mode counts as fine. Asking for the mode already in force leaves playback and the
  // parameter text alone.
  if ((m_workPara->m_senseMode != 0) == (senseMode != kSenseNormal)) return;
  StopPlayback();
  // m_senseMode is not set here: the new mode goes into m_text, and after ValidateParameters the
  // choice and the log line follow whatever m_senseMode then holds.
  m_text = WriteParameterBlock(*m_wavePara, *m_workPara, senseMode);
  ValidateParameters();
  m_senseChoice->SetSelection(m_workPara->m_senseMode != 0 ? 1 : 0);
  LogLine(m_workPara->m_senseMode != 0 ? "精細モードにしました。「&時間-周波数表示」で計算し直してください。"
                                       : "通常モードにしました。「&時間-周波数表示」で計算し直してください。");
}

void MyFrame::FitLevelRangeToPicture() {
  if (!SoundReady() || !m_tfResultValid) {
    LogLine("先に「&時間-周波数表示」で画像を計算してください。");
    return;
  }
  const CWorkMemory& work = *m_workPara;
  const ResultArray& db = m_canvasPanel->m_resultView == kViewStandard ? work.m_standardDb : work.m_restoredDb;
  // Only the part holding frames is measured: 200 frames of 512 bins limit a 160000-value array to
  // 102400. A negative bin count is raised to 0 first, since as size_t it would become huge.
  const size_t count = std::min(db.size(), size_t(work.m_frameCount) * size_t(std::max(work.BinCount(), 0)));
  const std::optional<LevelRange> range = FitLevelRange(db.data(), count);
  if (!range) {
    LogLine("この画像からはレベル範囲を決められません。");
    return;
  }
  CWavPara& wave = *m_wavePara;
  const double oldLow = wave.m_dbLow, oldHigh = wave.m_dbHigh;
  // WriteParameterBlock takes the levels from `wave`, so the fitted ones are lent to it just for
  // that call. The old ones are put back before ValidateParameters, leaving the text as the one
  // carrier of the change.
  wave.m_dbLow = range->low;
  wave.m_dbHigh = range->high;
  m_text = WriteParameterBlock(wave, work, work.m_senseMode);
  wave.m_dbLow = oldLow;
  wave.m_dbHigh = oldHigh;
  ValidateParameters();
  char text[128];
  // Printed from the fields after validation, so the message gives the range in force rather than
  // the one asked for.
  std::snprintf(text, sizeof text, "表示レベルの範囲を %.0f … %.0f dB にしました。", wave.m_dbLow, wave.m_dbHigh);
  LogLine(text);
}

}  // namespace kivrel
