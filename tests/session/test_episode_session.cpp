// The episode session's rules without a window: which sound a file asked for
// means, the paths its side files take, and the take list's scores.
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include <filesystem>

#include "memos/memo_messages.h"
#include "memos/open_kind.h"
#include "session/command_guard.h"
#include "session/episode_session.h"
#include "session/take_list.h"

using namespace kivrel;

namespace {

struct Folder {
  Folder() {
    char pattern[] = "/tmp/kivrel-session-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string File(const std::string& name, bool make = false) const {
    const std::string full = path + "/" + name;
    if (make) std::ofstream(full) << "x";
    return full;
  }
  std::string path;
};

}  // namespace

// What was asked for, the sound it means (in the case it has on the disk) and
// the base its side files take.
TEST(EpisodeSession, AFileAskedForMeansItsSoundAsNamedOnTheDisk) {
  Folder f;
  f.File("Up.WAV", true);
  f.File("two.wav", true);
  f.File("two.WAV", true);
  struct Case {
    std::string asked, sound, base;
    int kind;
  };
  const Case cases[] = {
      {"Up.WAV", "Up.WAV", "Up", kOpenSound},
      {"Up.wmo", "Up.WAV", "Up", kOpenMemoFile},
      {"Up.trn", "Up.WAV", "Up", kOpenTranscript},
      {"two.wmo", "two.wav", "two", kOpenMemoFile},      // the exact name wins
      {"gone.wmo", "gone.wav", "gone", kOpenMemoFile},   // nothing there: the name to fetch
  };
  for (const Case& c : cases) {
    EpisodeSession session;
    std::string problem;
    ASSERT_TRUE(session.Ask(f.File(c.asked), &problem)) << c.asked;
    EXPECT_EQ(session.filePath, f.File(c.sound)) << c.asked;
    EXPECT_EQ(session.Paths().base, f.File(c.base)) << c.asked;
    EXPECT_EQ(session.Paths().Side(".wmo"), f.File(c.base + ".wmo")) << c.asked;
    EXPECT_EQ(session.openKind, c.kind) << c.asked;
    EXPECT_TRUE(session.EpisodePath().empty());
    session.Opened();
    EXPECT_EQ(session.EpisodePath(), f.File(c.sound));
  }
  EpisodeSession session;
  std::string problem;
  EXPECT_FALSE(session.Ask(f.File("song.mp3"), &problem));
  EXPECT_EQ(problem, memo_messages::kNotWavExtension);
}

// Unsaved memos count only for an episode they can be saved for; letting go
// forgets both.
TEST(EpisodeSession, UnsavedMemosBelongToTheEpisodeOnShow) {
  EpisodeSession session;
  session.Editor().MarkModified();
  EXPECT_FALSE(session.HasUnsavedMemos());
  ASSERT_TRUE(session.Ask("/tmp/x/ep.wav", nullptr));
  session.Opened();
  EXPECT_TRUE(session.HasUnsavedMemos());
  EXPECT_EQ(session.RecoveryCopy(), "/tmp/x/ep.wmo~");
  session.LetGo();
  EXPECT_FALSE(session.HasUnsavedMemos());
  EXPECT_TRUE(session.RecoveryCopy().empty());
}

TEST(TakeList, TakesComeFromTheMemoInRecordingOrderAndStaleScoresAreDropped) {
  Memo memo;
  for (const char* content : {"title", "[SoundMemo]=20260101-101010.wav", "an item", "[SoundMemo]=20260101-101200.wav"}) {
    CArchMemo record;
    record.m_content = content;
    memo.m_items.push_back(record);
  }
  EXPECT_EQ(TakesOfMemo(memo), (std::vector<std::string>{"20260101-101010.wav", "20260101-101200.wav"}));

  TakeList takes;
  takes.Show(TakesOfMemo(memo), 1);
  EXPECT_EQ(takes.Chosen(), 1);
  const ScoringJob first = takes.StartScoring("/nonexistent/m.wav", {0, 100}, "a.wav", "/nonexistent/a.wav", {});
  const ScoringJob second = takes.StartScoring("/nonexistent/m.wav", {0, 100}, "b.wav", "/nonexistent/b.wav", {});
  ScoringResult late = ScoreTakes(first);
  EXPECT_FALSE(late.chosen.ok);
  EXPECT_FALSE(late.chosen.error.empty());  // an unreadable take says why
  EXPECT_FALSE(takes.Accept(late));         // the learner chose another take since
  EXPECT_TRUE(takes.ScoredName().empty());
  EXPECT_TRUE(takes.Accept(ScoreTakes(second)));
  EXPECT_EQ(takes.ScoredName(), "b.wav");
  takes.Show(TakesOfMemo(memo), 0);  // the same memo's list again: the score stays
  EXPECT_EQ(takes.ScoredName(), "b.wav");
  takes.Clear();  // another memo: nothing of the last one's scores stays
  EXPECT_TRUE(takes.ScoredName().empty());
}

// A refusal names the command as the learner knows it and what blocks it.
TEST(CommandGuard, RefusalsSayWhichCommandAndWhy) {
  EXPECT_EQ(RefusalMessage(WindowCommand::kSave, kBusyRecording), "「メモ保存」はできません: 録音中です。");
  EXPECT_EQ(RefusalMessage(WindowCommand::kOpen, kBusyCalculating | kBusyDownloading),
            "「読込」はできません: 時間-周波数表示を計算中です。");
  for (const CommandRule& rule : CommandRules()) {
    EXPECT_NE(rule.label, nullptr) << rule.name;
    EXPECT_EQ(&rule, &CommandRules()[size_t(rule.command)]) << rule.name;  // the table in the enumeration's order
  }
}
