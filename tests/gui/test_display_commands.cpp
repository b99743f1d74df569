// Moving the analysed span and the execution block, the slider, redrawing
// after a resize, and the jump arithmetic.
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "analysis/parameter_block.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/block_jump.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

using DisplayCommands = FrameTest;

TEST(BlockJump, DistancesStopAtTheEndsOfTheFile) {
  EXPECT_EQ(JumpLeftDistance(1000, 300), 300);
  EXPECT_EQ(JumpLeftDistance(100, 300), 100);
  // 1,000,000 samples, block 441000: a long jump ends one sample before the end, then stays.
  EXPECT_EQ(JumpRightDistance(441000, 0, 441000, 1000000), 441000);
  EXPECT_EQ(JumpRightDistance(441000, 441000, 441000, 1000000), 117999);
  EXPECT_EQ(JumpRightDistance(441000, 558999, 441000, 1000000), 0);
}

TEST_F(DisplayCommands, StepsMoveTheSpanWithinTheBlock) {
  Open(SamplePath());
  const CWavPara& wave = *frame->m_wavePara;
  const int maxOffset = wave.m_maxSpanOffset;
  ASSERT_GT(maxOffset, 200);
  struct Step {
    int id;
    int expected;
  };
  const Step steps[] = {{kIdStepRRight, 20},  {kIdStepRight, 21}, {kIdStepLeft, 20},
                        {kIdStepLLeft, 0},    {kIdStepLLeft, 0},  {kIdStepRRRight, 100},
                        {kIdStepLLLeft, 0},   {kIdStepRRight, 20}, {kIdStepRight, 21}};
  for (const Step& s : steps) {
    Button(s.id);
    EXPECT_EQ(wave.m_spanOffset, s.expected) << s.id;
  }
  // "<<<" at offset 30 goes to 0; ">>>" near the end stops at the last offset.
  frame->MoveSpanTo(30);
  Button(kIdStepLLLeft);
  EXPECT_EQ(wave.m_spanOffset, 0);
  frame->MoveSpanTo(maxOffset - 30);
  Button(kIdStepRRRight);
  EXPECT_EQ(wave.m_spanOffset, maxOffset);
  EXPECT_EQ(frame->m_postext->GetValue(), wxString::FromUTF8(PositionText(wave).c_str()));
  EXPECT_EQ(frame->m_slider->GetValue(), int(maxOffset / wave.m_sliderStepSamples));
  // The span view follows, and the block view marks where the span is.
  EXPECT_EQ(frame->m_workPara->m_spanSamples[0], wave.m_analysisInput[size_t(maxOffset)]);
  const ColumnRange marked = HighlightColumnsForSamples(maxOffset, maxOffset + frame->m_workPara->m_spanLength,
                                                        frame->m_canvasPanelSub2->m_bitmapWidth, wave.m_executionSize);
  EXPECT_EQ(frame->m_canvasPanelSub2->m_archX, marked.x);
  EXPECT_EQ(frame->m_canvasPanelSub2->m_archWidth, marked.n);
}

TEST_F(DisplayCommands, StepsForgetTheShownMemoAndAreIgnoredWhileBusy) {
  Open(SamplePath());
  frame->m_currentMemo = 4;
  Button(kIdStepRight);
  EXPECT_EQ(frame->m_currentMemo, -1);
  EXPECT_EQ(frame->m_lastMemo, 4);
  frame->m_recording = true;
  Button(kIdStepRight);
  EXPECT_EQ(frame->m_wavePara->m_spanOffset, 1);
  frame->m_recording = false;
}

