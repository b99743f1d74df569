// The memo list of one sound. Each memo keeps its three parts together (the
// parameter record, the marker record and the item list), so the list order is
// one order for all three and they can never differ in length. Lookups by
// memo number scan from the first memo to the last and take the last match,
// each part by its own records' numbers, as the memo operations expect.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "memos/memo_record.h"

namespace kivrel {

struct Memo {
  CArchMemo m_param;               // analysis parameter block and the stretch it analysed
  CArchMemo m_marker;              // "▲" on the overview strip; holds the memo's priority
  std::vector<CArchMemo> m_items;  // title (item 0) first, then the items

  int Priority() const { return m_marker.GetPriority(); }
  // The title record, or null when the item list is empty.
  const CArchMemo* Title() const { return m_items.empty() ? nullptr : &m_items.front(); }
  CArchMemo* Title() { return m_items.empty() ? nullptr : &m_items.front(); }

  bool operator==(const Memo& o) const {
    return m_param == o.m_param && m_marker == o.m_marker && m_items == o.m_items;
  }
  bool operator!=(const Memo& o) const { return !(*this == o); }
};

class MemoList {
 public:
  static constexpr int kNotFound = -1;

  size_t Count() const { return m_memos.size(); }
  bool Empty() const { return m_memos.empty(); }
  Memo& At(size_t position) { return m_memos.at(position); }
  const Memo& At(size_t position) const { return m_memos.at(position); }
  std::vector<Memo>::const_iterator begin() const { return m_memos.begin(); }
  std::vector<Memo>::const_iterator end() const { return m_memos.end(); }

  void Append(Memo memo) { m_memos.push_back(std::move(memo)); }
  // Empties the list and forgets the unread memo file.
  void Clear() {
    m_memos.clear();
    m_unreadMemoFile.clear();
  }
  // Removes the memo at a position (all three parts).
  void RemoveAt(size_t position);
  // Moves the memo at `from` so that it ends up at `to`; the others keep their order.
  void Move(size_t from, size_t to);

  // Positions of memo `number`, last match, kNotFound when none: by the marker
  // record's number, by the item list's title number (an empty item list never
  // matches), by the parameter record's number.
  int FindMarker(int number) const;
  int FindItemList(int number) const;
  int FindParam(int number) const;

  // Number for a new memo: 0 for an empty list, else the number of the title
  // of the last memo + 1 (after a reorder this can repeat an existing number;
  // lookups then find the new memo). Nothing when the last memo has no title.
  std::optional<int> NewMemoNumber() const;

  // The memo file of this list's sound when it is there but could not be
  // read in full: it may hold memos the list lacks, so saving asks before
  // replacing it. Empty when there is no such file.
  const std::string& UnreadMemoFile() const { return m_unreadMemoFile; }
  void SetUnreadMemoFile(std::string path) { m_unreadMemoFile = std::move(path); }

  bool operator==(const MemoList& o) const { return m_memos == o.m_memos; }
  bool operator!=(const MemoList& o) const { return !(*this == o); }

 private:
  std::vector<Memo> m_memos;
  std::string m_unreadMemoFile;
};

// Number for a new item of an item list: 0 when empty, else the last record's
// number + 1 (deleted items leave gaps that are not filled).
int NewItemNumber(const std::vector<CArchMemo>& items);

}  // namespace kivrel
