/*
 * Edits and searches one ordered vector of memos, so moving or removing an entry carries all its
 * parts along. The three lookups share one scan and differ only in the record whose number they
 * hand to it. New numbers come from the last entry, not from the highest one.
 */
#include "memo_list.h"

#include <algorithm>
#include <cstdint>

namespace kivrel {

void MemoList::RemoveAt(size_t position) {
  if (position < m_memos.size()) m_memos.erase(m_memos.begin() + std::ptrdiff_t(position));
}

// Rotating the stretch between both positions shifts the memos in between by one: moving 0 to 2
// turns A B C D into B C A D.
void MemoList::Move(size_t from, size_t to) {
  if (from >= m_memos.size() || to >= m_memos.size() || from == to) return;
  const auto first = m_memos.begin();
  if (from < to)
    std::rotate(first + std::ptrdiff_t(from), first + std::ptrdiff_t(from) + 1, first + std::ptrdiff_t(to) + 1);
  else
    std::rotate(first + std::ptrdiff_t(to), first + std::ptrdiff_t(from), first + std::ptrdiff_t(from) + 1);
}

namespace {

// Scans on after a match so that the later duplicate wins: numbers 3, 5, 3 searched for 3 give
// position 2.
template <typename NumberOf>
int FindLast(const std::vector<Memo>& memos, int number, NumberOf numberOf) {
  int found = MemoList::kNotFound;
  for (size_t i = 0; i < memos.size(); ++i) {
    const std::optional<int> n = numberOf(memos[i]);
    if (n && *n == number) found = int(i);
  }
  return found;
}

}  // namespace

int MemoList::FindMarker(int number) const {
  return FindLast(m_memos, number, [](const Memo& m) { return std::optional<int>(m.m_marker.m_memoNo); });
}

int MemoList::FindItemList(int number) const {
  return FindLast(m_memos, number, [](const Memo& m) {
    return m.m_items.empty() ? std::nullopt : std::optional<int>(m.m_items.front().m_memoNo);
  });
}

int MemoList::FindParam(int number) const {
  return FindLast(m_memos, number, [](const Memo& m) { return std::optional<int>(m.m_param.m_memoNo); });
}

std::optional<int> MemoList::NewMemoNumber() const {
  if (m_memos.empty()) return 0;
  const Memo& last = m_memos.back();
  // INT32_MAX has no successor, and adding 1 would overflow.
  if (last.m_items.empty() || last.m_items.front().m_memoNo == INT32_MAX) return std::nullopt;
  return last.m_items.front().m_memoNo + 1;
}

int NewItemNumber(const std::vector<CArchMemo>& items) { return items.empty() ? 0 : items.back().m_itemNo + 1; }

}  // namespace kivrel
