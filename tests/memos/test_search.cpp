// Script pieces, the candidate order and the memo search.
#include <gtest/gtest.h>

#include "memos/memo_search.h"
#include "memos/script_piece.h"

using namespace kivrel;

namespace {

const std::vector<CArchMemo> kScript = [] {
  std::vector<CArchMemo> lines(3);
  lines[0].m_content = "Welcome back to the show.";
  // The curly apostrophe is two bytes in the Windows file and three in UTF-8.
  lines[1].m_content = "I don\u2019t think so, said the otter.";
  lines[2].m_content = "";
  return lines;
}();

Memo MakeMemo(int number, std::vector<std::string> texts, const std::string& priority = "") {
  Memo m;
  m.m_param.m_memoNo = number;
  m.m_marker.m_memoNo = number;
  m.m_marker.m_content = kMarkerText;
  m.m_marker.m_priority = priority;
  for (size_t i = 0; i < texts.size(); ++i) {
    CArchMemo r;
    r.m_memoNo = number;
    r.m_itemNo = int(i);
    r.m_content = texts[i];
    m.m_items.push_back(r);
  }
  return m;
}

// Memo 0: a title only; memo 1: an item; memo 2: a script piece of line 2
// ("the otter"); memo 3: low priority.
MemoList FourMemos() {
  MemoList list;
  list.Append(MakeMemo(0, {"Greeting"}));
  list.Append(MakeMemo(1, {"Linking", "weak form of to"}));
  list.Append(MakeMemo(2, {"Refusal", "[EslScript]=2 25 33"}));
  list.Append(MakeMemo(3, {"Rare words", "otter"}, "2"));
  return list;
}

MemoSearchResult Search(const MemoList& list, const std::string& text, int current,
                        SearchDirection direction = SearchDirection::kForward, int limit = 2) {
  MemoSearchRequest r;
  r.text = text;
  r.currentMemo = current;
  r.direction = direction;
  r.priorityLimit = limit;
  return SearchMemos(list, kScript, r);
}

}  // namespace

TEST(ScriptPiece, CutsByTheWindowsByteColumns) {
  const struct {
    const char* item;
    ScriptPieceStatus status;
    const char* text;
  } cases[] = {
      {"[EslScript]=1 1 7", ScriptPieceStatus::kOk, "Welcome"},
      {"note [EslScript]=1 21 25", ScriptPieceStatus::kOk, "show."},
      // The apostrophe takes two columns, as in the Windows file (UTF-8 needs three).
      {"[EslScript]=2 3 8", ScriptPieceStatus::kOk, "don\u2019t"},
      {"[EslScript]=2 25 33", ScriptPieceStatus::kOk, "the otter"},
      {"[EslScript]=1 5 4", ScriptPieceStatus::kEmpty, ""},
      {"[EslScript]=0 1 3", ScriptPieceStatus::kBadParam, ""},
      {"[EslScript]=4 1 3", ScriptPieceStatus::kBadParam, ""},
      {"[EslScript]=1 0 3", ScriptPieceStatus::kBadParam, ""},
      {"[EslScript]=1 1 26", ScriptPieceStatus::kBadParam, ""},
      {"[EslScript]=3 1 1", ScriptPieceStatus::kBadParam, ""},
      {"[EslScript]=1 1", ScriptPieceStatus::kBadParam, ""},
      {"plain text", ScriptPieceStatus::kBadParam, ""},
  };
  for (const auto& c : cases) {
    const ScriptPiece piece = CutScriptPiece(c.item, kScript);
    EXPECT_EQ(piece.status, c.status) << c.item;
    EXPECT_EQ(piece.text, c.text) << c.item;
  }
}

TEST(MemoSearch, CandidateOrderWrapsAndEndsWithTheStart) {
  using V = std::vector<int>;
  EXPECT_EQ(MemoCandidatePositions(1, 4, SearchDirection::kForward), (V{2, 3, 0, 1}));
  EXPECT_EQ(MemoCandidatePositions(1, 4, SearchDirection::kBackward), (V{0, 3, 2, 1}));
  EXPECT_EQ(MemoCandidatePositions(3, 4, SearchDirection::kForward), (V{0, 1, 2, 3}));
  EXPECT_EQ(MemoCandidatePositions(-1, 4, SearchDirection::kForward), (V{0, 1, 2, 3}));
  EXPECT_EQ(MemoCandidatePositions(-1, 4, SearchDirection::kBackward), (V{0, 3, 2, 1}));
  EXPECT_EQ(MemoCandidatePositions(0, 1, SearchDirection::kBackward), (V{0}));
  EXPECT_TRUE(MemoCandidatePositions(-1, 0, SearchDirection::kForward).empty());
}

