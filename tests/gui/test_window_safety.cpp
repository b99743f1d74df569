// Nothing the learner made is lost by the window: unsaved memos are asked
// about before they are left and kept in a recovery copy meanwhile, deleted
// takes go to the trash after a question, and a failed open leaves nothing
// of the previous episode to be saved under the new name.
#include <wx/choice.h>
#include <wx/checkbox.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>

#include "app/frame_sound.h"
#include "app/frame_sources.h"
#include "app/ui_text.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"
#include "memos/memo_file.h"
#include "platform/file_util.h"
#include "sound/sound_test_support.h"
#include "support/loopback_server.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A recovery copy has the memo file's format under another name: read
// through a copy named as the companion program wants it.
std::vector<std::string> CopyAsRead(const std::string& path) {
  const std::string peek = path + "-peek.wmo";
  std::ofstream(peek, std::ios::binary) << Slurp(path);
  std::vector<std::string> memos = MemosAsRead(peek);
  std::remove(peek.c_str());
  return memos;
}

// The window is on its way out (a frame is destroyed at the next idle time).
bool Closing(wxWindow* window) { return wxPendingDelete.Member(window); }

class WindowSafety : public FrameTest {
 protected:
  void TearDown() override {
    if (frame) FrameTest::TearDown();
    alsa.reset();
  }

  // The bundled speech as lesson.wav with three saved memos, the sound device
  // playing into a file and recording a signature.
  void SavedLesson() {
    alsa = std::make_unique<AlsaFileDevice>(dir, Signature(400000));
    const std::vector<int16_t> once = Samples16(ReadBytes(SamplePath()), 44);
    std::vector<int16_t> speech = once;
    speech.insert(speech.end(), once.begin(), once.end());
    WavSpec spec;
    spec.sampleRate = 44100;
    ASSERT_TRUE(WriteFile(dir.File("lesson.wav"), MakeWavBytes(spec, speech)));
    std::ofstream(dir.File("lesson.trn"), std::ios::binary) << "1 0.5-1.5 first\n2 2.5-3.5 second\n3 4.5-5.5 third\n";
    Open(dir.File("lesson.trn"));
    ASSERT_TRUE(frame->SoundReady());
    ASSERT_EQ(frame->m_memos.Count(), 3u);
    frame->m_playNormalVol->SetValue(false);
    frame->m_playMute->SetValue(false);
    frame->m_containSsft->SetValue(false);
    Button(kIdSave);
    ASSERT_EQ(MemosAsRead(dir.File("lesson.wmo")).size(), 3u);
    ASSERT_EQ(frame->GetTitle(), "lesson.wav - Kivrel");
  }
  // One change through the window: the second memo is deleted.
  void DeleteSecondMemo() {
    const size_t count = frame->m_memos.Count();
    frame->DeleteMemo(1, 0);
    ASSERT_EQ(frame->m_memos.Count(), count - 1);
    ASSERT_EQ(frame->GetTitle(), "lesson.wav * - Kivrel");
  }
  std::string RecordTake() { return RecordTakeWithButton(); }
  static void NextSecond() {
    const std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now) wxMilliSleep(20);
  }
  std::vector<ScriptedPrompter::Question> Asked() const { return prompter->questions.Asked(); }
  static std::string Trash(const std::string& name) {
    const char* home = std::getenv("XDG_DATA_HOME");
    return std::string(home ? home : "") + "/Trash/files/" + name;
  }

  TempDir dir{"windowsafety"};
  std::unique_ptr<AlsaFileDevice> alsa;
};

