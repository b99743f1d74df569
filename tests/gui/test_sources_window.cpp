// The opened sound's missing pieces in the window: the script lines read at
// open, and a missing WAV decoded from its MP3 with real lame, then opened.
#include <cstdlib>

#include "analysis/wav_para.h"
#include "app/frame_sources.h"
#include "frame_fixture.h"
#include "platform/file_util.h"
#include "platform/temp_file.h"
#include "sound/sound_test_support.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

class SourcesWindow : public FrameTest {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    // clipfetch must be found beside lame, as an installed Kivrel has it.
    ::setenv("PATH", (std::string(KIVREL_BINARY_DIR) + "/tools/clipfetch:" + oldPath).c_str(), 1);
    FrameTest::SetUp();
  }
  void TearDown() override {
    FrameTest::TearDown();
    ::setenv("PATH", oldPath.c_str(), 1);
  }
  std::string oldPath;
  TempDir dir{"sources"};
};

TEST_F(SourcesWindow, EditedScriptBecomesTheScriptLinesAtOpen) {
  WriteTone(dir.File("ep.wav"), 60000, 44100);
  ASSERT_TRUE(WriteFileAtomically(dir.File("ep-EditedScript.txt"), "Hello there.\r\nSecond line.\r\n"));
  Open(dir.File("ep.wav"));
  ASSERT_TRUE(frame->SoundReady());
  ASSERT_EQ(frame->m_scriptLines.size(), 2u);
  EXPECT_EQ(frame->m_scriptLines[0].m_content.rfind("Hello there.", 0), 0u);
  EXPECT_EQ(frame->m_scriptLines[1].m_content.rfind("Second line.", 0), 0u);
  EXPECT_EQ(prompter->questions.Unexpected(), 0);
}

TEST_F(SourcesWindow, MissingWavIsDecodedFromItsMp3AndOpened) {
  const std::string lame = ProgramSearch{}.Find("lame");
  if (lame.empty()) GTEST_SKIP() << "lame is not installed";
  WriteTone(dir.File("tone.wav"), 88200, 44100);
  const std::string command = lame + " --silent " + dir.File("tone.wav") + " " + dir.File("ep.mp3");
  ASSERT_EQ(std::system(command.c_str()), 0);
  prompter->questions.AddAnswer(PromptAnswer::kYes);  // decode the MP3
  Open(dir.File("ep.wav"));
  EXPECT_TRUE(Logged("wav file, not exist"));
  EXPECT_TRUE(Logged("mp3 file, exist"));
  // The decode may already be over once the open's events are pumped: the
  // stage's start line says it ran, whatever the timing.
  EXPECT_TRUE(Logged("mp3音源をデコードします。データ量によっては時間がかかります\n"));
  ASSERT_TRUE(PumpUntil([&] { return frame->SoundReady(); }, 60));
  EXPECT_FALSE(frame->m_mp3decodeTimer.IsRunning());
  EXPECT_EQ(frame->Sources().m_mp3decodeCancelMsg, nullptr);
  EXPECT_TRUE(Logged(dir.File("ep.wav") + " を読み込みます。"));
}

TEST_F(SourcesWindow, MissingMp3TagStopsTheOpenWithItsLine) {
  ASSERT_TRUE(WriteFileAtomically(dir.File("ep-Mp3Url.txt"), "http://127.0.0.1:9/ep.mp3\r\n"));
  Open(dir.File("ep.wav"));
  EXPECT_TRUE(Logged("Mp3音源以外のダウンロードには対応していません"));
  EXPECT_FALSE(frame->m_mp3downloadTimer.IsRunning());
  EXPECT_FALSE(frame->SoundReady());
}

}  // namespace
