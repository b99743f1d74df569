// Moving the analysed span and the execution block, the slider, redrawing
// after a resize, and the jump arithmetic.
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "analysis/parameter_block.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/block_jump.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"
#include "memo_fixture.h"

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
  const CWavPara& wave = *frame->SoundAnalysis();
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
  EXPECT_EQ(Control<wxTextCtrl>("position").GetValue(), wxString::FromUTF8(PositionText(wave).c_str()));
  EXPECT_EQ(Control<wxSlider>("spanSlider").GetValue(), int(maxOffset / wave.m_sliderStepSamples));
  // The span view follows, and the block view marks where the span is.
  EXPECT_EQ(frame->SoundWork()->m_spanSamples[0], wave.m_analysisInput[size_t(maxOffset)]);
  const ColumnRange marked = HighlightColumnsForSamples(maxOffset, maxOffset + frame->SoundWork()->m_spanLength,
                                                        Canvas(kBlockStripCanvas).m_bitmapWidth, wave.m_executionSize);
  EXPECT_EQ(Canvas(kBlockStripCanvas).m_archX, marked.x);
  EXPECT_EQ(Canvas(kBlockStripCanvas).m_archWidth, marked.n);
}

TEST_F(DisplayCommands, StepsForgetTheShownMemoAndAreRefusedDuringATour) {
  Open(WriteTalkWithMemos("steps-memos", 441000,
                          {MakeMemo("a", 0.1f, 0), MakeMemo("b", 0.4f, 0), MakeMemo("c", 0.7f, 0)}));
  ShowMemoByRequest(2);
  ASSERT_EQ(frame->ShownMemo(), 2);
  Button(kIdStepRight);
  EXPECT_EQ(frame->ShownMemo(), -1);
  EXPECT_EQ(frame->LastShownMemo(), 2);
  EXPECT_EQ(frame->SoundAnalysis()->m_spanOffset, 1);

  // A tour holds the span: a step or the slider does nothing and says why,
  // in the log and the status bar. Every memo shows its span from the start,
  // so the refused step would show as an offset of 1.
  Tick("mute", true);
  Button(kIdMemoTour);
  ASSERT_TRUE(Busy(kBusyTouring));
  const std::string refused = "「区間の移動」はできません: メモ順次表示の途中です (「停止」で止まります)。";
  for (const int id : {kIdStepRight, kIdSlider}) {
    const size_t before = LogCount();
    if (id == kIdSlider) {
      wxScrollEvent moved(wxEVT_SCROLL_CHANGED, kIdSlider, 9000);
      frame->ProcessWindowEvent(moved);
      Pump();
    } else {
      Button(id);
    }
    ASSERT_TRUE(Busy(kBusyTouring)) << "the tour ended too soon to tell";
    const std::vector<std::string> lines = LogSince(before);
    EXPECT_NE(std::find(lines.begin(), lines.end(), refused), lines.end()) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::string(frame->GetStatusBar()->GetStatusText().utf8_str()), refused);
    EXPECT_EQ(frame->SoundAnalysis()->m_spanOffset, 0);
  }
  Button(kIdLockMemo);
  EXPECT_FALSE(Busy(kBusyTouring));
}

// A file longer than the block bound: 1,000,000 samples.
TEST_F(DisplayCommands, JumpsMoveTheBlockAndClampAtTheEnds) {
  const std::string path = WriteTone(TempPath("long.wav"), 1000000, 44100);
  Open(path);
  const CWavPara& wave = *frame->SoundAnalysis();
  ASSERT_EQ(wave.m_executionSize, 441000);
  Type("jump", "441000");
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
                                                       Canvas(kEpisodeStripCanvas).m_bitmapWidth, wave.m_overviewCount);
  EXPECT_EQ(Canvas(kEpisodeStripCanvas).m_archX, block.x);

  Type("jump", "100000");
  Button(kIdJumpLeft);
  EXPECT_EQ(wave.m_startPos, 458999);
  Type("jump", " 900000 ");
  Button(kIdJumpLeft);
  EXPECT_EQ(wave.m_startPos, 0);

  // The span keeps its place in the file when it can: a jump right by d
  // moves it back by d (5 ms, typed as seconds, is 221 samples here).
  frame->MoveSpanTo(300);
  Type("jump", "0.005");
  Button(kIdJumpRight);
  EXPECT_EQ(wave.m_startPos, 221);
  EXPECT_EQ(wave.m_spanOffset, 79);
  frame->MoveSpanTo(300);
  Button(kIdJumpToStart);
  EXPECT_EQ(wave.m_startPos, 0);
  EXPECT_EQ(wave.m_spanOffset, 0);
}