// Quitting with unsaved memos asks; Cancel keeps the window and the memos, a
// close that cannot be refused does not ask, the recovery copy follows every
// change and goes once the memos are saved.
TEST_F(WindowSafety, QuitAsksAndCancelStaysWhileTheRecoveryCopyFollowsTheChanges) {
  ASSERT_NO_FATAL_FAILURE(SavedLesson());
  EXPECT_FALSE(PathExists(dir.File("lesson.wmo~")));
  ASSERT_NO_FATAL_FAILURE(DeleteSecondMemo());
  EXPECT_EQ(CopyAsRead(dir.File("lesson.wmo~")).size(), 2u);
  EXPECT_EQ(MemosAsRead(dir.File("lesson.wmo")).size(), 3u);

  prompter->questions.AddAnswer(PromptAnswer::kCancel);
  Menu(kIdQuit);
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].caption, "メモの保存");
  EXPECT_NE(Asked()[0].message.find("メモが保存されていません。保存しますか？"), std::string::npos);
  EXPECT_FALSE(Closing(frame));
  EXPECT_EQ(frame->m_memos.Count(), 2u);

  // The window's close box: the same question.
  prompter->questions.AddAnswer(PromptAnswer::kCancel);
  EXPECT_FALSE(frame->Close(false));
  EXPECT_EQ(Asked().size(), 2u);
  EXPECT_FALSE(Closing(frame));

  // An undo is a change like any other.
  Menu(kIdUndo);
  EXPECT_EQ(frame->m_memos.Count(), 3u);
  EXPECT_EQ(CopyAsRead(dir.File("lesson.wmo~")).size(), 3u);
  ASSERT_NO_FATAL_FAILURE(DeleteSecondMemo());
  Button(kIdSave);
  EXPECT_FALSE(PathExists(dir.File("lesson.wmo~")));
  EXPECT_EQ(MemosAsRead(dir.File("lesson.wmo")).size(), 2u);

  // Quitting with everything saved asks nothing.
  wxCommandEvent quit(wxEVT_MENU, kIdQuit);
  frame->ProcessWindowEvent(quit);
  EXPECT_TRUE(Closing(frame));
  EXPECT_EQ(Asked().size(), 2u);
  Pump();
  frame = nullptr;
}

// Quitting and answering Yes saves before the window goes.
TEST_F(WindowSafety, QuitAnsweredYesSavesFirst) {
  ASSERT_NO_FATAL_FAILURE(SavedLesson());
  ASSERT_NO_FATAL_FAILURE(DeleteSecondMemo());
  prompter->questions.AddAnswer(PromptAnswer::kYes);
  wxCommandEvent quit(wxEVT_MENU, kIdQuit);
  frame->ProcessWindowEvent(quit);
  EXPECT_TRUE(Closing(frame));
  Pump();
  frame = nullptr;
  EXPECT_EQ(MemosAsRead(dir.File("lesson.wmo")).size(), 2u);
  EXPECT_FALSE(PathExists(dir.File("lesson.wmo~")));
}

// Opening another file with unsaved memos asks before the open dialog:
// Yes saves, No discards (the recovery copy goes too), Cancel shows no dialog.
TEST_F(WindowSafety, OpeningAnotherFileAsksFirst) {
  ASSERT_NO_FATAL_FAILURE(SavedLesson());
  const std::string other = WriteTone(dir.File("other.wav"), 88200, 22050);
  struct Case {
    PromptAnswer answer;
    bool dialogShown;
  };
  // Cancel last: it leaves the recovery copy, which the next open would offer.
  for (const Case& c : {Case{PromptAnswer::kNo, true}, Case{PromptAnswer::kYes, true}, Case{PromptAnswer::kCancel, false}}) {
    SCOPED_TRACE(int(c.answer));
    Open(dir.File("lesson.wav"));
    const size_t saved = MemosAsRead(dir.File("lesson.wmo")).size();
    ASSERT_EQ(frame->m_memos.Count(), saved);
    ASSERT_NO_FATAL_FAILURE(DeleteSecondMemo());
    const int dialogs = prompter->openDialogs;
    prompter->questions.AddAnswer(c.answer);
    OpenThroughDialog(other);
    EXPECT_EQ(prompter->openDialogs, dialogs + (c.dialogShown ? 1 : 0));
    EXPECT_EQ(Asked().back().caption, "メモの保存");
    EXPECT_EQ(MemosAsRead(dir.File("lesson.wmo")).size(), c.answer == PromptAnswer::kYes ? saved - 1 : saved);
    EXPECT_EQ(PathExists(dir.File("lesson.wmo~")), c.answer == PromptAnswer::kCancel);
    EXPECT_EQ(frame->GetTitle(), c.dialogShown ? "other.wav - Kivrel" : "lesson.wav * - Kivrel");
    if (!c.dialogShown) prompter->files.clear();
  }
  EXPECT_EQ(prompter->questions.Unexpected(), 0);
}