TEST(MemoSearch, FindsTitleItemAndScriptPiece) {
  const MemoList list = FourMemos();
  const struct {
    const char* text;
    int current;
    int found;
  } cases[] = {
      {"Greeting", 2, 0},  // title, wrapping past the end
      {"weak form", 0, 1},  // item
      {"otter", 0, 2},      // only in the script piece (memo 3 holds it too, but is next)
      {"Linking", -1, 1},   // no memo shown: the search starts at the first memo
  };
  for (const auto& c : cases) {
    const MemoSearchResult r = Search(list, c.text, c.current);
    EXPECT_EQ(r.outcome, SearchOutcome::kFound) << c.text;
    EXPECT_EQ(r.memoNumber, c.found) << c.text;
    EXPECT_EQ(r.message, std::string(c.text) + " : found.");
  }
}

TEST(MemoSearch, DirectionDecidesWhichOfTwoMemosIsFound) {
  const MemoList list = FourMemos();
  // "otter" is in memo 2 (script piece) and memo 3 (item); from memo 1 forwards
  // memo 2 comes first, from memo 0 backwards memo 3 does.
  EXPECT_EQ(Search(list, "otter", 1).memoNumber, 2);
  EXPECT_EQ(Search(list, "otter", 0, SearchDirection::kBackward).memoNumber, 3);
  // The filter passes over the low memo: backwards from 0 goes on to memo 2.
  EXPECT_EQ(Search(list, "otter", 0, SearchDirection::kBackward, 1).memoNumber, 2);
}

TEST(MemoSearch, NotFoundAndSameMemo) {
  const MemoList list = FourMemos();
  MemoSearchResult r = Search(list, "greeting", 1);  // case matters
  EXPECT_EQ(r.outcome, SearchOutcome::kNotFound);
  EXPECT_EQ(r.message, "greeting : not found.");

  r = Search(list, "Refusal", 2);
  EXPECT_EQ(r.outcome, SearchOutcome::kSameMemo);
  EXPECT_EQ(r.message, "Refusal : found, but same title. not move.");

  // Only the low memo holds "Rare": under the filter "優先度 中 以上" it is not there.
  EXPECT_EQ(Search(list, "Rare", 0, SearchDirection::kForward, 1).outcome, SearchOutcome::kNotFound);
  // A reference outside the script matches only by its own text.
  MemoList bad;
  bad.Append(MakeMemo(0, {"Title", "[EslScript]=9 1 3"}));
  EXPECT_EQ(Search(bad, "Wel", -1).outcome, SearchOutcome::kNotFound);
  EXPECT_EQ(Search(bad, "=9 1", -1).outcome, SearchOutcome::kFound);
}

TEST(MemoSearch, StartsFromTheLastMemoWhenNoneIsShown) {
  const MemoList list = FourMemos();
  MemoSearchRequest r;
  r.text = "otter";
  r.lastMemo = 2;
  r.priorityLimit = 2;
  const MemoSearchResult found = SearchMemos(list, kScript, r);
  EXPECT_EQ(found.outcome, SearchOutcome::kFound);  // no memo shown: never "same title"
  EXPECT_EQ(found.memoNumber, 3);
}

TEST(MemoSearch, DoesNothingWhenBusyOrEmpty) {
  const MemoList list = FourMemos();
  MemoSearchRequest r;
  r.text = "Greeting";
  r.busy = true;
  EXPECT_EQ(SearchMemos(list, kScript, r).outcome, SearchOutcome::kNothing);
  r.busy = false;
  EXPECT_EQ(SearchMemos(MemoList(), kScript, r).outcome, SearchOutcome::kNothing);
  r.text.clear();
  const MemoSearchResult nothing = SearchMemos(list, kScript, r);
  EXPECT_EQ(nothing.outcome, SearchOutcome::kNothing);
  EXPECT_TRUE(nothing.message.empty());
}
