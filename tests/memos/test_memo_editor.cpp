// The memo editor: each operation on the list, found by memo number, with its
// log lines; undo and redo of every change; the modified mark.
#include <gtest/gtest.h>

#include "memos/memo_editor.h"

using namespace kivrel;

namespace {

// An 800 by 400 main area spanning 0 to 8000 Hz, with a strip of the same width, so the tests can
// work out ratios and frequencies by hand.
MemoPlacement Canvas() {
  MemoPlacement at;
  at.main = {800, 400};
  at.strip = {800, 40};
  at.freqLow = 0;
  at.freqHigh = 8000;
  return at;
}

// Only the start differs between calls. It is counted in samples out of 4410000, so it decides
// both where the marker lands and how SortByTime orders the memos.
MemoStretch Stretch(int startPos) {
  MemoStretch s;
  s.block = "[SsftSize]=4096 ";
  s.startPos = startPos;
  s.spanOffset = 100;
  s.executionSize = 441000;
  s.totalSamples = 4410000;
  return s;
}

// A memo without a title gives an empty string instead of being skipped, so the result has one
// entry per memo in list order.
std::vector<std::string> Titles(const MemoEditor& editor) {
  std::vector<std::string> titles;
  for (const Memo& m : editor.List()) titles.push_back(m.Title() ? m.Title()->m_content : "");
  return titles;
}

// Three memos, "a" at the end of the sound, "b" at the start, "c" between.
MemoEditor ThreeMemos() {
  // The checks here are EXPECT because ASSERT returns without a value and cannot be used in a
  // function that returns an editor.
  MemoEditor editor;
  EXPECT_EQ(editor.CreateMemo("a", 80, 40, Canvas(), Stretch(4000000)).memoNo, 0);
  EXPECT_EQ(editor.CreateMemo("b", 80, 40, Canvas(), Stretch(0)).memoNo, 1);
  EXPECT_EQ(editor.CreateMemo("c", 80, 40, Canvas(), Stretch(2000000)).memoNo, 2);
  editor.ClearHistory();  // as if read from a file
  return editor;
}

TEST(MemoEditor, CreateAndAddKeepWhereTheyPointAndTheStretch) {
  MemoEditor editor;
  const MemoEdit created = editor.CreateMemo("title", 200, 100, Canvas(), Stretch(441000));
  ASSERT_TRUE(created.changed);
  const Memo& memo = editor.List().At(0);
  EXPECT_FLOAT_EQ(memo.m_items[0].m_xRatio, 0.25f);
  EXPECT_FLOAT_EQ(memo.m_items[0].m_yRatio, 0.25f);
  // Pixel y runs downward while frequency runs upward: y 100 of 400 is a quarter from the top, so
  // 8000 - 0.25 * 8000 = 6000.
  EXPECT_EQ(memo.m_items[0].m_freq, 6000);
  // The marker points at startPos plus spanOffset, 441000 + 100 = 441100, as a share of all
  // samples.
  EXPECT_FLOAT_EQ(memo.m_marker.m_xRatio, float(441100.0 / 4410000));
  EXPECT_EQ(memo.m_param.m_content, "[SsftSize]=4096 ");
  EXPECT_EQ(memo.m_param.m_startPos, 441000);
  EXPECT_EQ(memo.m_param.m_spanOffset, 100);

  const MemoEdit added = editor.AddItem(0, "item", 400, 200, Canvas());
  EXPECT_TRUE(added.changed);
  EXPECT_EQ(added.itemNo, 1);
  EXPECT_EQ(editor.List().At(0).m_items.back().m_memoNo, 0);

  // Nothing changes, and the log says why.
  struct Case {
    MemoEdit edit;
    std::string line;
  };
  // The refused calls run while this list is being built, in the order written and on the same
  // editor; the loop below only checks the stored results. Memo 0 holds items 0 and 1 here, so
  // item 9 is missing from a memo that exists, while 7 and 9 as memo numbers match no memo.
  const std::vector<Case> refused = {
      {editor.CreateMemo("", 1, 1, Canvas(), Stretch(0)), "メモが空です。"},
      {editor.AddItem(0, "", 1, 1, Canvas()), "メモが空です。"},
      {editor.AddItem(7, "x", 1, 1, Canvas()), "画面上のメモに不整合があり、追加できない可能性があります。"},
      {editor.EditItem(0, 9, "x"), "メモが見つかりませんでした。"},
      {editor.DeleteItem(0, 9), "メモが見つかりませんでした。"},
      {editor.MoveToFirst(9), "メモが見つかりませんでした。"},
      {editor.SetPriority(9, 1), "メモが見つかりませんでした。"},
      {editor.UpdateParameters(9, "b"), "メモが見つかりませんでした。"},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(c.edit.changed) << c.line;
    EXPECT_EQ(c.edit.log, std::vector<std::string>{c.line});
  }
}

// Memos made elsewhere (the script's lines) join after the memos there, with
// numbers of their own on every record, and go again in one undo.
TEST(MemoEditor, AppendedMemosAreNumberedAfterTheListAndUndoneTogether) {
  MemoEditor editor = ThreeMemos();
  const MemoList before = editor.List();
  std::vector<Memo> made;
  for (const char* title : {"line one", "line two"}) {
    Memo memo;
    memo.m_items.resize(2);
    memo.m_items[0].m_content = title;
    memo.m_items[1].m_content = "[EslScript]=1 1 8";
    made.push_back(memo);  // numbered 0, as a fresh import numbers them
  }
  const MemoEdit edit = editor.AppendMemos(made);
  EXPECT_TRUE(edit.changed);
  // The edit reports the number of the first appended memo; the second one gets 4.
  EXPECT_EQ(edit.memoNo, 3);
  EXPECT_EQ(Titles(editor), (std::vector<std::string>{"a", "b", "c", "line one", "line two"}));
  const Memo& last = editor.List().At(4);
  EXPECT_EQ(last.m_param.m_memoNo, 4);
  EXPECT_EQ(last.m_marker.m_memoNo, 4);
  for (const CArchMemo& item : last.m_items) EXPECT_EQ(item.m_memoNo, 4);
  EXPECT_TRUE(editor.Modified());
  ASSERT_TRUE(editor.Undo());
  EXPECT_TRUE(editor.List() == before);
  // ThreeMemos left an empty history, so one undo using it up proves that both memos went in as a
  // single step.
  EXPECT_FALSE(editor.CanUndo());
  EXPECT_FALSE(editor.AppendMemos({}).changed);
}

TEST(MemoEditor, OrderPriorityAndDeletionByMemoNumber) {
  MemoEditor editor = ThreeMemos();
  // ClearHistory also resets the modified mark: the three creations no longer count, though
  // MarkSaved was never called.
  EXPECT_FALSE(editor.Modified());
  EXPECT_EQ(editor.SortByTime().log, std::vector<std::string>{"sorting memo by time"});
  EXPECT_EQ(Titles(editor), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_TRUE(editor.Modified());
  // After the sort, memo 0 ("a") stands at position 2 and position 0 holds "b", so a lookup by
  // position would fail here.
  EXPECT_EQ(editor.MoveToFirst(0).log, std::vector<std::string>{"move memo to list first."});
  EXPECT_EQ(Titles(editor), (std::vector<std::string>{"a", "b", "c"}));
  editor.MoveToLast(0);
  EXPECT_EQ(Titles(editor), (std::vector<std::string>{"b", "c", "a"}));

  // Found by number wherever it stands.
  editor.SetPriority(0, 2);
  EXPECT_EQ(editor.List().At(2).Priority(), 2);
  editor.SetPriority(0, 7);  // anything else is high
  EXPECT_EQ(editor.List().At(2).Priority(), 0);

  editor.AddItem(2, "[SoundMemo]=20240105-213344.wav ", 0, 0, Canvas());
  editor.AddItem(2, "plain", 0, 0, Canvas());
  // In memo 2 the title is item 0, the sound item 1 and "plain" item 2.
  const MemoEdit item = editor.DeleteItem(2, 2);
  EXPECT_EQ(item.removedText, "plain");
  const MemoEdit whole = editor.DeleteMemo(2);
  EXPECT_TRUE(whole.changed);
  // Deleting a memo hands back the sound files its items name, without the tag and the trailing
  // space.
  EXPECT_EQ(whole.takes, std::vector<std::string>{"20240105-213344.wav"});
  EXPECT_EQ(Titles(editor), (std::vector<std::string>{"b", "a"}));
  const MemoEdit missing = editor.DeleteMemo(2);
  EXPECT_FALSE(missing.changed);
  // DeleteMemo logs the line twice for a missing memo, unlike the single line of the other refused
  // calls.
  EXPECT_EQ(missing.log, (std::vector<std::string>{"メモが見つかりませんでした。", "メモが見つかりませんでした。"}));
}

TEST(MemoEditor, EveryChangeUndoesAndRedoesAndNoChangeLeavesNothingToUndo) {
  MemoEditor editor = ThreeMemos();
  const MemoList original = editor.List();
  EXPECT_FALSE(editor.CanUndo());
  // Positions stored where they already are change nothing.
  editor.StorePositions(1, {{0, 80, 40}}, Canvas());
  EXPECT_FALSE(editor.CanUndo());
  EXPECT_FALSE(editor.Modified());

  // states[0] is the list before any change and states[i] the list after the i-th, so six changes
  // give seven entries.
  std::vector<MemoList> states = {editor.List()};
  editor.AddItem(1, "item", 10, 10, Canvas());
  states.push_back(editor.List());
  editor.EditItem(1, 1, "edited");
  states.push_back(editor.List());
  // Two items move in one call, which must count as one undo step.
  editor.StorePositions(1, {{0, 400, 200}, {1, 20, 20}}, Canvas());
  states.push_back(editor.List());
  editor.SortByTime();
  states.push_back(editor.List());
  editor.DeleteMemo(0);
  states.push_back(editor.List());
  // Memo 0 was deleted just above, so this change needs a number that is still in the list.
  editor.UpdateParameters(2, "new block");
  states.push_back(editor.List());

  // The test i-- > 0 lowers i before the body runs: with seven states the body sees 5 down to 0,
  // six undos, and the unsigned index never wraps inside it.
  for (size_t i = states.size() - 1; i-- > 0;) {
    ASSERT_TRUE(editor.Undo());
    EXPECT_EQ(editor.List(), states[i]) << i;
  }
  EXPECT_FALSE(editor.Undo());
  EXPECT_EQ(editor.List(), original);
  for (size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(editor.Redo());
    EXPECT_EQ(editor.List(), states[i]) << i;
  }
  EXPECT_FALSE(editor.Redo());
  // A new change after an undo drops what could have been redone.
  editor.Undo();
  // The undo took back only the new block, leaving "b", "c"; memo 2 stands second, so this move is
  // a real change.
  editor.MoveToFirst(2);
  EXPECT_FALSE(editor.CanRedo());
  editor.MarkSaved();
  EXPECT_FALSE(editor.Modified());
  editor.Undo();
  // Saving keeps the history, and stepping back from the saved list counts as a modification.
  EXPECT_TRUE(editor.Modified());
}

}  // namespace
