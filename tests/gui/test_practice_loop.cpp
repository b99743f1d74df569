// The practice loop as a learner goes through it: show a memo, hear the model,
// record a take, look at both, tour the memos. Each test uses the window's
// commands and checks what reaches the sound device, what the memo file holds
// when the companion program reads it, the files on disk and the log.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <regex>

#include "analysis/wav_para.h"
#include "session/command_guard.h"
#include "app/frame_sound.h"
#include "app/ui_text.h"
#include "canvas/canvas_interaction.h"
#include "canvas/drag_shape.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"
#include "memo_fixture.h"
#include "memos/memo_file.h"
#include "memos/memo_tour.h"
#include "platform/file_util.h"
#include "sound/sound_test_support.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

using Clock = std::chrono::steady_clock;

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class PracticeLoop : public FrameTest {
 protected:
  void TearDown() override {
    FrameTest::TearDown();
    alsa.reset();
  }

  // The bundled speech as lesson.wav in a folder of its own, with the sound
  // device playing into a file and recording from `input`.
  void Lesson(const std::vector<int16_t>& input = {}) {
    alsa = std::make_unique<AlsaFileDevice>(dir, input.empty() ? Signature(400000) : input);
    ASSERT_TRUE(PortAudioSoundSystem().HasOutput());
    // The bundled speech twice over: longer than one execution block, so that
    // the block moves.
    const std::vector<int16_t> once = Samples16(ReadBytes(SamplePath()), 44);
    speech = once;
    speech.insert(speech.end(), once.begin(), once.end());
    WavSpec spec;
    spec.sampleRate = 44100;
    ASSERT_TRUE(WriteFile(dir.File("lesson.wav"), MakeWavBytes(spec, speech)));
  }
  // Three one-second memos from a transcript, imported by opening it.
  void ImportThreeMemos() {
    std::ofstream(dir.File("lesson.trn"), std::ios::binary) << "1 0.5-1.5 first\n2 2.5-3.5 second\n3 4.5-5.5 third\n";
    Open(dir.File("lesson.trn"));
    ASSERT_TRUE(frame->SoundReady());
    ASSERT_EQ(frame->Memos().Count(), 3u);
    Tick("normalVolume", false);
    Tick("mute", false);
    Tick("tourWithImage", false);
  }
  std::string RecordTake() { return RecordTakeWithButton(); }
  // Takes are named to the second: the next one waits for a new second.
  static void NextSecond() {
    const std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now) wxMilliSleep(20);
  }
  // Whatever plays has reached the device file.
  bool PlaybackEnded() {
    Playback& playback = frame->Sound().Play();
    return PumpUntil([&] { return !playback.Sound() || !playback.Sound()->IsPlaying(); }, 30);
  }
  bool WaitForCalculation() {
    return PumpUntil([&] { return !frame->IsCalculationRunning(); }, 120);
  }
  // The model's stretch (its span in the file) reached the device in the
  // last stream played (the device writes each stream into its file afresh).
  bool ModelStretchPlayed() {
    const CWavPara& wave = *frame->SoundAnalysis();
    const long start = long(wave.m_startPos) + wave.m_spanOffset + 2000;
    if (start + 2000 > long(speech.size())) return false;
    const std::vector<int16_t> stretch(speech.begin() + start, speech.begin() + start + 2000);
    const std::vector<int16_t> played = alsa->Played();
    return FindRun(played, stretch) >= 0;
  }
  void Drag(myCanvasPanel* canvas, int fromX, int toX) {
    for (auto [type, x, held] : {std::tuple{wxEVT_LEFT_DOWN, fromX, true}, std::tuple{wxEVT_MOTION, (fromX + toX) / 2, true},
                                 std::tuple{wxEVT_MOTION, toX, true}, std::tuple{wxEVT_LEFT_UP, toX, false}}) {
      wxMouseEvent event(type);
      event.SetPosition(wxPoint(x, 20));
      event.m_leftDown = held;
      canvas->OnMouseEvent(event);
      Pump(1);
    }
  }

  TempDir dir{"practiceloop"};
  std::unique_ptr<AlsaFileDevice> alsa;
  std::vector<int16_t> speech;
};

