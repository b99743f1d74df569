// A learner finding their way: a window that fits a laptop, the whole-episode
// strip and the jump field that take them to a time, the keys, the redraw
// after a resize, the settings that outlive the window, and files dropped on it.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dnd.h>
#include <wx/filehistory.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <functional>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// Samples per second of the generated episode. It also decides where a typed sample position
// lands: 32000 / 16000 is 2 s.
constexpr int kRate = 16000;

// The helpers build events by hand and send them through ProcessWindowEvent, so the tests need no
// real pointer or keyboard. Mouse, Key and Resize each end with Pump(), which lets deferred work
// run before the test reads the state.
class FindingYourWay : public FrameTest {
 protected:
  // A ten-minute episode: long enough that blocks and times matter.
  std::string LongEpisode() {
    // The file is written only when it is missing, so tests can share it. A new length or tone
    // under the same name has no effect while an old file is still there.
    const std::string path = TempPath("ten-minutes.wav");
    if (!wxFileExists(path)) WriteTone(path, 600 * kRate, kRate, 180);
    return path;
  }

  void Resize(int width, int height) {
    frame->SetSize(width, height);
    // A window manager may apply a new size later, so this waits for it. The result is not checked
    // here: a size that is never reached shows up in the callers' own expectations.
    PumpUntil([&] { return frame->GetSize() == wxSize(width, height); }, 5);
    // Forces the sizers to run, so that the control rectangles belong to the new size before a
    // test measures them.
    frame->Layout();
    Pump();
  }

  // Takes x and y in the client coordinates of `window`. The button state travels with the event,
  // which is how a drag (motion with leftDown true) differs from plain hovering.
  void Mouse(wxWindow* window, wxEventType type, int x, int y, bool leftDown) {
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.m_leftDown = leftDown;
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
    Pump();
  }

  void Key(int code, int modifiers = wxMOD_NONE) {
    // The hook event goes straight to the frame, whatever has the focus. Of the modifiers only
    // wxMOD_SHIFT is carried over.
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
    Pump();
  }

  // m_startPos counts samples. The cast comes before the division to keep the fraction: 8000
  // samples at 16000 Hz give 0.5, not 0.
  double BlockStartSeconds() const { return double(frame->SoundAnalysis()->m_startPos) / frame->SoundAnalysis()->m_sampleRate; }
  std::string StatusReadout() const { return std::string(frame->GetStatusBar()->GetStatusText(1).utf8_str()); }
};

// Every control of the window, found by walking its children.
void ForEachControl(wxWindow* parent, const std::function<void(wxWindow*)>& visit) {
  // Depth first, a control before its own children; `parent` itself is not visited.
  for (wxWindow* child : parent->GetChildren()) {
    visit(child);
    ForEachControl(child, visit);
  }
}

TEST_F(FindingYourWay, EveryControlFitsALaptopScreenAndTheOldSize) {
  const wxSize minimum = frame->GetMinSize();
  EXPECT_LE(minimum.x, 1280);
  EXPECT_LE(minimum.y, 720);
  Open(SamplePath());
  // Measured at the 1035-pixel size and compared after the loop, when the window still has the
  // last size, 1366 pixels wide. The last size in the list must therefore stay wider than 1035.
  int logWidthAtSmall = 0;
  for (const wxSize size : {wxSize(1280, 720), wxSize(1035, 796), wxSize(1366, 768)}) {
    SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
    Resize(size.x, size.y);
    const wxRect client(wxPoint(0, 0), frame->ControlPanel()->GetClientSize());
    ForEachControl(frame->ControlPanel(), [&](wxWindow* control) {
      // GetRect() is relative to the direct parent, so only direct children of the panel can be
      // compared with its client rectangle. Hidden controls have no place to check.
      if (!control->IsShown() || control->GetParent() != frame->ControlPanel()) return;
      const std::string name = std::string(control->GetLabel().utf8_str()) + " (" +
                               std::string(wxString(control->GetClassInfo()->GetClassName()).utf8_str()) + ")";
      const wxRect rect = control->GetRect();
      EXPECT_TRUE(client.Contains(rect)) << name << " at " << rect.x << "," << rect.y << " " << rect.width << "x"
                                         << rect.height;
      // Buttons, choices and boxes show their whole text.
      if (dynamic_cast<wxButton*>(control)) {
        // The "&" of a mnemonic is not drawn, so it is stripped before measuring. The 16 pixels
        // leave room for the border: a 60-pixel text needs a button of at least 76.
        EXPECT_GE(rect.width, control->GetTextExtent(wxStripMenuCodes(control->GetLabel())).x + 16) << name;
        EXPECT_GE(rect.height, control->GetBestSize().y) << name;
      } else if (dynamic_cast<wxChoice*>(control) || dynamic_cast<wxCheckBox*>(control)) {
        EXPECT_GE(rect.width, control->GetBestSize().x) << name;
        EXPECT_GE(rect.height, control->GetBestSize().y) << name;
      }
    });
    EXPECT_GE(Control<wxListBox>("log").GetCountPerPage(), 6);
    if (size.x == 1035) logWidthAtSmall = Control<wxListBox>("log").GetSize().x;
  }
  // The log widens with the window.
  EXPECT_GT(Control<wxListBox>("log").GetSize().x, logWidthAtSmall);
}

