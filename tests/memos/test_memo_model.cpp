// The memo record, the memo list's numbering and lookups, positions, content
// tags and the priority statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "memos/memo_record.h"
#include "memos/content_tags.h"
#include "memos/memo_list.h"
#include "memos/memo_positions.h"
#include "memos/priority_statistics.h"

using namespace kivrel;

namespace {

// A memo whose three parts carry `number`, with `items` records numbered 0, 1, ...
Memo MakeMemo(int number, int items = 1, const std::string& priority = "") {
  // The number goes into the parameter part, the marker and each item because the list's lookups
  // are tested separately for each part.
  Memo m;
  m.m_param.m_memoNo = number;
  m.m_marker.m_memoNo = number;
  m.m_marker.m_content = kMarkerText;
  m.m_marker.m_priority = priority;
  // With `items` at 0 the memo keeps its marker but has no title record, the state the numbering
  // test needs.
  for (int i = 0; i < items; ++i) {
    CArchMemo r;
    r.m_memoNo = number;
    r.m_itemNo = i;
    r.m_content = "item " + std::to_string(i);
    m.m_items.push_back(r);
  }
  return m;
}

std::vector<int> MarkerNumbers(const MemoList& list) {
  std::vector<int> out;
  for (const Memo& m : list) out.push_back(m.m_marker.m_memoNo);
  return out;
}

}  // namespace

// Only the exact texts "1" and "2" give a non-zero priority. "1x" shows that trailing characters
// are not ignored, and the twenty nines exceed 64 bits, so an overflowing number must also fall
// back to 0.
TEST(ArchMemo, PriorityTextReadsAsHighUnlessOneOrTwo) {
  const struct {
    const char* text;
    int priority;
  } cases[] = {{"", 0}, {"0", 0}, {"1", 1}, {"2", 2}, {"7", 0}, {"-1", 0}, {"high", 0}, {"1x", 0}, {"99999999999999999999", 0}};
  for (const auto& c : cases) {
    CArchMemo r;
    r.m_priority = c.text;
    EXPECT_EQ(r.GetPriority(), c.priority) << '"' << c.text << '"';
  }
}

TEST(ArchMemo, SetPriorityTakesOnlyTheThreeValues) {
  CArchMemo r;
  r.SetPriority(2);
  EXPECT_EQ(r.m_priority, "2");
  // Values out of range are ignored, not clamped: clamping -1 would leave "0" here instead of "2".
  r.SetPriority(5);
  r.SetPriority(-1);
  EXPECT_EQ(r.m_priority, "2");
  r.SetPriority(0);
  EXPECT_EQ(r.m_priority, "0");
  EXPECT_EQ(r.GetPriority(), 0);
}

// A larger index means a lower priority, so a memo passes when its priority is not above the
// limit: limit 1 lets 0 and 1 through and stops 2.
TEST(ArchMemo, FilterLetsPrioritiesUpToTheChosenIndexPass) {
  EXPECT_TRUE(PassesPriorityFilter(0, 0));
  EXPECT_FALSE(PassesPriorityFilter(1, 0));
  EXPECT_TRUE(PassesPriorityFilter(0, 1));
  EXPECT_TRUE(PassesPriorityFilter(1, 1));
  EXPECT_FALSE(PassesPriorityFilter(2, 1));
  EXPECT_TRUE(PassesPriorityFilter(2, 2));
  EXPECT_STREQ(PriorityName(0), "高");
  EXPECT_STREQ(PriorityName(1), "中");
  EXPECT_STREQ(PriorityName(2), "低");
}

TEST(MemoList, NewNumbersFollowTheLastMemoAndLookupsTakeTheLastMatch) {
  MemoList list;
  EXPECT_EQ(list.NewMemoNumber(), 0);
  for (int n = 0; n < 3; ++n) list.Append(MakeMemo(n));
  // Reorder 0 1 2 to 2 0 1: the next number comes from the last entry (1).
  list.Move(2, 0);
  EXPECT_EQ(MarkerNumbers(list), (std::vector<int>{2, 0, 1}));
  ASSERT_EQ(list.NewMemoNumber(), 2);
  // Number 2 now stands at positions 0 and 3, and each lookup must return position 3. Lookups
  // return positions, not numbers.
  list.Append(MakeMemo(2));
  EXPECT_EQ(list.FindMarker(2), 3);
  EXPECT_EQ(list.FindItemList(2), 3);
  EXPECT_EQ(list.FindParam(2), 3);
  EXPECT_EQ(list.FindMarker(0), 1);
  EXPECT_EQ(list.FindMarker(9), MemoList::kNotFound);

  // A last memo without a title gives no number; its item list never matches.
  list.Append(MakeMemo(7, 0));
  // No value differs from the 0 an empty list gives, so callers must check before using the
  // number.
  EXPECT_FALSE(list.NewMemoNumber().has_value());
  EXPECT_EQ(list.FindItemList(7), MemoList::kNotFound);
  EXPECT_EQ(list.FindMarker(7), 4);
}

TEST(MemoList, MovesKeepTheOthersInOrder) {
  MemoList list;
  for (int n = 0; n < 5; ++n) list.Append(MakeMemo(n));
  // The target is the position after removal: taking 1 out leaves 0 2 3 4, and inserting at 3
  // gives 0 2 3 1 4.
  list.Move(1, 3);
  EXPECT_EQ(MarkerNumbers(list), (std::vector<int>{0, 2, 3, 1, 4}));
  list.Move(4, 0);
  EXPECT_EQ(MarkerNumbers(list), (std::vector<int>{4, 0, 2, 3, 1}));
  list.RemoveAt(2);
  EXPECT_EQ(MarkerNumbers(list), (std::vector<int>{4, 0, 3, 1}));
  list.Move(0, 9);  // out of range: nothing
  list.RemoveAt(9);
  EXPECT_EQ(MarkerNumbers(list), (std::vector<int>{4, 0, 3, 1}));
}