// Memos a second long are shown about a second and a half apart (their
// stretch plus half a second), not paced by the ten-second block around them.
TEST_F(PracticeLoop, TourOfOneSecondMemosIsPacedByTheirStretch) {
  ASSERT_NO_FATAL_FAILURE(Lesson());
  ASSERT_NO_FATAL_FAILURE(ImportThreeMemos());
  std::vector<Clock::time_point> shown;
  int last = -1;
  Button(kIdMemoTour);
  ASSERT_TRUE(Busy(kBusyTouring));
  ASSERT_TRUE(PumpUntil([&] {
    if (frame->ShownMemo() != last && frame->ShownMemo() >= 0) {
      last = frame->ShownMemo();
      shown.push_back(Clock::now());
    }
    return !Busy(kBusyTouring);
  }, 60));
  ASSERT_EQ(shown.size(), 3u);
  for (size_t i = 1; i < shown.size(); ++i) {
    const double gap = std::chrono::duration<double>(shown[i] - shown[i - 1]).count();
    EXPECT_GT(gap, 1.2) << i;
    EXPECT_LT(gap, 8.0) << i;  // a ten-second block would make it 10.5 s; a busy machine adds a little
  }
  EXPECT_TRUE(ModelStretchPlayed());
}

// In record mode the tour records a take for every memo, and each take is
// noted in its own memo, saved, and listed again when the file is reopened.
TEST_F(PracticeLoop, RecordModeTourNotesEveryTakeInItsMemo) {
  ASSERT_NO_FATAL_FAILURE(Lesson());
  ASSERT_NO_FATAL_FAILURE(ImportThreeMemos());
  Choose("tourMode", kTourRecord);
  Button(kIdMemoTour);
  ASSERT_TRUE(PumpUntil([&] { return !Busy(kBusyTouring); }, 90));
  ASSERT_FALSE(Busy(kBusyRecording));

  const std::vector<std::string> memos = MemosAsRead(dir.File("lesson.wmo"));
  ASSERT_EQ(memos.size(), 3u);
  std::regex take(R"(\[SoundMemo\]=(\d{8}-\d{6}\.wav))");
  for (size_t i = 0; i < memos.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(memos[i], match, take)) << "memo " << i << ": " << memos[i];
    EXPECT_TRUE(PathExists(dir.File("lesson-" + match[1].str()))) << match[1];
  }
  // Reopened, the first memo lists its take.
  Open(dir.File("lesson.wav"));
  ShowMemoByRequest(0);
  EXPECT_EQ(Control<wxChoice>("takes").GetCount(), 1u);
}

// With no memo shown, a take gets a memo of its own as an item, so deleting
// it leaves the memo and the later takes in place.
TEST_F(PracticeLoop, TakeWithNoMemoShownIsAnItemOfANewMemo) {
  ASSERT_NO_FATAL_FAILURE(Lesson());
  Open(dir.File("lesson.wav"));
  ASSERT_TRUE(frame->SoundReady());
  const std::string first = RecordTake();
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(frame->Memos().Count(), 1u);
  NextSecond();
  const std::string second = RecordTake();
  ASSERT_FALSE(second.empty());
  ASSERT_NE(first, second);

  std::vector<std::string> memos = MemosAsRead(dir.File("lesson.wmo"));
  ASSERT_EQ(memos.size(), 1u);
  EXPECT_NE(memos[0].find("\"item\":0,\"content\":\"Create by Kivrel for SoundMemo\""), std::string::npos) << memos[0];
  EXPECT_EQ(CountOf(memos[0], "[SoundMemo]="), 2);

  // Delete the first take: choose it, press the delete button.
  ChooseText("takes", first);
  prompter->questions.AddAnswer(PromptAnswer::kYes);  // "録音データ ... を消去しますか？"
  Button(kIdRecDel);
  EXPECT_FALSE(PathExists(dir.File("lesson-" + first)));
  EXPECT_TRUE(PathExists(dir.File("lesson-" + second)));
  memos = MemosAsRead(dir.File("lesson.wmo"));
  ASSERT_EQ(memos.size(), 1u);
  EXPECT_EQ(memos[0].find(first), std::string::npos);
  EXPECT_NE(memos[0].find("[SoundMemo]=" + second), std::string::npos);
  EXPECT_EQ(frame->Memos().Count(), 1u);
}