TEST_F(DisplayCommands, JumpWidthThatIsNoNumberDoesNothingAtAll) {
  Open(WriteTalkWithMemos("long2", 1000000, {MakeMemo("a", 0.1f, 0), MakeMemo("b", 0.2f, 0), MakeMemo("c", 0.3f, 0)}));
  const CWavPara& wave = *frame->SoundAnalysis();
  for (const char* width : {"abc", "12x", ""}) {
    ShowMemoByRequest(2);
    ASSERT_EQ(frame->ShownMemo(), 2);
    Type("jump", width);
    Button(kIdJumpRight);
    Button(kIdJumpLeft);
    EXPECT_EQ(frame->ShownMemo(), 2) << width;
    EXPECT_EQ(wave.m_startPos, 0);
  }
  // Zero or less only resets the display.
  for (const char* width : {"0", "-5000"}) {
    ShowMemoByRequest(2);
    ASSERT_EQ(frame->ShownMemo(), 2);
    Type("jump", width);
    Button(kIdJumpRight);
    EXPECT_EQ(frame->ShownMemo(), -1) << width;
    EXPECT_EQ(frame->LastShownMemo(), 2);
    EXPECT_EQ(wave.m_startPos, 0);
  }
}

TEST_F(DisplayCommands, FileShorterThanTheBlockBoundOnlyResetsTheDisplay) {
  // Shorter than 441000 samples, with a memo shown (its recovery copy goes
  // beside the copy, never beside the bundled sample).
  Open(WriteTalkWithMemos("short-with-memo", 300000, {}));
  frame->MoveSpanTo(50);
  AddMemoByRequest(40, 40, "here");
  ASSERT_EQ(frame->ShownMemo(), 0);
  for (int id : {kIdJumpRight, kIdJumpLeft, kIdJumpToStart}) Button(id);
  EXPECT_EQ(frame->ShownMemo(), -1);
  EXPECT_EQ(frame->SoundAnalysis()->m_startPos, 0);
  EXPECT_EQ(frame->SoundAnalysis()->m_spanOffset, 50);
}

TEST_F(DisplayCommands, SliderTracksWithoutAnalysingAndAnalysesOnceSet) {
  Open(SamplePath());
  const CWavPara& wave = *frame->SoundAnalysis();
  const std::vector<double> firstSpectrum = frame->SoundWork()->m_frameRestoredDb;
  const size_t before = LogCount();
  wxScrollEvent track(wxEVT_SCROLL_THUMBTRACK, kIdSlider, 5000);
  frame->ProcessWindowEvent(track);
  Pump();
  const int offset = int(5000 * wave.m_sliderStepSamples);
  EXPECT_EQ(wave.m_spanOffset, offset);
  EXPECT_EQ(Control<wxTextCtrl>("position").GetValue(), wxString::FromUTF8(PositionText(wave).c_str()));
  EXPECT_EQ(frame->SoundWork()->m_frameRestoredDb, firstSpectrum);
  EXPECT_EQ(LogCount(), before);

  wxScrollEvent changed(wxEVT_SCROLL_CHANGED, kIdSlider, 5000);
  frame->ProcessWindowEvent(changed);
  Pump();
  EXPECT_EQ(LogSince(before), std::vector<std::string>{PositionText(wave) + " moved."});
  EXPECT_NE(frame->SoundWork()->m_frameRestoredDb, firstSpectrum);
  EXPECT_EQ(Canvas(kStretchCanvas).m_waveCount, frame->SoundWork()->m_spanLength);

  // Line and page events do nothing of their own (a tour blocking the
  // slider is shown with the steps above).
  wxScrollEvent line(wxEVT_SCROLL_LINEDOWN, kIdSlider, 9000);
  frame->ProcessWindowEvent(line);
  Pump();
  EXPECT_EQ(wave.m_spanOffset, offset);
  // The top of the slider is the last span offset.
  wxScrollEvent end(wxEVT_SCROLL_CHANGED, kIdSlider, 10000);
  frame->ProcessWindowEvent(end);
  EXPECT_EQ(wave.m_spanOffset, wave.m_maxSpanOffset);
}

