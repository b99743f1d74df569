// The time-frequency calculation from the window: progress dialog, the result
// on the canvas, cancelling, the standard/restored switch, the pitch curves,
// and closing the window while the worker runs.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/progdlg.h>
#include <wx/uiaction.h>

#include <thread>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/modal_progress.h"
#include "app/my_app.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

bool Offers(const std::vector<PopupEntry>& entries, int id) {
  for (const PopupEntry& entry : entries)
    if (entry.id == id) return true;
  return false;
}

// Another thread can take the GUI lock: no calculation holds it.
bool GuiLockIsFree() {
  bool taken = false;
  std::thread probe([&] {
    wxCriticalSection& lock = MyApp::Get()->GuiLock();
    taken = lock.TryEnter();
    if (taken) lock.Leave();
  });
  probe.join();
  return taken;
}

class Calculation : public FrameTest {
 protected:
  // The sample with a short span so that a calculation takes little time.
  void OpenShortSpan(int frames) {
    Open(SamplePath());
    std::string block = frame->ParameterText();
    const size_t at = block.find("[RepeatTimes]=");
    block.replace(at, block.find(' ', at) - at, "[RepeatTimes]=" + std::to_string(frames));
    UseParameterBlock(block);
    ASSERT_EQ(frame->SoundWork()->m_frameCount, frames);
  }

  bool WaitForEnd() {
    return PumpUntil([&] { return !frame->IsCalculationRunning(); });
  }

  // Number of pixels of a colour in the main canvas's picture.
  int CountPixels(unsigned char r, unsigned char g, unsigned char b) const {
    const wxImage image = Canvas(kImageCanvas).PictureImage();
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = 0; x < image.GetWidth(); ++x)
        count += image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b;
    return count;
  }
};

TEST_F(Calculation, RunsToItsEndAndShowsTheRestoredImage) {
  OpenShortSpan(120);
  const size_t before = LogCount();
  CanvasAsks(WindowCommand::kTimeFrequency);
  ASSERT_NE(frame->ProgressDialog(), nullptr);
  EXPECT_EQ(frame->ProgressDialog()->GetLabel(), "Status dialog");
  EXPECT_FALSE(GuiLockIsFree());
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(LogSince(before), (std::vector<std::string>{"時間-周波数表示処理を開始しました。",
                                                        "時間-周波数表示処理を終了しました。"}));
  EXPECT_EQ(frame->ProgressDialog(), nullptr);
  EXPECT_TRUE(GuiLockIsFree());
  const myCanvasPanel& canvas = *&Canvas(kImageCanvas);
  const CWorkMemory& work = *frame->SoundWork();
  EXPECT_EQ(canvas.m_displayMode, kDisplayTimeFrequency);
  EXPECT_EQ(canvas.m_resultView, kViewRestored);
  EXPECT_EQ(canvas.m_tfData, work.m_restoredDb.data());
  EXPECT_EQ(canvas.m_tfFrames, 120);
  EXPECT_EQ(canvas.m_tfBins, 2048);
  EXPECT_EQ(canvas.m_pitchHz, nullptr);
  // Speech gives every shade between black and white somewhere in the image.
  const wxImage image = canvas.PictureImage();
  int grey = 0;
  for (int x = 0; x < image.GetWidth(); ++x) {
    const int y = image.GetHeight() / 2;
    const unsigned char v = image.GetRed(x, y);
    grey += v > 20 && v < 235 && v == image.GetGreen(x, y);
  }
  EXPECT_GT(grey, image.GetWidth() / 10);
  // Every restored value is at most 0 dB after alignment.
  for (double v : work.m_restoredDb) ASSERT_LE(v, 0.0);
}

TEST_F(Calculation, PitchCurvesComeWithTheOptionAndLeaveWithTheViewSwitch) {
  OpenShortSpan(150);
  Tick("tourWithImage", true);
  CanvasAsks(WindowCommand::kTimeFrequency);
  ASSERT_TRUE(WaitForEnd());
  const myCanvasPanel& canvas = *&Canvas(kImageCanvas);
  EXPECT_EQ(canvas.m_pitchHz, frame->SoundWork()->m_pitchHz.data());
  EXPECT_EQ(canvas.m_pitchCount, 150);
  const int coral = CountPixels(255, 127, 0);
  EXPECT_GT(coral, 20);

  // Right-clicking the image offers the other view; the switch redraws the
  // image without the curves.
  std::vector<PopupEntry> entries = canvas.MainMenuEntries();
  ASSERT_FALSE(entries.empty());
  EXPECT_TRUE(Offers(entries, kPopupShowStandard));
  wxCommandEvent standard(wxEVT_MENU, kPopupShowStandard);
  Canvas(kImageCanvas).ProcessWindowEvent(standard);
  Pump();
  EXPECT_EQ(canvas.m_resultView, kViewStandard);
  EXPECT_EQ(canvas.m_tfData, frame->SoundWork()->m_standardDb.data());
  EXPECT_TRUE(Offers(canvas.MainMenuEntries(), kPopupShowRestored));
  // Only the legend's "800Hz" would be coral now; the curves are gone.
  EXPECT_LT(CountPixels(255, 127, 0), coral / 2);
  CanvasAsks(WindowCommand::kShowRestored);
  EXPECT_EQ(canvas.m_tfData, frame->SoundWork()->m_restoredDb.data());
  // The pitch command draws them again on the shown view.
  CanvasAsks(WindowCommand::kPitch);
  EXPECT_GT(CountPixels(255, 127, 0), 20);
}