// After the take's own picture, showing a memo still plays the model's
// stretch, and the take's " selected." line is written once.
TEST_F(PracticeLoop, MemoShownAfterTheTakesPictureStillPlaysTheModel) {
  ASSERT_NO_FATAL_FAILURE(Lesson());
  ASSERT_NO_FATAL_FAILURE(ImportThreeMemos());
  ShowMemoByRequest(1);
  const std::string take = RecordTake();
  ASSERT_FALSE(take.empty());
  Canvas(kTakeImageCanvas).RunPopupCommand(kPopupRecordingTimeFrequency);
  ASSERT_TRUE(WaitForCalculation());
  ASSERT_TRUE(Logged("時間-周波数表示処理を終了しました。"));

  ASSERT_TRUE(PlaybackEnded());
  // The device writes each stream into its file afresh: start from none.
  std::remove(alsa->out().c_str());
  const size_t from = LogCount();
  ShowMemoByRequest(1);
  const bool played = PlaybackEnded() && ModelStretchPlayed();
  const std::vector<std::string> lines = LogSince(from);
  std::string log;
  for (const std::string& line : lines) log += line + "\n";
  ASSERT_TRUE(played) << log;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "no data to play."), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), take + " selected."), 1);
}

// While a tour runs, the picture, playback and pitch commands are refused at
// once (no calculation starts under the tour), and the tour goes on.
TEST_F(PracticeLoop, CommandsDuringATourAreRefusedAndTheWindowAnswers) {
  ASSERT_NO_FATAL_FAILURE(Lesson());
  ASSERT_NO_FATAL_FAILURE(ImportThreeMemos());
  Button(kIdMemoTour);
  ASSERT_TRUE(PumpUntil([&] { return frame->ShownMemo() == 0; }, 10));
  const size_t from = LogCount();
  const auto start = Clock::now();
  Canvas(kImageCanvas).RunPopupCommand(kPopupTimeFrequency);
  Canvas(kImageCanvas).RunPopupCommand(kPopupPitch);
  Canvas(kStretchCanvas).RunPopupCommand(kPopupPlay);
  Canvas(kStretchCanvas).RunPopupCommand(kPopupStop);
  Canvas(kTakeStretchCanvas).RunPopupCommand(kPopupPlayRecording);
  Menu(kIdPlay);
  Button(kIdRec);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_LT(took, 2.0);
  EXPECT_FALSE(frame->IsCalculationRunning());
  EXPECT_FALSE(Busy(kBusyRecording));
  for (const std::string& line : LogSince(from)) EXPECT_NE(line, "時間-周波数表示処理を開始しました。");
  EXPECT_TRUE(Busy(kBusyTouring));
  ASSERT_TRUE(PumpUntil([&] { return !Busy(kBusyTouring); }, 60));
  EXPECT_TRUE(Logged(tour_messages::kEnding));
  // Afterwards the same command works.
  CanvasAsks(WindowCommand::kTimeFrequency);
  EXPECT_TRUE(WaitForCalculation());
  EXPECT_TRUE(Logged("時間-周波数表示処理を終了しました。"));
}

int RepeatTimes(const std::string& block) {
  std::smatch match;
  static const std::regex repeat(R"(\[RepeatTimes\]=(\d+))");
  return std::regex_search(block, match, repeat) ? std::stoi(match[1].str()) : -1;
}