// A recovery copy newer than the memo file (the window went without saving)
// is offered at the next open: Yes takes its memos, unsaved; No keeps it
// aside as ".wmo~old"; Cancel leaves it for the next time.
TEST_F(WindowSafety, RecoveryCopyIsOfferedWhenTheEpisodeIsOpenedAgain) {
  ASSERT_NO_FATAL_FAILURE(SavedLesson());
  ASSERT_NO_FATAL_FAILURE(DeleteSecondMemo());
  const std::string copy = Slurp(dir.File("lesson.wmo~"));
  ASSERT_FALSE(copy.empty());

  prompter->questions.AddAnswer(PromptAnswer::kCancel);
  Open(dir.File("lesson.wav"));
  ASSERT_EQ(Asked().back().caption, "メモの復元");
  EXPECT_NE(Asked().back().message.find("lesson.wmo~"), std::string::npos);
  EXPECT_EQ(frame->m_memos.Count(), 3u);
  EXPECT_EQ(Slurp(dir.File("lesson.wmo~")), copy);

  prompter->questions.AddAnswer(PromptAnswer::kYes);
  Open(dir.File("lesson.wav"));
  EXPECT_EQ(frame->m_memos.Count(), 2u);
  EXPECT_EQ(frame->m_canvasPanelSub->m_shapes.size(), 2u);
  EXPECT_EQ(frame->GetTitle(), "lesson.wav * - Kivrel");
  Button(kIdSave);
  EXPECT_EQ(MemosAsRead(dir.File("lesson.wmo")).size(), 2u);
  EXPECT_FALSE(PathExists(dir.File("lesson.wmo~")));

  frame->DeleteMemo(0, 0);
  ASSERT_TRUE(PathExists(dir.File("lesson.wmo~")));
  prompter->questions.AddAnswer(PromptAnswer::kNo);
  Open(dir.File("lesson.wav"));
  EXPECT_EQ(frame->m_memos.Count(), 2u);
  EXPECT_FALSE(PathExists(dir.File("lesson.wmo~")));
  EXPECT_EQ(CopyAsRead(dir.File("lesson.wmo~old")).size(), 1u);
  EXPECT_EQ(frame->GetTitle(), "lesson.wav - Kivrel");
  EXPECT_EQ(prompter->questions.Unexpected(), 0);
}

// Deleting a take asks, naming it; the file goes to the trash. Deleting the
// memo that holds takes names them in its question; No deletes nothing.
TEST_F(WindowSafety, DeletedTakesAreAskedAboutAndGoToTheTrash) {
  ASSERT_NO_FATAL_FAILURE(SavedLesson());
  frame->ShowMemo(1);
  const std::string first = RecordTake();
  ASSERT_FALSE(first.empty());
  NextSecond();
  const std::string second = RecordTake();
  ASSERT_FALSE(second.empty());

  frame->m_recordedChoice->SetSelection(frame->m_recordedChoice->FindString(U(first)));
  prompter->questions.AddAnswer(PromptAnswer::kNo);
  Button(kIdRecDel);
  EXPECT_EQ(Asked().back().caption, "録音データの消去");
  EXPECT_NE(Asked().back().message.find(first), std::string::npos);
  EXPECT_TRUE(PathExists(dir.File("lesson-" + first)));

  frame->m_recordedChoice->SetSelection(frame->m_recordedChoice->FindString(U(first)));
  prompter->questions.AddAnswer(PromptAnswer::kYes);
  const size_t from = LogCount();
  Button(kIdRecDel);
  EXPECT_FALSE(PathExists(dir.File("lesson-" + first)));
  EXPECT_TRUE(PathExists(Trash("lesson-" + first)));
  const std::vector<std::string> lines = LogSince(from);
  EXPECT_NE(std::find(lines.begin(), lines.end(), dir.File("lesson-" + first) + " removed."), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      dir.File("lesson-" + first) + " moved to the trash (it can be restored from there)."),
            lines.end());
  std::vector<std::string> memos = MemosAsRead(dir.File("lesson.wmo"));
  ASSERT_EQ(memos.size(), 3u);
  EXPECT_EQ(memos[1].find(first), std::string::npos);
  EXPECT_NE(memos[1].find(second), std::string::npos);

  // The whole memo, with the take it still holds.
  frame->ShowMemo(1);
  ASSERT_EQ(frame->m_recordedChoice->GetCount(), 1u);
  for (PromptAnswer answer : {PromptAnswer::kNo, PromptAnswer::kYes}) {
    prompter->questions.AddAnswer(answer);
    frame->DeleteMemo(1, 0);
    EXPECT_EQ(Asked().back().caption, "このメモを削除");
    EXPECT_NE(Asked().back().message.find(second), std::string::npos);
    EXPECT_EQ(frame->m_memos.Count(), answer == PromptAnswer::kNo ? 3u : 2u);
    EXPECT_EQ(PathExists(dir.File("lesson-" + second)), answer == PromptAnswer::kNo);
  }
  EXPECT_TRUE(PathExists(Trash("lesson-" + second)));
  EXPECT_EQ(MemosAsRead(dir.File("lesson.wmo")).size(), 2u);
  EXPECT_EQ(prompter->questions.Unexpected(), 0);
}