// A file longer than the block bound: 1,000,000 samples.
TEST_F(DisplayCommands, JumpsMoveTheBlockAndClampAtTheEnds) {
  const std::string path = WriteTone(TempPath("long.wav"), 1000000, 44100);
  Open(path);
  const CWavPara& wave = *frame->m_wavePara;
  ASSERT_EQ(wave.m_executionSize, 441000);
  frame->m_jumptext->SetValue("441000");
  Button(kIdJumpRight);
  EXPECT_EQ(wave.m_startPos, 441000);
  Button(kIdJumpRight);
  EXPECT_EQ(wave.m_startPos, 1000000 - 441000 - 1);
  Button(kIdJumpRight);
  EXPECT_EQ(wave.m_startPos, 1000000 - 441000 - 1);
  EXPECT_EQ(wave.m_analysisInput[0], double(HarmonicTone(1000000, 44100, 150)[size_t(wave.m_startPos)]));
  // The overview marks the block.
  const double r = double(wave.m_overviewCount) / wave.m_totalSamples;
  const ColumnRange block = HighlightColumnsForSamples(int(wave.m_startPos * r),
                                                       int((wave.m_startPos + wave.m_executionSize) * r),
                                                       frame->m_canvasPanelSub->m_bitmapWidth, wave.m_overviewCount);
  EXPECT_EQ(frame->m_canvasPanelSub->m_archX, block.x);

  frame->m_jumptext->SetValue("100000");
  Button(kIdJumpLeft);
  EXPECT_EQ(wave.m_startPos, 458999);
  frame->m_jumptext->SetValue(" 900000 ");
  Button(kIdJumpLeft);
  EXPECT_EQ(wave.m_startPos, 0);

  // The span keeps its place in the file when it can: a jump right by d
  // moves it back by d (5 ms, typed as seconds, is 221 samples here).
  frame->MoveSpanTo(300);
  frame->m_jumptext->SetValue("0.005");
  Button(kIdJumpRight);
  EXPECT_EQ(wave.m_startPos, 221);
  EXPECT_EQ(wave.m_spanOffset, 79);
  frame->MoveSpanTo(300);
  Button(kIdJumpToStart);
  EXPECT_EQ(wave.m_startPos, 0);
  EXPECT_EQ(wave.m_spanOffset, 0);
}

TEST_F(DisplayCommands, JumpWidthThatIsNoNumberDoesNothingAtAll) {
  const std::string path = WriteTone(TempPath("long2.wav"), 1000000, 44100);
  Open(path);
  const CWavPara& wave = *frame->m_wavePara;
  for (const char* width : {"abc", "12x", ""}) {
    frame->m_currentMemo = 2;
    frame->m_jumptext->SetValue(width);
    Button(kIdJumpRight);
    Button(kIdJumpLeft);
    EXPECT_EQ(frame->m_currentMemo, 2) << width;
    EXPECT_EQ(wave.m_startPos, 0);
  }
  // Zero or less only resets the display.
  for (const char* width : {"0", "-5000"}) {
    frame->m_currentMemo = 2;
    frame->m_jumptext->SetValue(width);
    Button(kIdJumpRight);
    EXPECT_EQ(frame->m_currentMemo, -1) << width;
    EXPECT_EQ(frame->m_lastMemo, 2);
    EXPECT_EQ(wave.m_startPos, 0);
  }
}

TEST_F(DisplayCommands, FileShorterThanTheBlockBoundOnlyResetsTheDisplay) {
  Open(SamplePath());  // shorter than 441000 samples
  frame->MoveSpanTo(50);
  frame->m_currentMemo = 1;
  for (int id : {kIdJumpRight, kIdJumpLeft, kIdJumpToStart}) Button(id);
  EXPECT_EQ(frame->m_currentMemo, -1);
  EXPECT_EQ(frame->m_wavePara->m_startPos, 0);
  EXPECT_EQ(frame->m_wavePara->m_spanOffset, 50);
}

