/*
 * Searches the memo list for a text, starting beside the current memo and going round the list
 * once. A candidate order is worked out first; the search then walks it, skips memos the priority
 * filter rejects and stops at the first memo with a matching record. The outcome and its message
 * tell a new hit from one in the current memo.
 */
#include "memo_search.h"

#include "memos/script_piece.h"

namespace kivrel {

std::vector<int> MemoCandidatePositions(int position, int count, SearchDirection direction) {
  std::vector<int> out;
  if (count <= 0) return out;
  out.reserve(size_t(count));
  // The remainder takes the sign of p, so count is added: with 5 memos, -1 becomes 4.
  const auto wrap = [count](long long p) { return int(((p % count) + count) % count); };
  if (position < 0) {
    // With no memo to start from, the first memo is tried first either way.
    out.push_back(0);
    // For 4 memos this gives 0 1 2 3 forwards and 0 3 2 1 backwards.
    for (int k = 1; k < count; ++k) out.push_back(direction == SearchDirection::kForward ? k : count - k);
    return out;
  }
  // Counting up to count itself puts the starting memo last: from position 1 of 4, forwards, the
  // order is 2 3 0 1.
  for (int k = 1; k <= count; ++k)
    out.push_back(wrap(direction == SearchDirection::kForward ? (long long)position + k : (long long)position - k));
  return out;
}

namespace {

bool RecordHolds(const CArchMemo& record, const std::string& text, const std::vector<CArchMemo>& scriptLines) {
  if (record.m_content.find(text) != std::string::npos) return true;
  const ScriptPiece piece = CutScriptPiece(record.m_content, scriptLines);
  return piece.status == ScriptPieceStatus::kOk && piece.text.find(text) != std::string::npos;
}

}  // namespace

MemoSearchResult SearchMemos(const MemoList& memos, const std::vector<CArchMemo>& scriptLines,
                             const MemoSearchRequest& request) {
  MemoSearchResult result;
  if (request.busy || request.text.empty() || memos.Empty()) return result;

  // A negative current memo means none is shown, so the search resumes from the last one.
  const int start = request.currentMemo >= 0 ? request.currentMemo : request.lastMemo;
  const int position = memos.FindItemList(start);
  for (const int candidate : MemoCandidatePositions(position, int(memos.Count()), request.direction)) {
    const Memo& memo = memos.At(size_t(candidate));
    if (!PassesPriorityFilter(memo.Priority(), request.priorityLimit)) continue;
    int found = -1;
    bool matched = false;
    for (const CArchMemo& record : memo.m_items) {
      if (RecordHolds(record, request.text, scriptLines)) {
        // The loop runs on, so the number reported is that of the last matching record.
        matched = true;
        found = record.m_memoNo;
      }
    }
    if (!matched) continue;
    result.memoNumber = found;
    // The current memo is tried last, so this means no other memo passing the filter matched.
    if (request.currentMemo >= 0 && found == request.currentMemo) {
      result.outcome = SearchOutcome::kSameMemo;
      result.message = request.text + " : found, but same title. not move.";
    } else {
      result.outcome = SearchOutcome::kFound;
      result.message = request.text + " : found.";
    }
    return result;
  }
  result.outcome = SearchOutcome::kNotFound;
  result.message = request.text + " : not found.";
  return result;
}

}  // namespace kivrel
