// The mouse arithmetic and the popup menus of the canvases, without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/canvas_interaction.h"

using namespace kivrel;

namespace {

// Reduces a menu to its ids in order, so one vector comparison checks which entries appear, their
// order and where the separators fall. Labels are dropped here, which is why a few tests read them
// separately.
std::vector<int> Ids(const std::vector<PopupEntry>& entries) {
  std::vector<int> ids;
  for (const PopupEntry& e : entries) ids.push_back(e.id);
  return ids;
}

// Separators are entries too and carry this id, so a missing or doubled one fails the comparison.
constexpr int S = kPopupSeparator;

// Two columns on each side lie outside the picture: 1004 - 4 = 1000 columns for 10000 samples.
// Column 10 is therefore 8 columns in and starts at sample 80, while the 100 columns dragged give
// 1000 samples.
TEST(PlayRangeSelection, ColumnsBecomeSamples) {
  // 1004 pixels showing 10000 samples: 10 samples a column.
  PlayRangeSelection r = PlayRangeFromColumns(10, 110, 1004, 10000);
  EXPECT_FALSE(r.whole);
  EXPECT_EQ(r.playStart, 80);
  EXPECT_EQ(r.playLength, 1000);
  EXPECT_EQ(r.highlightX, 10);
  EXPECT_EQ(r.highlightN, 100);
  // Dragged leftwards and past both edges: clamped to the picture.
  r = PlayRangeFromColumns(1200, 0, 1004, 10000);
  EXPECT_EQ(r.playStart, 0);
  // From the left margin at column 2 to the panel's edge at 1004 is 1002 columns, at 10 samples
  // each.
  EXPECT_EQ(r.playLength, 1002 * 10);
  EXPECT_EQ(r.highlightX, 2);
  // One column apart or less: the whole wave.
  for (int end : {50, 51, 49}) {
    r = PlayRangeFromColumns(50, end, 1004, 10000);
    EXPECT_TRUE(r.whole);
    EXPECT_EQ(r.playStart, 0);
    EXPECT_EQ(r.playLength, 10000);
  }
  // A panel too narrow for its margins never divides by zero.
  EXPECT_TRUE(PlayRangeFromColumns(0, 3, 4, 100).whole);
}

// An offset of 2 on both axes still counts as no drag; 3 on either axis, in either direction, is
// enough. Drop bounds include 0 but exclude the width and height themselves.
TEST(ShapeDrag, ToleranceAndDropBounds) {
  EXPECT_FALSE(BeyondDragTolerance(12, 8, 10, 10));
  EXPECT_TRUE(BeyondDragTolerance(13, 10, 10, 10));
  EXPECT_TRUE(BeyondDragTolerance(10, 7, 10, 10));
  EXPECT_TRUE(DropInside(0, 0, 100, 50));
  EXPECT_FALSE(DropInside(-1, 10, 100, 50));
  EXPECT_FALSE(DropInside(10, -1, 100, 50));
  EXPECT_FALSE(DropInside(100, 10, 100, 50));
  EXPECT_FALSE(DropInside(10, 50, 100, 50));
}

// The first flag beats the second. With the second set, the number picks the kind and the third
// flag changes nothing; that flag matters only once the first two are false.
TEST(CanvasBehaviour, FirstMatchingKindWins) {
  EXPECT_EQ(BehaviourOf(true, true, false, 2), CanvasBehaviour::kRecording);
  EXPECT_EQ(BehaviourOf(false, true, true, 0), CanvasBehaviour::kOverview);
  EXPECT_EQ(BehaviourOf(false, true, true, 1), CanvasBehaviour::kSpectrum);
  EXPECT_EQ(BehaviourOf(false, true, true, 2), CanvasBehaviour::kImage);
  EXPECT_EQ(BehaviourOf(false, false, false, 0), CanvasBehaviour::kWave);
  EXPECT_EQ(BehaviourOf(false, false, true, 0), CanvasBehaviour::kNone);
}

TEST(PopupMenus, MainMenuInEachSituation) {
  MainMenuSituation s;
  s.sizeChanged = true;
  EXPECT_EQ(Ids(MainMenuEntries(s)), (std::vector<int>{18}));
  // Starts afresh, since a leftover sizeChanged would reduce each later menu to entry 18.
  s = {};
  s.displayMode = 1;
  EXPECT_EQ(Ids(MainMenuEntries(s)), (std::vector<int>{16, 17, 20, 21, S, 4, S, 19, S, 26, S, 30}));
  s.hasShapes = true;
  // Having shapes removes entry 26 together with its separator.
  EXPECT_EQ(Ids(MainMenuEntries(s)), (std::vector<int>{16, 17, 20, 21, S, 4, S, 19, S, 30}));
  s = {};
  s.displayMode = 2;
  s.resultView = 2;
  EXPECT_EQ(Ids(MainMenuEntries(s)), (std::vector<int>{0, S, 19, S, 22, 20, 21, S, 4, S, 31, S, 30}));
  s.resultView = 1;
  // Index 4 follows 0, S, 19, S. Result view 2 puts 22 there and view 1 puts 23; view 0 adds
  // nothing, so 20 moves up.
  EXPECT_EQ(Ids(MainMenuEntries(s))[4], 23);
  s.resultView = 0;
  EXPECT_EQ(Ids(MainMenuEntries(s))[4], 20);
  // The shown memo's title.
  s.shapeIndex = 0;
  s.displayMode = 1;
  EXPECT_EQ(Ids(MainMenuEntries(s)), (std::vector<int>{5, 6, S, 1, S, 7, S, 27, 28, 29}));
  s.displayMode = 2;
  EXPECT_EQ(Ids(MainMenuEntries(s)), (std::vector<int>{5, 6, S, 1, 2, S, 27, 28, 29}));
  // Another shape: only on the image.
  s.shapeIndex = 3;
  EXPECT_EQ(Ids(MainMenuEntries(s)), (std::vector<int>{1, 2}));
  s.displayMode = 1;
  EXPECT_TRUE(MainMenuEntries(s).empty());
  // Labels as the learner reads them.
  s = {};
  s.displayMode = 2;
  EXPECT_EQ(std::string(MainMenuEntries(s)[0].label), "&メモ追加");
}

TEST(PopupMenus, OverviewWaveAndRecordingMenus) {
  EXPECT_EQ(Ids(MemoListMenuEntries(false, true)), (std::vector<int>{3, S, 10, 11}));
  EXPECT_EQ(Ids(MemoListMenuEntries(false, false)), (std::vector<int>{9}));
  // The first flag overrides the second, leaving entry 18 alone.
  EXPECT_EQ(Ids(MemoListMenuEntries(true, true)), (std::vector<int>{18}));
  EXPECT_EQ(Ids(WaveMenuEntries(false)), (std::vector<int>{16, 17, S, 24, 25, S, 26}));
  EXPECT_EQ(Ids(WaveMenuEntries(true)), (std::vector<int>{18}));
  EXPECT_EQ(Ids(RecMenuEntries(false)), (std::vector<int>{13, 17, 15, 32}));
  // Index 3 is entry 32 in the list above.
  EXPECT_EQ(std::string(RecMenuEntries(false)[3].label), "録音データのピッチ(音高)抽出");
  EXPECT_EQ(Ids(RecMenuEntries(true)), (std::vector<int>{18}));
}

}  // namespace