// A sound that cannot be loaded leaves no memos of the previous episode in
// the window: saving then writes no memo file, neither beside the broken
// sound nor over the previous one.
TEST_F(WindowSafety, FailedOpenLeavesNothingToSaveUnderTheNewName) {
  ASSERT_NO_FATAL_FAILURE(SavedLesson());
  const std::string before = Slurp(dir.File("lesson.wmo"));
  ASSERT_TRUE(WriteFile(dir.File("broken.wav"), std::vector<uint8_t>{'R', 'I', 'F'}));
  prompter->files.push_back(dir.File("broken.wav"));
  Menu(kIdOpenMenu);
  EXPECT_TRUE(Logged("ファイルの読み込みに失敗しました。"));
  EXPECT_EQ(frame->m_memos.Count(), 0u);
  EXPECT_TRUE(frame->m_canvasPanelSub->m_shapes.empty());
  EXPECT_EQ(frame->GetTitle(), "Kivrel");
  EXPECT_FALSE(frame->SoundReady());

  Button(kIdSave);
  EXPECT_FALSE(PathExists(dir.File("broken.wmo")));
  EXPECT_EQ(Slurp(dir.File("lesson.wmo")), before);

  // The window stays usable: the episode opens again with its memos.
  Open(dir.File("lesson.wav"));
  EXPECT_TRUE(frame->SoundReady());
  EXPECT_EQ(frame->m_memos.Count(), 3u);
}

// The script page comes on a worker thread behind a progress dialog: a page
// that trickles in is given up at the time limit, one larger than the cap at
// once, and the open goes on; a good page becomes the script.
TEST_F(WindowSafety, ScriptPageIsFetchedWithinItsLimits) {
  ScratchFolder web("scriptweb");
  ASSERT_TRUE(WriteFileBytes(web.Path("page.txt"), "Hello there.\r\nSecond line.\r\n"));
  LoopbackServer server(web.Root());
  ASSERT_TRUE(server.Running());
  WriteTone(dir.File("ep.wav"), 88200, 22050);
  struct Case {
    const char* path;
    long seconds;
    size_t maxBytes;
    std::string logged;  // empty: the page became the script
  };
  for (const Case& c : {Case{"slow/page", 2, size_t(100) << 20, server.Url("slow/page") + ": no complete page within 2 s"},
                        Case{"slow/page", 60, size_t(20) << 20, server.Url("slow/page") + ": page larger than 20971520 bytes"},
                        Case{"page.txt", 60, size_t(20) << 20, ""}}) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(WriteFileBytes(dir.File("ep-ScriptUrl.txt"), "[StdScript]=" + server.Url(c.path) + "\r\n"));
    frame->Sources().m_scriptPageLimits = {c.seconds, c.maxBytes};
    prompter->questions.AddAnswer(PromptAnswer::kYes);  // download the script
    const size_t from = LogCount();
    const auto start = std::chrono::steady_clock::now();
    Open(dir.File("ep.wav"));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, c.seconds + 8.0);
    EXPECT_TRUE(frame->SoundReady());
    EXPECT_FALSE(frame->Sources().FetchingScript());
    const std::vector<std::string> lines = LogSince(from);
    if (c.logged.empty()) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), "スクリプトをダウンロードしました"), lines.end());
      ASSERT_EQ(frame->m_scriptLines.size(), 2u);
      EXPECT_EQ(frame->m_scriptLines[0].m_content.rfind("Hello there.", 0), 0u);
    } else {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.logged), lines.end());
      EXPECT_FALSE(PathExists(dir.File("ep-EditedScript.txt")));
      EXPECT_TRUE(frame->m_scriptLines.empty());
    }
  }
  EXPECT_EQ(prompter->questions.Unexpected(), 0);
}

}  // namespace