TEST(MemoList, NewItemNumbersLeaveGapsOfDeletedItems) {
  Memo m = MakeMemo(0, 4);
  EXPECT_EQ(NewItemNumber({}), 0);
  EXPECT_EQ(NewItemNumber(m.m_items), 4);
  m.m_items.erase(m.m_items.begin() + 2);  // items 0, 1, 3
  // Three items remain but the next number is 4; using the count would give 3 and collide with the
  // last item.
  EXPECT_EQ(NewItemNumber(m.m_items), 4);
}

TEST(PriorityStatistics, CountsByMarkerPriorityInTheLoggedOrder) {
  MemoList list;
  EXPECT_TRUE(PriorityStatisticsLines(list).empty());
  // An empty priority counts as high along with "0", which makes the high count 2.
  list.Append(MakeMemo(0, 1, ""));
  list.Append(MakeMemo(1, 1, "0"));
  list.Append(MakeMemo(2, 1, "2"));
  EXPECT_EQ(PriorityStatisticsLines(list),
            (std::vector<std::string>{"優先度 集計 : ", "メモの合計 = 3", "優先度 高 = 2", "優先度 中 = 0",
                                      "優先度 低 = 1"}));
}

TEST(MemoPositions, RatiosAndFrequencies) {
  EXPECT_FLOAT_EQ(RatioFromPixel(250, 1000), 0.25f);
  EXPECT_EQ(RatioFromPixel(5, 0), 0.0f);
  EXPECT_EQ(PixelFromRatio(1000, 0.25f), 250);
  // Converting NaN or an infinite float to int is undefined in C++, so these results need explicit
  // handling: NaN gives 0 and infinity the largest int.
  EXPECT_EQ(PixelFromRatio(1000, std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(PixelFromRatio(1000, std::numeric_limits<float>::infinity()), std::numeric_limits<int>::max());
  // Displayed 0..8000 Hz: a quarter down is 6000 Hz, and back.
  EXPECT_EQ(FreqFromRatio(0, 8000, 0.25f), 6000);
  // The ratio runs down from the highest frequency: (8000 - 6000) / 8000 = 0.25.
  EXPECT_FLOAT_EQ(RatioFromFreq(6000, 0, 8000), 0.25f);
  // The upper limit itself still counts as displayed.
  EXPECT_TRUE(FreqInDisplayedRange(8000, 0, 8000));
  EXPECT_FALSE(FreqInDisplayedRange(8001, 0, 8000));
}

TEST(MemoPositions, MarkersStepDownAQuarterAndWrapBeforeNinetyPercent) {
  // Strip 100 high: 0, 25, 50, 75, then 100 mod 90 = 10, 125 mod 90 = 35, ...
  const int expected[] = {0, 25, 50, 75, 10, 35, 60, 85, 20};
  for (int n = 0; n < 9; ++n) EXPECT_EQ(MarkerRow(n, 100), expected[n]) << n;
  EXPECT_EQ(MarkerRow(3, 1), 0);  // too low to wrap in: no division by zero
  EXPECT_EQ(MarkerRow(3, 0), 0);
  // This count exceeds 32 bits, and times the step of 25 it is 100000000000, so the arithmetic
  // must stay 64-bit to avoid a negative row.
  EXPECT_GE(MarkerRow(4000000000LL, 100), 0);

  Memo m = MakeMemo(4, 1, "1");
  m.m_marker.m_xRatio = 0.5f;
  m.m_marker.m_yRatio = 0.1f;
  // The ratios scale by the area's size: 0.5 of 1000 is 500 across, and 0.1 of 100 is 10 down.
  const MarkerPlacement p = PlaceMarker(m, {1000, 100});
  EXPECT_EQ(p, (MarkerPlacement{500, 10, 4, 0, 1}));
}

TEST(ContentTags, KindsNamesAndScriptReferences) {
  EXPECT_EQ(ContentKind("[SoundMemo]=20240105-213344 "), MemoContentKind::kSound);
  EXPECT_EQ(ContentKind("take [SoundMemo]=x"), MemoContentKind::kText);  // only at the very beginning
  EXPECT_EQ(ContentKind("see [ImageMemo]=a.png [EslScript]=1 2 3"), MemoContentKind::kImage);
  EXPECT_EQ(ContentKind("[EslScript]=1 2 3"), MemoContentKind::kScript);
  EXPECT_EQ(ContentKind("plain"), MemoContentKind::kText);

  // The trailing space and tab must go, since the value becomes part of a file name.
  EXPECT_EQ(TagValue("[SoundMemo]=20240105-213344 \t", kSoundMemoTag), "20240105-213344");
  EXPECT_EQ(MemoSideFilePath("/d/talk", "20240105-213344"), "/d/talk-20240105-213344");
  EXPECT_TRUE(ImageSizeAcceptable(20, 100));
  EXPECT_FALSE(ImageSizeAcceptable(201, 50));
  EXPECT_FALSE(ImageSizeAcceptable(50, 19));

  const auto ref = ParseScriptPieceRef("[EslScript]=3 1 24");
  // The checks below dereference the result, so an empty one must stop the test here.
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->line, 3);
  EXPECT_EQ(ref->first, 1);
  EXPECT_EQ(ref->last, 24);
  // Exactly three numbers must follow the tag; one too few, one too many or a non-number rejects
  // the whole reference.
  for (const char* bad : {"[EslScript]=3 1", "[EslScript]=3 1 2 4", "[EslScript]=3 x 2", "no tag 1 2 3"})
    EXPECT_FALSE(ParseScriptPieceRef(bad)) << bad;
}