TEST_F(FindingYourWay, TheStripAndTheJumpFieldGoToATime) {
  Open(LongEpisode());
  ASSERT_TRUE(frame->SoundReady());
  Resize(1280, 720);
  myCanvasPanel* strip = &Canvas(kEpisodeStripCanvas);
  const int width = strip->GetClientSize().x;
  // Block length in seconds, needed because a click gives the block's centre while m_startPos is
  // its start.
  const double block = double(frame->SoundAnalysis()->m_executionSize) / kRate;
  // A click in the middle of the strip centres the block on minute 5.
  Mouse(strip, wxEVT_LEFT_DOWN, 2 + (width - 4) / 2, 10, true);
  Mouse(strip, wxEVT_LEFT_UP, 2 + (width - 4) / 2, 10, false);
  // The start lies half a block before the centre. The tolerance is one pixel of time plus
  // rounding: on a strip 1204 pixels wide, 600 s over 1200 pixels is 0.5 s.
  EXPECT_NEAR(BlockStartSeconds(), 300 - block / 2, 600.0 / (width - 4) + 0.01);
  // Only the whole seconds of the start have to appear in the field: a start of 297.6 s is looked
  // up as "297".
  EXPECT_NE(std::string(Control<wxTextCtrl>("position").GetValue().utf8_str()).find(std::to_string(int(BlockStartSeconds()))),
            std::string::npos)
      << Control<wxTextCtrl>("position").GetValue();
  // Dragging scrubs: the block follows the pointer.
  Mouse(strip, wxEVT_LEFT_DOWN, 2 + (width - 4) / 4, 10, true);
  // The press was at a quarter (150 s) and this motion goes to three quarters (450 s), so the
  // expectation below fails if the block stays where the button went down.
  Mouse(strip, wxEVT_MOTION, 2 + (width - 4) * 3 / 4, 10, true);
  Mouse(strip, wxEVT_LEFT_UP, 2 + (width - 4) * 3 / 4, 10, false);
  EXPECT_NEAR(BlockStartSeconds(), 450 - block / 2, 600.0 / (width - 4) + 0.01);
  // The status bar says what time is under the pointer.
  Mouse(strip, wxEVT_MOTION, 2 + (width - 4) / 2, 10, false);
  const std::string readout = StatusReadout();
  int minutes = 0, seconds = 0, hundredths = 0;
  // A result of 3 means that all three numbers were read. Without this check, a readout in another
  // form would leave zeros to be compared.
  ASSERT_EQ(std::sscanf(readout.c_str(), "時間 %d:%d.%d", &minutes, &seconds, &hundredths), 3) << readout;
  EXPECT_NEAR(minutes * 60 + seconds + hundredths / 100.0, 300, 600.0 / (width - 4) + 0.01) << readout;

  // A typed time, in each of its forms, and Enter.
  struct Case {
    const char* text;
    double seconds;
  };
  // "0:07:03" is 7 * 60 + 3 = 423 s. "32000" has no colon either, but lands at 2 s as a sample
  // position, unlike "90". It has to stay the last case, because the checks after the loop start
  // from 2 s.
  for (const Case& c : {Case{"90", 90}, Case{"1:30", 90}, Case{"0:07:03", 423}, Case{"32000", 2}}) {
    Type("jump", c.text);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, Control<wxTextCtrl>("jump").GetId());
    enter.SetEventObject(&Control<wxTextCtrl>("jump"));
    Control<wxTextCtrl>("jump").ProcessWindowEvent(enter);
    Pump();
    EXPECT_DOUBLE_EQ(BlockStartSeconds(), c.seconds) << c.text;
  }
  const size_t before = LogCount();
  Type("jump", "1:75");
  wxCommandEvent enter(wxEVT_TEXT_ENTER, Control<wxTextCtrl>("jump").GetId());
  Control<wxTextCtrl>("jump").ProcessWindowEvent(enter);
  Pump();
  // 75 is no valid seconds part, so the text is refused: the block stays at the 2 s left by the
  // last case, and exactly one log line explains why.
  EXPECT_DOUBLE_EQ(BlockStartSeconds(), 2);
  ASSERT_EQ(LogSince(before).size(), 1u);
  EXPECT_EQ(LogSince(before)[0].rfind("移動先が読めません。", 0), 0u);
  // The jump buttons take times too: ">>>>" by 1:00.
  Type("jump", "1:00");
  // The step is added to the current position: 2 s plus 60 s is 62 s.
  Button(kIdJumpRight);
  EXPECT_DOUBLE_EQ(BlockStartSeconds(), 62);
}