TEST_F(DisplayCommands, SliderTracksWithoutAnalysingAndAnalysesOnceSet) {
  Open(SamplePath());
  const CWavPara& wave = *frame->m_wavePara;
  const std::vector<double> firstSpectrum = frame->m_workPara->m_frameRestoredDb;
  const size_t before = LogCount();
  wxScrollEvent track(wxEVT_SCROLL_THUMBTRACK, kIdSlider, 5000);
  frame->ProcessWindowEvent(track);
  Pump();
  const int offset = int(5000 * wave.m_sliderStepSamples);
  EXPECT_EQ(wave.m_spanOffset, offset);
  EXPECT_EQ(frame->m_postext->GetValue(), wxString::FromUTF8(PositionText(wave).c_str()));
  EXPECT_EQ(frame->m_workPara->m_frameRestoredDb, firstSpectrum);
  EXPECT_EQ(LogCount(), before);

  wxScrollEvent changed(wxEVT_SCROLL_CHANGED, kIdSlider, 5000);
  frame->ProcessWindowEvent(changed);
  Pump();
  EXPECT_EQ(LogSince(before), std::vector<std::string>{PositionText(wave) + " moved."});
  EXPECT_NE(frame->m_workPara->m_frameRestoredDb, firstSpectrum);
  EXPECT_EQ(frame->m_canvasPanelUp->m_waveCount, frame->m_workPara->m_spanLength);

  // Line and page events do nothing of their own; a tour blocks the slider.
  wxScrollEvent line(wxEVT_SCROLL_LINEDOWN, kIdSlider, 9000);
  frame->ProcessWindowEvent(line);
  frame->m_memoTourRunning = true;
  wxScrollEvent blocked(wxEVT_SCROLL_CHANGED, kIdSlider, 9000);
  frame->ProcessWindowEvent(blocked);
  frame->m_memoTourRunning = false;
  EXPECT_EQ(wave.m_spanOffset, offset);
  // The top of the slider is the last span offset.
  wxScrollEvent end(wxEVT_SCROLL_CHANGED, kIdSlider, 10000);
  frame->ProcessWindowEvent(end);
  EXPECT_EQ(wave.m_spanOffset, wave.m_maxSpanOffset);
}

TEST_F(DisplayCommands, RedrawAfterAResizeRegeneratesOnlyChangedPictures) {
  Open(SamplePath());
  myCanvasPanel* block = frame->m_canvasPanelSub2;
  const int oldWidth = block->m_bitmapWidth;
  const int oldX = block->m_archX, oldN = block->m_archWidth;
  frame->SetSize(frame->GetSize() + wxSize(200, 100));
  Pump(10);
  const int newWidth = block->GetClientSize().x;
  ASSERT_NE(newWidth, oldWidth);
  // A resize alone keeps the old pictures; the canvas menu offers only the redraw.
  EXPECT_TRUE(frame->m_canvasPanel->IsCanvasSizeChanged());
  ASSERT_EQ(frame->m_canvasPanel->MainMenuEntries().size(), 1u);
  EXPECT_EQ(frame->m_canvasPanel->MainMenuEntries()[0].id, kPopupRedraw);

  Button(kIdRestore);
  EXPECT_EQ(Log().back(), "データを再描画しました。");
  for (myCanvasPanel* canvas : {frame->m_canvasPanel, frame->m_canvasPanelUp, frame->m_canvasPanelSub, block})
    EXPECT_FALSE(canvas->IsCanvasSizeChanged());
  EXPECT_EQ(block->m_archX, oldX * newWidth / oldWidth);
  EXPECT_EQ(block->m_archWidth, oldN * newWidth / oldWidth);
  EXPECT_EQ(frame->m_canvasPanel->m_displayMode, kDisplaySpectrum);
  EXPECT_TRUE(frame->m_canvasPanel->m_archbitmap != nullptr);
}

TEST_F(DisplayCommands, AcceptedParametersApplyAndRejectedOnesComeBack) {
  Open(SamplePath());
  const std::string opened = frame->m_text;
  // A frame size that is not allowed: the previous block returns.
  std::string edited = opened;
  edited.replace(edited.find("[SsftSize]=4096"), 15, "[SsftSize]=3000");
  frame->m_text = edited;
  frame->ValidateParameters();
  EXPECT_EQ(frame->m_text, opened);
  EXPECT_TRUE(Logged("[Ssftsize]に誤りがあるようです。[Ssftsize]は 256 512 1024 2048 4096 "));

  // Fewer frames: a new geometry, the span back at 0 and a new single frame.
  frame->MoveSpanTo(40);
  edited = opened;
  const size_t at = edited.find("[RepeatTimes]=");
  edited.replace(at, edited.find(' ', at) - at, "[RepeatTimes]=50");
  frame->m_text = edited;
  frame->ValidateParameters();
  EXPECT_EQ(frame->m_workPara->m_frameCount, 50);
  EXPECT_EQ(frame->m_wavePara->m_spanOffset, 0);
  EXPECT_EQ(frame->m_canvasPanelUp->m_waveCount, frame->m_workPara->m_spanLength);
  EXPECT_EQ(frame->m_currentBlock, frame->m_text);
  EXPECT_NE(frame->m_text.find("[RepeatTimes]=50 "), std::string::npos);
  EXPECT_EQ(frame->m_slider->GetValue(), 0);
}

}  // namespace
