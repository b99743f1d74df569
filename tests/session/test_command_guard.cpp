// The command guard on its own: which commands each busy state refuses, and
// what the learner is told when one is refused.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "session/command_guard.h"

namespace kivrel {
namespace {

using W = WindowCommand;

TEST(CommandGuard, EveryCommandHasOneNamedRowAndRunsWhenIdle) {
  const std::vector<CommandRule>& rules = CommandRules();
  ASSERT_EQ(rules.size(), size_t(W::kTourShowAndRecord) + 1);
  std::set<std::string> names;
  for (size_t i = 0; i < rules.size(); ++i) {
    EXPECT_TRUE(names.insert(rules[i].name).second) << "twice: " << rules[i].name;
    EXPECT_NE(std::string(rules[i].label), "") << rules[i].name;
    EXPECT_EQ(rules[i].refusedWhen & ~kBusyAll, 0u) << rules[i].name;
    // Idle, every command runs.
    EXPECT_TRUE(CommandAllowed(rules[i].command, kBusyNone)) << rules[i].name;
  }
  // A command outside the table is refused rather than run unchecked.
  EXPECT_FALSE(CommandAllowed(W(rules.size()), kBusyNone));
}

// The rules the window's flows rely on, one busy state at a time.
TEST(CommandGuard, EachBusyStateRefusesWhatWouldFightIt) {
  struct Case {
    W command;
    unsigned busy;
    bool allowed;
  };
  const Case cases[] = {
      // Nothing opens while anything runs: each ends by using the open sound.
      {W::kOpen, kBusyCalculating, false}, {W::kOpen, kBusyTouring, false},
      {W::kOpen, kBusyRecording, false},   {W::kOpen, kBusyDownloading, false},
      // The span stays while a take, a tour or a calculation needs it.
      {W::kStep, kBusyRecording, false},   {W::kStep, kBusyTouring, false},
      {W::kSlider, kBusyTouring, false},   {W::kJump, kBusyCalculating, false},
      {W::kStep, kBusyDownloading, true},
      // One calculation at a time, none under a take.
      {W::kTimeFrequency, kBusyCalculating, false}, {W::kTimeFrequency, kBusyRecording, false},
      // Memos keep still under a tour and a take, and may be saved meanwhile otherwise.
      {W::kAddMemo, kBusyTouring, false},  {W::kSave, kBusyRecording, false},
      {W::kSave, kBusyCalculating, true},  {W::kUndo, kBusyCalculating, false},
      // The ways out always work.
      {W::kStopTour, kBusyAll, true},      {W::kContinuousStop, kBusyAll, true},
      {W::kQuit, kBusyAll, true},
      // The tour's own steps run while it tours, never over a take.
      {W::kTourShowAndPlay, kBusyTouring, true}, {W::kTourShowAndPlay, kBusyTouring | kBusyRecording, false},
      // Several states at once: refused when any of them refuses.
      {W::kChooseTake, kBusyTouring, true}, {W::kChooseTake, kBusyTouring | kBusyRecording, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommandAllowed(c.command, c.busy), c.allowed)
        << CommandRules()[size_t(c.command)].name << " while " << BusyText(c.busy);
}

TEST(CommandGuard, RefusalNamesTheFirstThingInTheWayThatBlocksIt) {
  EXPECT_EQ(RefusalMessage(W::kStep, kBusyTouring),
            "「区間の移動」はできません: メモ順次表示の途中です (「停止」で止まります)。");
  // A take during a tour: the take is named first.
  EXPECT_EQ(RefusalMessage(W::kOpen, kBusyTouring | kBusyRecording), "「読込」はできません: 録音中です。");
  // Only what blocks the command is named: a download does not hold a save.
  EXPECT_EQ(RefusalMessage(W::kSave, kBusyDownloading | kBusyTouring),
            "「メモ保存」はできません: メモ順次表示の途中です (「停止」で止まります)。");
  EXPECT_EQ(RefusalMessage(W::kTimeFrequency, kBusyCalculating),
            "「時間-周波数表示」はできません: 時間-周波数表示を計算中です。");
  EXPECT_EQ(RefusalMessage(W::kOpen, kBusyDownloading),
            "「読込」はできません: 音声のダウンロードか変換の途中です。");
}

TEST(CommandGuard, BusyTextNamesEveryStateThatHolds) {
  EXPECT_EQ(BusyText(kBusyNone), "idle");
  EXPECT_EQ(BusyText(kBusyTouring | kBusyRecording), "touring+recording");
  EXPECT_EQ(BusyText(kBusyAll), "calculating+touring+recording+downloading");
}

}  // namespace
}  // namespace kivrel