TEST_F(Calculation, CancelStopsAfterTheFrameInProgressAndShowsNothing) {
  Open(SamplePath());  // all 808 frames
  const size_t before = LogCount();
  CanvasAsks(WindowCommand::kTimeFrequency);
  ASSERT_NE(frame->ProgressDialog(), nullptr);
  ASSERT_NO_FATAL_FAILURE(PressProgressCancel());
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(LogSince(before), (std::vector<std::string>{"時間-周波数表示処理を開始しました。",
                                                        "時間-周波数表示処理を中断しました。"}));
  EXPECT_EQ(Canvas(kImageCanvas).m_tfData, nullptr);
  EXPECT_EQ(Canvas(kImageCanvas).m_displayMode, kDisplaySpectrum);
  EXPECT_TRUE(GuiLockIsFree());
  EXPECT_FALSE(frame->ImageIsCurrent());
  // The result switch has nothing to show, and the canvas takes the command again.
  CanvasAsks(WindowCommand::kShowStandard);
  EXPECT_EQ(Canvas(kImageCanvas).m_tfData, nullptr);
  EXPECT_TRUE(Canvas(kImageCanvas).m_hasData);
  EXPECT_TRUE(Offers(Canvas(kImageCanvas).MainMenuEntries(), kPopupTimeFrequency));
}

// (None starts under a take either: the guard's own tests hold that rule.)
TEST_F(Calculation, OnlyOneRunsAtATime) {
  OpenShortSpan(100);
  EXPECT_TRUE(frame->StartCalculation());
  EXPECT_FALSE(frame->StartCalculation());
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(GuiLockIsFree());
}

// Clicks through the display's input, as the learner's mouse makes them.
class ClicksOnTheDisplay : public Calculation {};

// While the progress dialog is up the window takes no clicks, as with any
// modal dialog, but it is not disabled: disabling greyed and redrew the whole
// window before and after every calculation.
TEST_F(ClicksOnTheDisplay, TheProgressDialogTakesTheApplicationsInput) {
  wxCheckBox* mute = &Control<wxCheckBox>("mute");
  wxUIActionSimulator learner;
  auto click = [&](wxWindow* window) {
    learner.MouseMove(window->GetScreenPosition() + wxPoint(6, window->GetSize().y / 2));
    learner.MouseClick();
  };
  const bool before = mute->GetValue();

  wxProgressDialog* dialog = NewApplicationModalProgress(
      "Status dialog", "Wait until the calculation terminates or press [Cancel]", 100, frame,
      wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
  Pump();
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_TRUE(frame->IsEnabled());
  EXPECT_TRUE(mute->IsEnabled());
  // The dialog lies over the window, not at the corner of the screen.
  EXPECT_TRUE(frame->GetScreenRect().Contains(dialog->GetScreenRect().GetTopLeft()));
  click(mute);
  // The server hands the clicks over in order: once Cancel has taken its
  // click, the one on the window has come and gone.
  wxWindow* cancel = wxWindow::FindWindowById(wxID_CANCEL, dialog);
  ASSERT_NE(cancel, nullptr);
  click(cancel);
  EXPECT_TRUE(PumpUntil([&] { return dialog->WasCancelled(); }, 20));
  EXPECT_EQ(mute->GetValue(), before);
  delete dialog;
  Pump();
  click(mute);
  EXPECT_TRUE(PumpUntil([&] { return mute->GetValue() != before; }, 20));

  // The calculation's own dialog is such a dialog.
  OpenShortSpan(100);
  CanvasAsks(WindowCommand::kTimeFrequency);
  ASSERT_NE(frame->ProgressDialog(), nullptr);
  EXPECT_TRUE(frame->IsEnabled());
  ASSERT_TRUE(WaitForEnd());
}

TEST_F(Calculation, MovingTheSpanReturnsToTheSpectrum) {
  OpenShortSpan(100);
  CanvasAsks(WindowCommand::kTimeFrequency);
  ASSERT_TRUE(WaitForEnd());
  Button(kIdStepRight);
  EXPECT_EQ(Canvas(kImageCanvas).m_displayMode, kDisplaySpectrum);
  EXPECT_TRUE(Offers(Canvas(kImageCanvas).MainMenuEntries(), kPopupTimeFrequency));
}

// Closing while the worker runs must neither crash nor leave the worker
// writing into a window that is gone.
TEST(CalculationShutdown, ClosingTheWindowStopsTheWorkerFirst) {
  auto* frame = new MyFrame("Kivrel");
  // A calculation that ends before the close plays its result; without a
  // sound device that is a message box, which must not wait for a click here.
  frame->SetPrompter(std::make_unique<ScriptedWindowPrompter>());
  frame->Show(true);
  frame->StartWithFile(wxString::FromUTF8(SamplePath().c_str()));
  Pump();
  ASSERT_TRUE(frame->StartCalculation());
  Pump(2);
  frame->Close(true);
  Pump();
  EXPECT_TRUE(GuiLockIsFree());
}

}  // namespace