TEST_F(FindingYourWay, KeysMoveThroughTheEpisode) {
  Open(LongEpisode());
  ASSERT_TRUE(frame->SoundReady());
  // In samples, like m_startPos, so the page keys can be checked exactly: two pages down give 2 *
  // block, one page up gives block.
  const int block = frame->SoundAnalysis()->m_executionSize;
  Key(WXK_PAGEDOWN);
  Key(WXK_PAGEDOWN);
  EXPECT_EQ(frame->SoundAnalysis()->m_startPos, 2 * block);
  Key(WXK_PAGEUP);
  EXPECT_EQ(frame->SoundAnalysis()->m_startPos, block);
  // The arrow keys move the span inside the block. Right and Left must be equal steps, since Left
  // has to restore this value exactly.
  const int span = frame->SoundAnalysis()->m_spanOffset;
  Key(WXK_RIGHT);
  EXPECT_GT(frame->SoundAnalysis()->m_spanOffset, span);
  Key(WXK_LEFT);
  EXPECT_EQ(frame->SoundAnalysis()->m_spanOffset, span);
  Key(WXK_HOME);
  EXPECT_EQ(frame->SoundAnalysis()->m_startPos, 0);
  // In a text field the keys are the field's.
  Key(WXK_PAGEDOWN);
  // The page key just before moved the block from 0 to one block. If the next one reached the
  // frame as well, the position would be 2 * block.
  Control<wxTextCtrl>("dictation").SetFocus();
  Pump();
  // The desktop may not grant the focus, for instance to an inactive window. The check is then
  // skipped, because the key would rightly move the block.
  if (wxWindow::FindFocus() == &Control<wxTextCtrl>("dictation")) {
    Key(WXK_PAGEDOWN);
    EXPECT_EQ(frame->SoundAnalysis()->m_startPos, block);
  }
}

TEST_F(FindingYourWay, ThePicturesFollowAResizeByThemselves) {
  Open(SamplePath());
  Resize(1280, 720);
  // Lets the redraw of the first resize finish before the log is counted, so that any new line
  // belongs to the second one.
  PumpUntil([&] { return !Canvas(kImageCanvas).IsCanvasSizeChanged(); }, 5);
  const size_t before = LogCount();
  Resize(1100, 760);
  EXPECT_TRUE(PumpUntil([&] {
    return !Canvas(kImageCanvas).IsCanvasSizeChanged() && !Canvas(kEpisodeStripCanvas).IsCanvasSizeChanged() &&
           !Canvas(kStretchCanvas).IsCanvasSizeChanged();
  }, 5));
  // The cleared flags alone would not prove a redraw; the picture must also have the new size.
  EXPECT_EQ(Canvas(kImageCanvas).PictureImage().GetSize(), Canvas(kImageCanvas).GetClientSize());
  // Quietly: the log is for what the learner did.
  EXPECT_TRUE(LogSince(before).empty()) << ::testing::PrintToString(LogSince(before));
  // "&再描画" still redraws on demand.
  Button(kIdRestore);
  EXPECT_TRUE(Logged("データを再描画しました。"));
}

TEST_F(FindingYourWay, SettingsOutliveTheWindow) {
  const std::string episode = SamplePath();
  OpenThroughDialog(episode);
  ASSERT_TRUE(frame->SoundReady());
  Choose("method", 2);
  Choose("priorityLimit", 1);
  Choose("tourMode", 1);
  Tick("mute", true);
  Tick("normalVolume", false);
  Choose("playSpeed", 3);  // 0.7
  Resize(1200, 730);
  // A forced close cannot be vetoed. wxWidgets deletes a closed frame later, from the event loop,
  // so Pump() has to run before the next window is made. Until then `frame` must not be used.
  frame->Close(true);
  Pump();

  // The fixture's `frame` and `prompter` are both replaced, so the helpers below act on the new
  // window. The raw prompter pointer is taken before ownership moves into the frame.
  frame = new MyFrame("Kivrel");
  auto scripted = std::make_unique<ScriptedWindowPrompter>();
  prompter = scripted.get();
  frame->SetPrompter(std::move(scripted));
  frame->Show(true);
  Pump();
  EXPECT_EQ(Control<wxChoice>("method").GetSelection(), 2);
  EXPECT_EQ(Control<wxChoice>("priorityLimit").GetSelection(), 1);
  EXPECT_EQ(Control<wxChoice>("tourMode").GetSelection(), 1);
  EXPECT_TRUE(Control<wxCheckBox>("mute").GetValue());
  EXPECT_FALSE(Control<wxCheckBox>("normalVolume").GetValue());
  EXPECT_DOUBLE_EQ(frame->PlaySpeed(), 0.7);
  EXPECT_EQ(frame->GetSize(), wxSize(1200, 730));
  // The recent-files menu offers the episode, and opens it.
  ASSERT_EQ(frame->RecentMenu()->GetMenuItemCount(), 1u);
  EXPECT_NE(frame->RecentMenu()->FindItemByPosition(0)->GetItemLabelText().Find("sample.wav"), wxNOT_FOUND);
  Menu(kIdRecentFirst);
  EXPECT_TRUE(frame->SoundReady());
  EXPECT_EQ(frame->GetTitle(), "sample.wav - Kivrel");
  // The open dialog starts in the episode's folder.
  prompter->files.push_back(std::nullopt);
  Menu(kIdOpenMenu);
  // No file is offered to the dialog, as only the folder it was asked to start in matters here.
  EXPECT_EQ(prompter->openFolder, std::string(KIVREL_SAMPLE_DIR));
}

