// Finding memos: the order in which the memos after (or before) the shown one
// are tried, and the search for a text in titles, items and script pieces.
// The window shows what the search found; nothing here touches it.
#pragma once

#include <string>
#include <vector>

#include "memos/memo_record.h"
#include "memos/memo_list.h"

namespace kivrel {

enum class SearchDirection { kBackward, kForward };

// The list positions to try, `count` of them, starting next to `position` and
// wrapping round, so that the memo at `position` itself comes last. A
// `position` of -1 (no memo) gives 0 first, then 1, 2, ... forwards or the
// last, the one before it, ... backwards. The next/previous memo commands and
// the search share this order.
std::vector<int> MemoCandidatePositions(int position, int count, SearchDirection direction);

struct MemoSearchRequest {
  std::string text;  // what the learner typed into the search field
  SearchDirection direction = SearchDirection::kForward;
  int currentMemo = -1;    // the shown memo's number, -1 when none
  int lastMemo = -1;       // the memo shown before, where the search starts when none is shown
  int priorityLimit = 0;   // selection of the priority filter
  bool busy = false;       // a tour or a recording is running
};

enum class SearchOutcome {
  kNothing,   // busy, empty text or no memos: nothing happens and nothing is logged
  kNotFound,
  kSameMemo,  // only the shown memo holds the text: stay
  kFound,     // show `memoNumber`
};

struct MemoSearchResult {
  SearchOutcome outcome = SearchOutcome::kNothing;
  int memoNumber = -1;
  std::string message;  // the log line; empty for kNothing
};

// A record matches when its text holds the search text exactly (case
// matters), or else when it refers to a script piece that holds it. Memos
// below the priority filter are passed over.
MemoSearchResult SearchMemos(const MemoList& memos, const std::vector<CArchMemo>& scriptLines,
                             const MemoSearchRequest& request);

}  // namespace kivrel
