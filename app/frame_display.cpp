// The window's display commands: redraw, the span steps and block jumps, the
// slider, the standard/restored switch, and the views of the analysed span.
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>

#include "analysis/parameter_block.h"
#include "analysis/restoration.h"
#include "analysis/time_navigation.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/block_jump.h"
#include "app/frame_ids.h"
#include "analysis/analysis_setup.h"
#include "session/command_guard.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "canvas/my_canvas_panel.h"

namespace kivrel {

// Lowers both flags before clearing, so that commands which test them stop drawing from the work
// memory. The two recording canvases are left as they are.
void MyFrame::ForgetAnalysisViews() {
  m_soundReady = false;
  m_tfResultValid = false;
  for (myCanvasPanel* canvas : {m_canvasPanelUp, m_canvasPanel, m_canvasPanelSub, m_canvasPanelSub2})
    canvas->ClearCanvas();
}

// Draws the single frame held in m_frameRestoredDb, not the result of the full calculation, so it
// does not depend on m_tfResultValid.
void MyFrame::ShowSingleFrameSpectrum() {
  const CWavPara& wave = *m_wavePara;
  const CWorkMemory& work = *m_workPara;
  const int bins = work.BinCount();
  // Guards the divisions below: no bins or no sample rate would give a meaningless bin width.
  if (bins <= 0 || wave.m_sampleRate <= 0) return;
  // The bins share the range from 0 to half the sample rate. At 44100 Hz with 1024 bins each is
  // about 21.5 Hz wide, so a lower limit of 100 Hz falls in bin 4 and an upper limit of 5000 Hz in
  // bin 232.
  const double hzPerBin = wave.m_sampleRate * 0.5 / bins;
  m_canvasPanel->SetSpectrum(work.m_frameRestoredDb.data(), bins, int(std::floor(wave.m_freqLow / hzPerBin)),
                             int(std::floor(wave.m_freqHigh / hzPerBin)), wave.m_dbLow, wave.m_dbHigh,
                             wave.m_sampleRate);
  m_canvasPanel->Refresh();
  m_canvasPanel->Update();
}

void MyFrame::MarkBlockOnOverview() {
  const CWavPara& wave = *m_wavePara;
  if (wave.m_totalSamples <= 0) return;
  // Overview points per sample. With 1024000 samples drawn as 2000 points, a block of 102400
  // samples starting at 256000 is marked from point 500 to point 700.
  const double r = double(wave.m_overviewCount) / wave.m_totalSamples;
  m_canvasPanelSub->HighlightSamples16(int(wave.m_startPos * r), int((wave.m_startPos + wave.m_executionSize) * r));
}

void MyFrame::SetSliderToSpan() {
  const CWavPara& wave = *m_wavePara;
  // Rounds down to a whole slider position: offset 1000 with a step of 300 gives 3, which
  // OnSliderScroll would read back as 900. A step of zero puts the slider at 0 instead of dividing
  // by it.
  const int value = wave.m_sliderStepSamples > 0 ? int(wave.m_spanOffset / wave.m_sliderStepSamples) : 0;
  m_slider->SetValue(std::clamp(value, m_slider->GetMin(), m_slider->GetMax()));
}

// The overview with the block, the block with the span, the span, and the
// single-frame spectrum of the span's first frame.
void MyFrame::ShowSoundViews() {
  const CWavPara& wave = *m_wavePara;
  const CWorkMemory& work = *m_workPara;
  m_postext->SetValue(U(PositionText(wave)));
  UpdateTimeAxes();
  // The overview, the block and the span are given the same maximum and minimum, so their heights
  // can be compared.
  m_canvasPanelSub->SetWave16(wave.m_overviewSamples, wave.m_overviewCount, wave.m_maxSample, wave.m_minSample);
  MarkBlockOnOverview();
  m_canvasPanelSub2->SetWave(wave.m_analysisInput.data(), wave.m_executionSize, wave.m_maxSample, wave.m_minSample);
  // The offset counts from the start of the block, not of the sound, which suits this panel
  // because it shows just the block.
  m_canvasPanelSub2->HighlightSamples(wave.m_spanOffset, wave.m_spanOffset + work.m_spanLength);
  m_canvasPanelUp->SetWave(work.m_spanSamples.data(), work.m_spanLength, wave.m_maxSample, wave.m_minSample);
  m_canvasPanelUp->DropHighlight();
  m_canvasPanelUp->Refresh();
  m_canvasPanelUp->Update();
  ShowSingleFrameSpectrum();
}

// m_text and m_currentBlock start out equal here. ValidateParameters later compares the two, so a
// difference between them means the text was edited.
void MyFrame::WriteParameterText(int senseMode, bool opened) {
  m_currentBlock = WriteParameterBlock(*m_wavePara, *m_workPara, senseMode);
  m_text = m_currentBlock;
  if (opened) m_openedBlock = m_currentBlock;
  ShowSoundViews();
  if (opened) LogLine("パラメータを表示します。");
}

void MyFrame::ValidateParameters() {
  if (m_recording || !SoundReady()) return;
  // The qualifier is needed: inside the class the plain name finds this method, not the free
  // function.
  const ValidationOutcome outcome = kivrel::ValidateParameters(m_text, m_currentBlock, *m_wavePara, *m_workPara);
  for (const std::string& line : outcome.messages) LogLine(line);
  // The text takes the returned block even after a rejection, while m_currentBlock changes at the
  // end, once the parameters have been accepted.
  m_text = outcome.block;
  switch (outcome.kind) {
    case ValidationOutcome::kIgnored:
    case ValidationOutcome::kRejected:
      return;
    case ValidationOutcome::kAcceptedNewGeometry:
      // The time-frequency result belongs to the old geometry, so switching views and drawing
      // pitch must wait for a new calculation.
      m_tfResultValid = false;
      if (outcome.allocationFailed) {
        // The work memory is empty now: nothing may draw from it.
        ForgetAnalysisViews();
        return;
      }
      // Has to come before ShowSoundViews, which finishes by drawing the single-frame spectrum.
      AnalyseSingleFrame(*m_workPara, *m_wavePara, 0, m_workPara->m_senseMode != 0);
      ShowSoundViews();
      break;
    case ValidationOutcome::kAccepted:
      // Changed frequency or decibel limits alter how the result is shown, not the result, so it
      // stays valid and nothing is calculated again.
      if (outcome.rangesChanged) {
        const CWavPara& wave = *m_wavePara;
        m_canvasPanel->ChangeDisplayRange(wave.m_freqLow, wave.m_freqHigh, wave.m_dbLow, wave.m_dbHigh,
                                          wave.m_sampleRate);
        m_canvasPanel->Refresh();
      }
      break;
  }
  SetSliderToSpan();
  m_currentBlock = outcome.block;
  if (m_senseChoice) m_senseChoice->SetSelection(m_workPara->m_senseMode != 0 ? 1 : 0);
  Refresh();
}

// Steps, jumps and the released slider all end here. The offset is a long long so that callers can
// add to it without overflowing an int; MoveSpan decides whether the move happens, and on false
// the panels stay untouched. The overview's mark is not updated, so a caller that moves the block
// must do that itself.
void MyFrame::MoveSpanTo(long long offset) {
  if (!SoundReady()) return;
  CWavPara& wave = *m_wavePara;
  CWorkMemory& work = *m_workPara;
  if (!MoveSpan(wave, work, offset)) return;
  m_postext->SetValue(U(PositionText(wave)));
  UpdateTimeAxes();
  // The block is handed over again, not just its highlight, because OnJump refills m_analysisInput
  // before calling.
  m_canvasPanelSub2->SetWave(wave.m_analysisInput.data(), wave.m_executionSize, wave.m_maxSample, wave.m_minSample);
  m_canvasPanelSub2->HighlightSamples(wave.m_spanOffset, wave.m_spanOffset + work.m_spanLength);
  m_canvasPanelUp->SetWave(work.m_spanSamples.data(), work.m_spanLength, wave.m_maxSample, wave.m_minSample);
  m_canvasPanelUp->DropHighlight();
  m_canvasPanelUp->Refresh();
  m_canvasPanelUp->Update();
  ShowSingleFrameSpectrum();
  SetSliderToSpan();
}

void MyFrame::OnRedraw(wxCommandEvent&) { Redraw(); }

void MyFrame::Redraw() {
  if (!SoundReady()) return;
  StopPlayback();
  RedrawPictures();
  LogLine("データを再描画しました。");
}

void MyFrame::RedrawPictures() {
  m_canvasPanelUp->RedrawWave();
  m_canvasPanel->RedrawTimeFrequency();
  // Taken after the image is redrawn and before the memo shapes are put back.
  m_canvasPanel->SnapshotCanvas();
  RestoreShapePositions();
  m_canvasPanelSub->RedrawWave16();
  m_canvasPanelSub2->RedrawWave();
  // With no recorded take there is no wave to redraw, so both recording panels are set up empty
  // instead.
  if (m_rec_canvasPanelUp->m_playLength <= 0) {
    m_rec_canvasPanelUp->InitCanvas();
    m_rec_canvasPanel->InitCanvas();
  } else {
    m_rec_canvasPanelUp->RedrawWave();
    m_rec_canvasPanel->RedrawTimeFrequency();
  }
  Refresh();
  Update();
}

void MyFrame::ShowStandardResult() { ShowResult(kViewStandard); }
void MyFrame::ShowRestoredResult() { ShowResult(kViewRestored); }

void MyFrame::ShowResult(int view) {
  // Without a finished calculation of the present geometry there is no result to show.
  if (!SoundReady() || !m_tfResultValid)
    return;
  const CWavPara& wave = *m_wavePara;
  const CWorkMemory& work = *m_workPara;
  m_canvasPanel->SetFreqAxis(wave.m_sampleRate, wave.m_freqLow, wave.m_freqHigh);
  // Both decibel arrays stay in the work memory after a calculation, so switching views just picks
  // the other one.
  m_canvasPanel->SetSpectrogram(view == kViewStandard ? work.m_standardDb.data() : work.m_restoredDb.data(),
                                work.m_frameCount, work.BinCount(), wave.m_sampleRate, work.m_interval,
                                wave.m_freqLow, wave.m_freqHigh, wave.m_dbLow, wave.m_dbHigh);
  // Kept on the canvas because ExtractPitchFor reads it to choose which result the pitch is taken
  // from.
  m_canvasPanel->m_resultView = view;
  Refresh();
  Update();
}

// What every span step and block jump does before it moves: playback stops,
// the shown memo becomes the last one, and the recording panels and memo
// shapes go.
void MyFrame::ResetDisplayForMove() {
  StopPlayback();
  m_canvasPanelUp->RedrawWave();
  // The test keeps the number across repeated moves: if memo 4 is shown, the first step stores 4
  // and sets m_currentMemo to -1, and the second step leaves the 4 alone.
  if (m_currentMemo != -1) m_lastMemo = m_currentMemo;
  m_recordedChoice->Clear();
  m_rec_canvasPanelUp->ClearCanvas();
  m_rec_canvasPanel->ClearCanvas();
  m_currentMemo = -1;
  m_canvasPanel->DeleteAllShapes();
  m_canvasPanel->RedrawTimeFrequency();
  m_canvasPanelSub->RedrawWave16();
  m_canvasPanelSub2->RedrawWave();
}

void MyFrame::OnStep(wxCommandEvent& event) {
  static const int kSteps[] = {-100, -20, -1, 1, 20, 100};
  // The id's distance from the first step button is the index: the third button gives 2, a step of
  // -1 sample. The array needs one entry for each id in the range registered in BuildCommandTable.
  const int step = kSteps[event.GetId() - kIdStepLLLeft];
  ResetDisplayForMove();
  if (!SoundReady()) return;
  MoveSpanTo((long long)m_wavePara->m_spanOffset + step);
}

// A left or right jump moves the block but keeps the span on the same part of the sound by
// shifting its offset the other way. From start 50000 and offset 2000, a left jump of 10000 gives
// start 40000 and offset 12000: still sample 52000. The distance is parsed before anything is
// reset, so unreadable input leaves the display alone.
void MyFrame::OnJump(wxCommandEvent& event) {
  const int id = event.GetId();
  long long d = 0;
  if (id != kIdJumpToStart) {
    // A time ("90", "1:30") or, as the field always took, a sample count.
    const std::optional<long long> value =
        ParseJumpText(Utf8(m_jumptext->GetValue()), m_wavePara->m_sampleRate > 0 ? m_wavePara->m_sampleRate : 44100);
    long negative = 0;
    if (value) {
      d = *value;
    } else if (ParseLong(Utf8(m_jumptext->GetValue().Strip(wxString::both)), &negative) && negative < 0) {
      d = 0;  // a width below zero moves nothing, as zero does
    } else {
      LogLine("移動する距離が読めません。90 (秒)、1:30 (分:秒) またはサンプル数で入力してください。");
      return;
    }
  }
  ResetDisplayForMove();
  if (!SoundReady()) return;
  CWavPara& wave = *m_wavePara;
  // A sound shorter than the largest block leaves no room to move it.
  if (wave.m_totalSamples < wave.m_maxExecutionSize) return;

  if (id == kIdJumpToStart) {
    wave.m_startPos = 0;
  } else if (id == kIdJumpLeft) {
    if (d > 0) {
      // The helper's result replaces d because the same distance is added to the span offset
      // below; using the typed one there would shift the span away from its place.
      d = JumpLeftDistance(d, wave.m_startPos);
      wave.m_startPos -= int(d);
    }
  } else if (d > 0) {
    d = JumpRightDistance(d, wave.m_startPos, wave.m_executionSize, wave.m_totalSamples);
    wave.m_startPos += int(d);
  }
  if (d < 0) d = 0;
  m_canvasPanelSub2->DropHighlight();
  // Must follow the change of m_startPos and precede MoveSpanTo, which draws the block from this
  // buffer.
  wave.FillAnalysisInput();
  if (id == kIdJumpToStart) {
    // Back to the start releases a chosen range too: the span fills the block again.
    MoveSpanTo(0);
    ReleaseRange();
  } else if (id == kIdJumpLeft) {
    MoveSpanTo((long long)wave.m_spanOffset + d);
  } else {
    MoveSpanTo((long long)wave.m_spanOffset - d);
  }
  // Comes last because MoveSpanTo does not touch the overview.
  MarkBlockOnOverview();
}

void MyFrame::OnSliderScroll(wxScrollEvent& event) {
  const wxEventType type = event.GetEventType();
  const bool tracking = type == wxEVT_SCROLL_THUMBTRACK;
  // Two kinds of scroll event count: the stream sent while the thumb is dragged, and the one that
  // reports the final position. The others would repeat the same work.
  if (!tracking && type != wxEVT_SCROLL_CHANGED) return;
  if (!SoundReady()) return;
  CWavPara& wave = *m_wavePara;
  CWorkMemory& work = *m_workPara;
  // A block shorter than m_ssftSize cannot hold one analysis frame.
  if (wave.m_executionSize < work.m_ssftSize) return;
  const double wanted = event.GetPosition() * wave.m_sliderStepSamples;
  // Position 12 with a step of 250 asks for 3000; if the largest offset is 2800, the span goes to
  // 2800. The inner max keeps the upper bound from dropping below 0, which std::clamp does not
  // allow.
  const int offset = int(std::clamp(wanted, 0.0, double(std::max(wave.m_maxSpanOffset, 0))));
  if (tracking) {
    // While the thumb is dragged only the position and the marks follow; the
    // analysis waits until the position is set.
    wave.m_spanOffset = offset;
    // Keeps the work memory's span in step with the offset during the drag, although the span
    // panel is not redrawn until release.
    work.CopySpan(wave.m_analysisInput, wave.m_spanOffset);
    m_postext->SetValue(U(PositionText(wave)));
    m_canvasPanelSub2->HighlightSamples(wave.m_spanOffset, wave.m_spanOffset + work.m_spanLength);
  } else {
    // Set before the log line, because PositionText reads the position from wave.
    wave.m_spanOffset = offset;
    LogLine(PositionText(wave) + " moved.");
    m_rec_canvasPanelUp->ClearCanvas();
    m_rec_canvasPanel->ClearCanvas();
    MoveSpanTo(offset);
  }
  Refresh();
  Update();
}

}  // namespace kivrel
