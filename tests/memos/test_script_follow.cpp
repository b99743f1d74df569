// Following the script: the lit line and word at a time, where a word's play
// starts, the range of a drag, and mending with undo and redo.
#include <gtest/gtest.h>

#include "memos/script_follow.h"

using namespace kivrel;

namespace {

// Line 0 "we sat here" 1.0-2.0 (a pause between "sat" and "here"), line 1
// not placed, line 2 "go now" 3.0-4.0 with "now" not found.
WordTimes Episode() {
  WordTimes t;
  TimedLine a{0, "We sat here.", true, false, false, 1.0, 2.0, {}};
  a.words = {{"we", true, 1.0, 1.2}, {"sat", true, 1.2, 1.5}, {"here", true, 1.7, 2.0}};
  TimedLine b{1, "Lost line.", false, false, false, 0, 0, {{"lost", false, 0, 0}, {"line", false, 0, 0}}};
  TimedLine c{2, "Go now.", true, true, false, 3.0, 4.0, {}};
  c.words = {{"go", true, 3.0, 3.4}, {"now", false, 0, 0}};
  t.lines = {a, b, c};
  return t;
}

}  // namespace

TEST(ScriptFollow, LightsTheLineAndWordSpokenAtATime) {
  const ScriptFollow f(Episode());
  const struct {
    double t;
    WordRef lit;
  } cases[] = {
      {0.5, {-1, -1}},  // before the first line
      {1.0, {0, 0}},    {1.3, {0, 1}},
      {1.6, {0, 1}},    // the pause after "sat" keeps it lit
      {1.99, {0, 2}},
      {2.5, {0, -1}},   // the pause between lines: the line stays, no word
      {3.5, {2, 0}},    // "now" was not found: "go" stays lit
      {4.0, {-1, -1}},  // the last line has ended
  };
  for (const auto& c : cases) EXPECT_EQ(f.LitAt(c.t), c.lit) << c.t;
  // Slowed play at 0.5 from 1.0: two seconds played reach the episode's 2.0.
  EXPECT_DOUBLE_EQ(EpisodeTimeOfSlowedPlay(1.0, 2.0, 0.5), 2.0);
}

TEST(ScriptFollow, WordsGivePlayStartsAndDragsGiveRanges) {
  const ScriptFollow f(Episode());
  EXPECT_EQ(f.PlayStart({0, 2}), 1.7);
  EXPECT_EQ(f.PlayStart({2, 1}), 3.4);  // not found: after the word before it
  EXPECT_FALSE(f.PlayStart({1, 0}));    // a line not placed
  EXPECT_FALSE(f.PlayStart({7, 0}));

  const auto across = f.RangeOfWords({2, 0}, {0, 1});  // dragged backwards, across lines
  ASSERT_TRUE(across);
  EXPECT_DOUBLE_EQ(across->start_s, 1.2);
  EXPECT_DOUBLE_EQ(across->end_s, 3.4);
  const auto toMissing = f.RangeOfWords({2, 0}, {2, 1});  // ends at the line's end
  ASSERT_TRUE(toMissing);
  EXPECT_DOUBLE_EQ(toMissing->end_s, 4.0);
  EXPECT_FALSE(f.RangeOfWords({0, 0}, {1, 1}));
}

TEST(ScriptFollow, MendingKeepsOrderAndEveryChangeUndoes) {
  ScriptFollow f(Episode(), 10.0);
  // The line's end cannot pass the next placed line; its words come along.
  FollowEdit e = f.MoveLineEnd(0, 5.0);
  ASSERT_TRUE(e.changed);
  EXPECT_EQ(e.scriptLine, 0);
  EXPECT_DOUBLE_EQ(e.before->end_s, 2.0);
  EXPECT_DOUBLE_EQ(e.after->end_s, 3.0);
  EXPECT_DOUBLE_EQ(f.Times().lines[0].words[2].end_s, 3.0);
  EXPECT_DOUBLE_EQ(f.Times().lines[0].words[1].start_s, 1.4);
  // A mended line is no longer uncertain.
  e = f.MoveLineStart(2, 3.2);
  EXPECT_FALSE(f.Times().lines[2].uncertain);
  EXPECT_DOUBLE_EQ(f.Times().lines[2].words[0].start_s, 3.2);

  // A word stays between its neighbours; a move that changes nothing is no edit.
  EXPECT_TRUE(f.MoveWordStart({0, 2}, 0.0).changed);
  EXPECT_DOUBLE_EQ(f.Times().lines[0].words[2].start_s, f.Times().lines[0].words[1].end_s);
  EXPECT_TRUE(f.MoveWordEnd({0, 1}, 1.8).changed);
  EXPECT_DOUBLE_EQ(f.Times().lines[0].words[1].end_s, 1.8);
  EXPECT_FALSE(f.MoveWordEnd({0, 0}, 9.0).changed);  // "sat" starts where "we" ends
  EXPECT_FALSE(f.MoveWordEnd({2, 1}, 3.9).changed);  // a word without times
  EXPECT_FALSE(f.MoveLineStart(1, 2.5).changed);     // a line without times

  // Not spoken: no times and no memo; undo brings both back.
  e = f.MarkNotSpoken(2);
  ASSERT_TRUE(e.changed);
  EXPECT_FALSE(e.after);
  EXPECT_TRUE(f.Times().lines[2].notSpoken);
  EXPECT_EQ(f.LitAt(3.5), WordRef{});  // line 0 was the last to end
  e = f.Undo();
  EXPECT_EQ(e.line, 2);
  ASSERT_TRUE(e.after);
  EXPECT_DOUBLE_EQ(e.after->start_s, 3.2);
  EXPECT_EQ(f.LitAt(3.5), (WordRef{2, 0}));

  // A line not placed is placed by hand between its neighbours.
  e = f.PlaceLine(1, 2.0, 3.5);
  ASSERT_TRUE(e.changed);
  EXPECT_DOUBLE_EQ(e.after->start_s, 3.0);
  EXPECT_DOUBLE_EQ(e.after->end_s, 3.2);
  EXPECT_TRUE(f.Times().lines[1].words[1].placed);

  // Undo all the way back to the times as aligned, then redo one.
  while (f.CanUndo()) f.Undo();
  const WordTimes original = Episode();
  for (size_t i = 0; i < original.lines.size(); ++i) {
    EXPECT_EQ(f.Times().lines[i].end_s, original.lines[i].end_s);
    EXPECT_EQ(f.Times().lines[i].words[0].end_s, original.lines[i].words[0].end_s);
  }
  e = f.Redo();
  EXPECT_DOUBLE_EQ(e.after->end_s, 3.0);
  EXPECT_FALSE(f.Undo().after->end_s != 2.0);
}