TEST_F(DisplayCommands, RedrawAfterAResizeRegeneratesOnlyChangedPictures) {
  Open(SamplePath());
  myCanvasPanel* block = &Canvas(kBlockStripCanvas);
  const int oldWidth = block->m_bitmapWidth;
  const int oldX = block->m_archX, oldN = block->m_archWidth;
  frame->SetSize(frame->GetSize() + wxSize(200, 100));
  Pump(10);
  const int newWidth = block->GetClientSize().x;
  ASSERT_NE(newWidth, oldWidth);
  // A resize alone keeps the old pictures; the canvas menu offers only the redraw.
  EXPECT_TRUE(Canvas(kImageCanvas).IsCanvasSizeChanged());
  ASSERT_EQ(Canvas(kImageCanvas).MainMenuEntries().size(), 1u);
  EXPECT_EQ(Canvas(kImageCanvas).MainMenuEntries()[0].id, kPopupRedraw);

  Button(kIdRestore);
  EXPECT_EQ(Log().back(), "データを再描画しました。");
  for (myCanvasPanel* canvas : {&Canvas(kImageCanvas), &Canvas(kStretchCanvas), &Canvas(kEpisodeStripCanvas), block})
    EXPECT_FALSE(canvas->IsCanvasSizeChanged());
  EXPECT_EQ(block->m_archX, oldX * newWidth / oldWidth);
  EXPECT_EQ(block->m_archWidth, oldN * newWidth / oldWidth);
  EXPECT_EQ(Canvas(kImageCanvas).m_displayMode, kDisplaySpectrum);
  EXPECT_TRUE(Canvas(kImageCanvas).m_archbitmap != nullptr);
}

TEST_F(DisplayCommands, AcceptedParametersApplyAndRejectedOnesComeBack) {
  Open(SamplePath());
  const std::string opened = frame->ParameterText();
  // A frame size that is not allowed: the previous block returns.
  std::string edited = opened;
  edited.replace(edited.find("[SsftSize]=4096"), 15, "[SsftSize]=3000");
  UseParameterBlock(edited);
  EXPECT_EQ(frame->ParameterText(), opened);
  EXPECT_TRUE(Logged("[Ssftsize]に誤りがあるようです。[Ssftsize]は 256 512 1024 2048 4096 "));

  // Fewer frames: a new geometry, the span back at 0 and a new single frame.
  frame->MoveSpanTo(40);
  edited = opened;
  const size_t at = edited.find("[RepeatTimes]=");
  edited.replace(at, edited.find(' ', at) - at, "[RepeatTimes]=50");
  UseParameterBlock(edited);
  EXPECT_EQ(frame->SoundWork()->m_frameCount, 50);
  EXPECT_EQ(frame->SoundAnalysis()->m_spanOffset, 0);
  EXPECT_EQ(Canvas(kStretchCanvas).m_waveCount, frame->SoundWork()->m_spanLength);
  EXPECT_EQ(frame->CurrentBlock(), frame->ParameterText());
  EXPECT_NE(frame->ParameterText().find("[RepeatTimes]=50 "), std::string::npos);
  EXPECT_EQ(Control<wxSlider>("spanSlider").GetValue(), 0);
}

}  // namespace
