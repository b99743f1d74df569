// The priority statistics command: how many memos there are of each priority.
#pragma once

#include <string>
#include <vector>

#include "memos/memo_list.h"

namespace kivrel {

struct PriorityCounts {
  long total = 0, high = 0, medium = 0, low = 0;
};

PriorityCounts CountPriorities(const MemoList& list);

// The log lines of the command, in order; none for an empty list.
std::vector<std::string> PriorityStatisticsLines(const MemoList& list);

}  // namespace kivrel