// A memo's title does not outlive the picture it stood on; a chosen range is
// released by "|<"; a range dragged on the take's picture completes.
TEST_F(PracticeLoop, RangesAreSetAndReleasedAndTheCanvasKeepsNoStaleTitle) {
  ASSERT_NO_FATAL_FAILURE(Lesson());
  ASSERT_NO_FATAL_FAILURE(ImportThreeMemos());
  myCanvasPanel* wave = &Canvas(kStretchCanvas);
  const int width = wave->GetClientSize().x;
  ShowMemoByRequest(0);
  ASSERT_FALSE(Canvas(kImageCanvas).m_shapes.empty());
  Drag(wave, width / 4, width / 2);
  ASSERT_TRUE(Logged("再生位置を設定しました。"));
  wave->RunPopupCommand(kPopupSetRange);
  EXPECT_TRUE(Canvas(kImageCanvas).m_shapes.empty());
  EXPECT_EQ(Canvas(kImageCanvas).ShapeAt(wxPoint(int(0.1 * Canvas(kImageCanvas).GetClientSize().x) + 2,
                                                  int(0.2 * Canvas(kImageCanvas).GetClientSize().y) + 2)),
            nullptr);

  prompter->questions.AddAnswer(PromptAnswer::kYes);  // save the imported memos
  Open(dir.File("lesson.wav"));
  const int whole = RepeatTimes(frame->CurrentBlock());
  ASSERT_GT(whole, 0);
  Drag(wave, width / 4, width / 2);
  wave->RunPopupCommand(kPopupSetRange);
  EXPECT_LT(RepeatTimes(frame->CurrentBlock()), whole);
  Button(kIdJumpToStart);
  EXPECT_EQ(RepeatTimes(frame->CurrentBlock()), whole);

  // A drag on the take's picture ends like one on the model's.
  const std::string take = RecordTake();
  ASSERT_FALSE(take.empty());
  Canvas(kTakeImageCanvas).RunPopupCommand(kPopupRecordingTimeFrequency);
  ASSERT_TRUE(WaitForCalculation());
  myCanvasPanel* takePicture = &Canvas(kTakeImageCanvas);
  const int takeWidth = takePicture->GetClientSize().x;
  const size_t from = LogCount();
  Drag(takePicture, takeWidth / 4, takeWidth / 2);
  const std::vector<std::string> lines = LogSince(from);
  std::string log;
  for (const std::string& line : lines) log += line + "\n";
  EXPECT_NE(std::find(lines.begin(), lines.end(), "再生位置を設定しました。"), lines.end()) << log;
}

// Deleting a memo with a take writes the memo file without it.
TEST_F(PracticeLoop, DeletedMemoIsGoneFromTheFileWhenReopened) {
  ASSERT_NO_FATAL_FAILURE(Lesson());
  ASSERT_NO_FATAL_FAILURE(ImportThreeMemos());
  ShowMemoByRequest(1);
  const std::string take = RecordTake();
  ASSERT_FALSE(take.empty());
  ASSERT_EQ(MemosAsRead(dir.File("lesson.wmo")).size(), 3u);
  prompter->questions.AddAnswer(PromptAnswer::kYes);  // the take goes with the memo
  CanvasAsks(WindowCommand::kDeleteMemo, 1, 0);
  EXPECT_FALSE(PathExists(dir.File("lesson-" + take)));
  const std::vector<std::string> memos = MemosAsRead(dir.File("lesson.wmo"));
  ASSERT_EQ(memos.size(), 2u);
  for (const std::string& memo : memos) EXPECT_EQ(memo.find(take), std::string::npos);
  Open(dir.File("lesson.wav"));
  EXPECT_EQ(frame->Memos().Count(), 2u);
}