TEST_F(FindingYourWay, AFileDroppedOnTheWindowOpens) {
  // Calling the drop target directly stands in for a real drag from a file manager; 10, 10 is the
  // drop position.
  auto* drop = dynamic_cast<wxFileDropTarget*>(Canvas(kImageCanvas).GetDropTarget());
  ASSERT_NE(drop, nullptr);
  wxArrayString files;
  files.Add(wxString::FromUTF8(SamplePath().c_str()));
  EXPECT_TRUE(drop->OnDropFiles(10, 10, files));
  EXPECT_TRUE(PumpUntil([&] { return frame->SoundReady(); }, 10));
  EXPECT_EQ(frame->GetTitle(), "sample.wav - Kivrel");
  // Two files at once open neither.
  files.Add(files[0]);
  // Returning false tells the toolkit that the drop was not accepted.
  EXPECT_FALSE(drop->OnDropFiles(10, 10, files));
  EXPECT_TRUE(Logged("ファイルは 1 つずつドロップしてください。"));
}

TEST_F(FindingYourWay, SenseModeAndLevelRangeWithoutEditingText) {
  Open(SamplePath());
  ASSERT_TRUE(frame->SoundReady());
  Choose("senseMode", 1);
  // The choice must reach both the working state and the parameter text, which are checked
  // separately.
  EXPECT_EQ(frame->SoundWork()->m_senseMode, 1);
  EXPECT_NE(frame->CurrentBlock().find("[SenseMode(normal or fine)]= fine"), std::string::npos);
  // Fitting the level range needs a picture first.
  Button(kIdFitLevels);
  EXPECT_TRUE(Logged("先に「&時間-周波数表示」で画像を計算してください。"));
  // Calculate a short span in fine mode, then fit.
  std::string block = frame->CurrentBlock();
  // Replaces everything from the key to the next space, so "[RepeatTimes]=100 " becomes
  // "[RepeatTimes]=40 " and the rest of the block stays as it was. If the key were absent,
  // replace() would throw.
  const size_t at = block.find("[RepeatTimes]=");
  block.replace(at, block.find(' ', at) - at, "[RepeatTimes]=40");
  UseParameterBlock(block);
  ASSERT_EQ(frame->SoundWork()->m_frameCount, 40);
  // The block was taken after fine mode was chosen, so applying it must leave the choice on fine.
  EXPECT_EQ(Control<wxChoice>("senseMode").GetSelection(), 1);
  CanvasAsks(WindowCommand::kTimeFrequency);
  ASSERT_TRUE(PumpUntil([&] { return !frame->IsCalculationRunning(); }, 20)) << ::testing::PrintToString(Log());
  Pump();
  const double lowBefore = frame->SoundAnalysis()->m_dbLow;
  Button(kIdFitLevels);
  EXPECT_NE(frame->SoundAnalysis()->m_dbLow, lowBefore);
  // However even the picture is, the fitted range has to span at least 20 dB.
  EXPECT_GE(frame->SoundAnalysis()->m_dbHigh - frame->SoundAnalysis()->m_dbLow, 20);
  // Both limits appear with one decimal: -62.34 and -12.5 are looked up as "[-62.3,-12.5]".
  char range[64];
  std::snprintf(range, sizeof range, "[dBRnage]=[%.1f,%.1f]", frame->SoundAnalysis()->m_dbLow, frame->SoundAnalysis()->m_dbHigh);
  EXPECT_NE(frame->CurrentBlock().find(range), std::string::npos) << frame->CurrentBlock();
}

}  // namespace
