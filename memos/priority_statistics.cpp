/*
 * Counts a list's memos by priority and turns the counts into a heading and four log lines.
 */
#include "priority_statistics.h"

#include "memos/text_format.h"

namespace kivrel {

PriorityCounts CountPriorities(const MemoList& list) {
  PriorityCounts counts;
  for (const Memo& memo : list) {
    ++counts.total;
    switch (memo.Priority()) {
      case kPriorityMedium:
        ++counts.medium;
        break;
      case kPriorityLow:
        ++counts.low;
        break;
      // Any value other than medium or low counts as high, so the three counts add up to the
      // total.
      default:
        ++counts.high;
    }
  }
  return counts;
}

std::vector<std::string> PriorityStatisticsLines(const MemoList& list) {
  if (list.Empty()) return {};
  const PriorityCounts c = CountPriorities(list);
  return {
      "優先度 集計 : ",
      "メモの合計 = " + FormatInteger(c.total),
      "優先度 高 = " + FormatInteger(c.high),
      "優先度 中 = " + FormatInteger(c.medium),
      "優先度 低 = " + FormatInteger(c.low),
  };
}

}  // namespace kivrel