// A memo file may name any file beside the sound as a take: deleting such a
// "take" removes it from the list, never the file.
TEST_F(PracticeLoop, TakeThatIsNotATakeFileIsNeverDeleted) {
  ASSERT_NO_FATAL_FAILURE(Lesson());
  ASSERT_TRUE(WriteFile(dir.File("lesson-EditedScript.txt"), std::vector<uint8_t>{'h', 'i', '\n'}));
  Memo memo = MakeMemo("title", 0.1f, 0);
  CArchMemo hostile = memo.m_items.front();
  hostile.m_content = "[SoundMemo]=EditedScript.txt ";
  hostile.m_itemNo = 1;
  memo.m_items.push_back(hostile);
  MemoList list;
  list.Append(memo);
  std::ofstream(dir.File("lesson.wmo"), std::ios::binary) << SerializeMemoFile(list);
  Open(dir.File("lesson.wav"));
  ShowMemoByRequest(0);
  ASSERT_EQ(Control<wxChoice>("takes").GetCount(), 1u);
  prompter->questions.AddAnswer(PromptAnswer::kYes);  // "録音データ ... を消去しますか？"
  Button(kIdRecDel);
  EXPECT_TRUE(PathExists(dir.File("lesson-EditedScript.txt")));
  EXPECT_EQ(Control<wxChoice>("takes").GetCount(), 0u);
}

// Memo changes are undone and redone from the edit menu, and the title
// marks the episode while its memos are not saved.
TEST_F(PracticeLoop, MemoChangesUndoAndRedoAndTheTitleMarksWhatIsUnsaved) {
  ASSERT_NO_FATAL_FAILURE(Lesson());
  ASSERT_NO_FATAL_FAILURE(ImportThreeMemos());
  EXPECT_EQ(frame->GetTitle(), "lesson.wav * - Kivrel");
  Button(kIdSave);
  EXPECT_EQ(frame->GetTitle(), "lesson.wav - Kivrel");

  ShowMemoByRequest(0);
  myCanvasPanel* canvas = &Canvas(kImageCanvas);
  canvas->m_recordMenusOnly = true;
  wxMouseEvent right(wxEVT_RIGHT_DOWN);
  right.SetPosition(wxPoint(300, 120));
  right.m_rightDown = true;
  canvas->OnMouseEvent(right);
  prompter->questions.AddText(std::string("[pause here]"));
  canvas->RunPopupCommand(kPopupAddMemo);
  ASSERT_EQ(frame->Memos().At(0).m_items.size(), 2u);
  EXPECT_EQ(frame->GetTitle(), "lesson.wav * - Kivrel");
  CanvasAsks(WindowCommand::kDeleteMemo, 1, 0);
  ASSERT_EQ(frame->Memos().Count(), 2u);
  ASSERT_EQ(Canvas(kEpisodeStripCanvas).m_shapes.size(), 2u);

  Menu(kIdUndo);  // the second memo is back, with its marker
  EXPECT_EQ(frame->Memos().Count(), 3u);
  EXPECT_EQ(Canvas(kEpisodeStripCanvas).m_shapes.size(), 3u);
  Menu(kIdUndo);  // the item goes, from the list and from the picture
  EXPECT_EQ(frame->Memos().At(0).m_items.size(), 1u);
  for (const auto& shape : canvas->m_shapes) EXPECT_NE(shape->m_text, "[pause here]");
  Menu(kIdRedo);
  EXPECT_EQ(frame->Memos().At(0).m_items.size(), 2u);
  EXPECT_TRUE(Logged("メモの変更をやり直しました。"));

  Button(kIdSave);
  EXPECT_EQ(frame->GetTitle(), "lesson.wav - Kivrel");
  const std::vector<std::string> memos = MemosAsRead(dir.File("lesson.wmo"));
  ASSERT_EQ(memos.size(), 3u);
  EXPECT_NE(memos[0].find("[pause here]"), std::string::npos);
}

// ---- the guard table

TEST(CommandGuard, EveryCommandHasOneRowInOrder) {
  const std::vector<CommandRule>& rules = CommandRules();
  ASSERT_EQ(rules.size(), size_t(WindowCommand::kTourShowAndRecord) + 1);
  for (size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(size_t(rules[i].command), i) << rules[i].name;
    EXPECT_TRUE(CommandAllowed(rules[i].command, kBusyNone)) << rules[i].name << " refused when idle";
  }
}

