// "スクリプトからメモを作成" in the real window: an episode spoken by espeak-ng,
// its edited script beside it, the command, and the memos or the transcript
// the learner gets. Skips when espeak-ng, sox or the acoustic model is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "align/script_aligner.h"
#include "analysis/wav_para.h"
#include "app/frame_ids.h"
#include "app/my_frame.h"
#include "frame_fixture.h"
#include "memos/memo_list.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// Each test runs the menu command on a freshly synthesised two-sentence recording, and the
// scripted prompter's answer picks the outcome: yes adds memos to the open window, no writes a
// transcript file. SetUp builds the sound and script in a private temporary folder before the base
// fixture starts, and TearDown undoes both in reverse. Answers must be queued before the command
// is sent, because it asks while it runs.
class AlignWindowTest : public FrameTest {
 protected:
  void SetUp() override {
    if (std::system("espeak-ng --version >/dev/null 2>&1 && sox --version >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "espeak-ng or sox is not installed";
    const AlignModel model = FindAlignModel();
    if (model.hmmDir.empty() || model.dictPath.empty()) GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    char dir[] = "/tmp/kivrel-align-window-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_dir = dir;
    // Two sentences by two voices with a pause between, at 44.1 kHz.
    const std::string a = m_dir + "/a.wav", b = m_dir + "/b.wav", gap = m_dir + "/gap.wav";
    // The gap is made at 22050 Hz mono so that sox can join it to the two voices; the last step
    // resamples the whole to 44.1 kHz, 16 bit.
    ASSERT_EQ(std::system(("espeak-ng -v en-us -w " + a + " 'Good evening and welcome to our little show.' && "
                           "espeak-ng -v en-gb+f3 -s 150 -w " + b + " 'Tonight we practise the weak forms of words.' && "
                           "sox -n -r 22050 -c 1 " + gap + " trim 0 1.2 && "
                           "sox -R " + a + " " + gap + " " + b + " -t wavpcm -r 44100 -c 1 -b 16 " + m_dir + "/talk.wav")
                              .c_str()),
              0);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before a test opens the sound.
    std::ofstream(m_dir + "/talk-EditedScript.txt")
        << "Good evening and welcome to our little show.\r\n\r\n  Tonight we practise the weak forms of words.\r\n";
    FrameTest::SetUp();
  }
  void TearDown() override {
    // A skipped SetUp still reaches TearDown; an empty m_dir then means the base fixture was not
    // started and there is no folder to delete.
    if (!m_dir.empty()) {
      FrameTest::TearDown();
      std::system(("rm -rf '" + m_dir + "'").c_str());
    }
  }
  std::string m_dir;
};

TEST_F(AlignWindowTest, AddsAMemoPerLineAndUndoesThemInOneStep) {
  Open(m_dir + "/talk.wav");
  ASSERT_TRUE(frame->SoundReady());
  prompter->questions.AddAnswer(PromptAnswer::kYes);
  Menu(kIdMemosFromScript);
  EXPECT_TRUE(Logged("2 行中 2 行を音声に合わせました。"));
  EXPECT_TRUE(Logged("スクリプトから 2 件のメモを追加しました。"));
  ASSERT_EQ(frame->Memos().Count(), 2u);

  const Memo& first = frame->Memos().At(0);
  const Memo& second = frame->Memos().At(1);
  EXPECT_EQ(first.Title()->m_content, "Good evening and welcome to our little show.");
  EXPECT_EQ(second.Title()->m_content, "Tonight we practise the weak forms of words.");
  ASSERT_EQ(first.m_items.size(), 2u);
  EXPECT_EQ(first.m_items[1].m_content, "[EslScript]=1 1 44");
  EXPECT_EQ(second.m_items[1].m_content, "[EslScript]=3 3 46");  // after two leading blanks
  EXPECT_NE(first.m_param.m_memoNo, second.m_param.m_memoNo);
  // The second line starts after the first sentence and the pause.
  const double secondStart = double(second.m_param.m_startPos + second.m_param.m_spanOffset) / 44100;
  // Positions are in samples, so these bounds accept a start between 132300 and 220500.
  EXPECT_GT(secondStart, 3.0);
  EXPECT_LT(secondStart, 5.0);
  EXPECT_NE(first.m_param.m_content.find("[SampleFreq]=44100"), std::string::npos);

  // The strip shows a marker per memo; one undo removes both.
  Menu(kIdUndo);
  EXPECT_EQ(frame->Memos().Count(), 0u);
  Menu(kIdRedo);
  EXPECT_EQ(frame->Memos().Count(), 2u);
}

TEST_F(AlignWindowTest, WritesATranscriptThatImportReads) {
  Open(m_dir + "/talk.wav");
  prompter->questions.AddAnswer(PromptAnswer::kNo);
  Menu(kIdMemosFromScript);
  EXPECT_EQ(frame->Memos().Count(), 0u);
  ASSERT_TRUE(Logged(m_dir + "/talk.trn に書き出しました。"));
  // The word is echoed only if the import exits with success.
  const std::string out = RunCli("import-trn '" + m_dir + "/talk.trn' 2>&1 && echo imported");
  EXPECT_NE(out.find("imported"), std::string::npos) << out;
  EXPECT_EQ(MemosAsRead(m_dir + "/talk.wmo").size(), 2u);
}

TEST_F(AlignWindowTest, WithoutAnEditedScriptNothingIsAsked) {
  // Removed before opening, so the window never sees a script for this sound.
  std::remove((m_dir + "/talk-EditedScript.txt").c_str());
  Open(m_dir + "/talk.wav");
  Menu(kIdMemosFromScript);
  EXPECT_TRUE(prompter->questions.Asked().empty());
  EXPECT_EQ(frame->Memos().Count(), 0u);
  EXPECT_TRUE(Logged("スクリプト(" + m_dir + "/talk-EditedScript.txt)がないため、メモを作成できません。"));
}

}  // namespace