// Every command in every state, against what the window promises: memo edits
// wait for a tour or a take; nothing reaches the work memory under a
// calculation; quitting, stopping the tour and the script view always work.
TEST(CommandGuard, EveryCommandInEveryState) {
  using W = WindowCommand;
  const std::vector<W> memoEdits = {W::kAddMemo,      W::kEditMemo,        W::kDeleteMemo,   W::kSortMemos,
                                    W::kMoveMemoFirst, W::kMoveMemoLast,   W::kSetPriority,  W::kPass,
                                    W::kSave,         W::kUpdateParameters, W::kDeleteTake,   W::kNextMemo,
                                    W::kPrevMemo,     W::kSearch,          W::kStartTour,    W::kUndo,
                                    W::kRedo,         W::kMemosFromScript};
  const std::vector<W> workMemory = {W::kOpen,  W::kTimeFrequency, W::kTakeTimeFrequency, W::kPitch, W::kTakePitch,
                                     W::kStep,  W::kJump,          W::kSlider,            W::kSetRange, W::kClearRange,
                                     W::kShowMemo, W::kShowLastMemo, W::kRedraw,          W::kShowStandard,
                                     W::kShowRestored, W::kPlay,    W::kRecord, W::kSenseMode, W::kFitLevels};
  const std::vector<W> always = {W::kQuit, W::kAbout, W::kStopTour, W::kShowScript, W::kHideScript,
                                 W::kContinuousStop, W::kRestoreDictation, W::kStorePositions,
                                 W::kRestorePositions};
  const std::vector<W> tourGuarded = {W::kPlay, W::kStop, W::kPitch, W::kTakePitch, W::kPlayTake,
                                      W::kTimeFrequency, W::kTakeTimeFrequency, W::kRecord};
  auto in = [](const std::vector<W>& list, W c) { return std::find(list.begin(), list.end(), c) != list.end(); };
  for (const CommandRule& rule : CommandRules()) {
    for (unsigned busy = 0; busy <= kBusyAll; ++busy) {
      SCOPED_TRACE(std::string(rule.name) + " while " + BusyText(busy));
      const bool allowed = CommandAllowed(rule.command, busy);
      if (in(always, rule.command)) {
        EXPECT_TRUE(allowed);
      }
      if (in(memoEdits, rule.command) && (busy & (kBusyTouring | kBusyRecording))) {
        EXPECT_FALSE(allowed);
      }
      if (in(workMemory, rule.command) && (busy & kBusyCalculating)) {
        EXPECT_FALSE(allowed);
      }
      if (in(tourGuarded, rule.command) && (busy & kBusyTouring)) {
        EXPECT_FALSE(allowed);
      }
      // A tour's own steps never run over a take or a calculation.
      if (rule.command == W::kTourShowAndPlay || rule.command == W::kTourShowAndRecord ||
          rule.command == W::kTourShowAndCalc) {
        EXPECT_EQ(allowed, !(busy & (kBusyRecording | kBusyCalculating)));
      }
      // A preparation ends in an episode to open: it waits whenever opening
      // would. The podcast commands wait for a take being recorded.
      if (rule.command == W::kPrepareEpisode) {
        EXPECT_EQ(allowed, CommandAllowed(W::kOpen, busy));
      }
      if (in({W::kAddShow, W::kShowList, W::kRefreshShows, W::kImportOpml}, rule.command) &&
          (busy & kBusyRecording)) {
        EXPECT_FALSE(allowed);
      }
      // Showing a memo has no memo guard: a tour shows memos itself.
      if (rule.command == W::kShowMemo && busy == kBusyTouring) {
        EXPECT_TRUE(allowed);
      }
    }
  }
  EXPECT_FALSE(CommandAllowed(W(999), kBusyNone));
  EXPECT_EQ(BusyText(kBusyTouring | kBusyRecording), "touring+recording");
}

}  // namespace
