/*
 * Carries out the edits on the memo list and keeps their undo history as whole-list snapshots. An
 * operation checks its input, calls Remember to copy the list into m_pending, alters m_list in
 * place, then calls Changed, which compares the two. Only a real difference turns the copy into an
 * undo step, so operations that find nothing can run through the same path and leave the history
 * alone. Undo and Redo both go through Step, which passes lists between the two stacks. An early
 * return has to come before Remember, or a snapshot would be left pending.
 */
#include "memos/memo_editor.h"

#include "memos/content_tags.h"
#include "memos/memo_messages.h"

namespace kivrel {

namespace msg = memo_messages;

namespace {

constexpr const char* kEmptyMemo = "メモが空です。";
constexpr const char* kCannotAddItem = "画面上のメモに不整合があり、追加できない可能性があります。";

// The take name of a "[SoundMemo]=" record: the text after the tag without
// its trailing blanks.
std::string TakeNameOf(const std::string& text) {
  const std::string tag = kSoundMemoTag;
  // The first tag counts and whatever stands before it is ignored. Blanks right after the tag are
  // kept: "[SoundMemo]= a1 \r\n" gives " a1".
  const size_t at = text.find(tag);
  if (at == std::string::npos) return "";
  std::string name = text.substr(at + tag.size());
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r' || name.back() == '\n'))
    name.pop_back();
  return name;
}

}  // namespace

void MemoEditor::Reset(MemoList list) {
  m_list = std::move(list);
  m_undo.clear();
  m_redo.clear();
  m_pending.reset();
  m_modified = false;
}

void MemoEditor::ClearHistory() {
  m_undo.clear();
  m_redo.clear();
  m_pending.reset();
  m_modified = false;
}

void MemoEditor::Remember() { m_pending = m_list; }

// Closes what Remember opened. m_pending is empty afterwards whether or not the lists differed, so
// a second call does nothing.
void MemoEditor::Changed(MemoEdit& edit) {
  if (!m_pending) return;
  if (*m_pending != m_list) {
    m_undo.push_back(std::move(*m_pending));
    // The redo lists followed from the state before this change and no longer fit it. An edit that
    // changes nothing does not get here and leaves redo available.
    m_redo.clear();
    m_modified = true;
    edit.changed = true;
  }
  m_pending.reset();
}

bool MemoEditor::Undo() { return Step(m_undo, m_redo); }
bool MemoEditor::Redo() { return Step(m_redo, m_undo); }

// Takes the list from one history into force, keeping the one in force on the
// other. Undo and redo change the memos, not what is known of the file on disk.
bool MemoEditor::Step(std::vector<MemoList>& from, std::vector<MemoList>& to) {
  if (from.empty()) return false;
  // Read before m_list is moved away, then put on the list that comes into force. A snapshot
  // carries the value from its own time: after a successful save has cleared it, undoing to an
  // older list would otherwise bring it back and make the next save ask about overwriting again.
  const std::string unread = m_list.UnreadMemoFile();
  to.push_back(std::move(m_list));
  m_list = std::move(from.back());
  m_list.SetUnreadMemoFile(unread);
  from.pop_back();
  // Set even when the step leads back to the list as last saved, since no saved state is kept to
  // compare with.
  m_modified = true;
  return true;
}

MemoEdit MemoEditor::CreateMemo(const std::string& text, int x, int y, const MemoPlacement& at,
                                const MemoStretch& stretch) {
  MemoEdit edit;
  if (text.empty()) {
    edit.log.push_back(kEmptyMemo);
    return edit;
  }
  const std::optional<int> number = m_list.NewMemoNumber();
  // With no number to give, the result keeps memoNo at -1 and has no log line.
  if (!number) return edit;
  Remember();
  const int n = *number;
  Memo memo;
  CArchMemo& title = memo.m_items.emplace_back();
  title.m_content = text;
  title.m_xRatio = RatioFromPixel(x, at.main.width);
  title.m_yRatio = RatioFromPixel(y, at.main.height);
  title.m_memoNo = n;
  title.m_itemNo = 0;
  // Derived from m_yRatio, so it has to follow that assignment.
  title.m_freq = FreqFromRatio(at.freqLow, at.freqHigh, title.m_yRatio);

  memo.m_marker.m_content = kMarkerText;
  // The marker's place as a fraction of the whole sound: startPos 44100 and spanOffset 22050 of
  // 264600 samples give 0.25. Without the cast to double the integer division would give 0.
  memo.m_marker.m_xRatio =
      stretch.totalSamples > 0 ? float(double(stretch.startPos + stretch.spanOffset) / stretch.totalSamples) : 0.0f;
  memo.m_marker.m_yRatio = RatioFromPixel(MarkerRow(n, at.strip.height), at.strip.height);
  memo.m_marker.m_memoNo = n;

  memo.m_param.m_content = stretch.block;
  memo.m_param.m_memoNo = n;
  memo.m_param.m_startPos = stretch.startPos;
  memo.m_param.m_spanOffset = stretch.spanOffset;
  memo.m_param.m_executionSize = stretch.executionSize;
  m_list.Append(std::move(memo));
  edit.memoNo = n;
  edit.itemNo = 0;
  Changed(edit);
  return edit;
}

MemoEdit MemoEditor::AddItem(int memoNo, const std::string& text, int x, int y, const MemoPlacement& at) {
  MemoEdit edit;
  edit.memoNo = memoNo;
  if (text.empty()) {
    edit.log.push_back(kEmptyMemo);
    return edit;
  }
  const int position = m_list.FindItemList(memoNo);
  if (position < 0) {
    edit.log.push_back(kCannotAddItem);
    return edit;
  }
  const int itemNo = NewItemNumber(m_list.At(size_t(position)).m_items);
  if (itemNo == -1) return edit;  // the last number was -2: the file was damaged
  Remember();
  CArchMemo record;
  record.m_content = text;
  record.m_xRatio = RatioFromPixel(x, at.main.width);
  record.m_yRatio = RatioFromPixel(y, at.main.height);
  record.m_memoNo = memoNo;
  record.m_itemNo = itemNo;
  record.m_freq = FreqFromRatio(at.freqLow, at.freqHigh, record.m_yRatio);
  m_list.At(size_t(position)).m_items.push_back(record);
  edit.itemNo = itemNo;
  Changed(edit);
  return edit;
}

std::vector<std::string> MemoEditor::ItemTexts(int memoNo, int itemNo) const {
  std::vector<std::string> texts;
  const int position = m_list.FindItemList(memoNo);
  if (position < 0) return texts;
  // No break at the first match: several records may carry the same item number.
  for (const CArchMemo& record : m_list.At(size_t(position)).m_items)
    if (record.m_itemNo == itemNo) texts.push_back(record.m_content);
  return texts;
}

MemoEdit MemoEditor::EditItem(int memoNo, int itemNo, const std::string& text) {
  MemoEdit edit;
  edit.memoNo = memoNo;
  edit.itemNo = itemNo;
  const int position = m_list.FindItemList(memoNo);
  Remember();
  bool found = false;
  if (position >= 0) {
    for (CArchMemo& record : m_list.At(size_t(position)).m_items) {
      if (record.m_itemNo != itemNo) continue;
      record.m_content = text;
      found = true;
    }
  }
  // An unknown memo or item leaves the list equal to its snapshot, so Changed drops it. The same
  // happens when the new text equals the old, but then without a log line.
  if (!found) edit.log.push_back(msg::kNotFound);
  Changed(edit);
  return edit;
}

MemoEdit MemoEditor::DeleteItem(int memoNo, int itemNo) {
  MemoEdit edit;
  edit.memoNo = memoNo;
  edit.itemNo = itemNo;
  const int position = m_list.FindItemList(memoNo);
  Remember();
  bool removed = false;
  if (position >= 0) {
    std::vector<CArchMemo>& items = m_list.At(size_t(position)).m_items;
    for (auto it = items.begin(); it != items.end();) {
      if (it->m_itemNo == itemNo) {
        edit.removedText = it->m_content;
        // erase returns the element after the removed one, so the iterator advances only in the
        // other branch.
        it = items.erase(it);
        removed = true;
      } else {
        ++it;
      }
    }
  }
  if (!removed) edit.log.push_back(msg::kNotFound);
  Changed(edit);
  return edit;
}

MemoEdit MemoEditor::DeleteMemo(int memoNo) {
  MemoEdit edit;
  edit.memoNo = memoNo;
  // One container keeps the three parts together: the memo that the item
  // list lookup finds (the last match) is the one removed.
  const int position = m_list.FindItemList(memoNo);
  // Looked up before the removal, because afterwards the marker would be gone and positions would
  // have shifted.
  const int markerPosition = m_list.FindMarker(memoNo);
  Remember();
  if (position >= 0) {
    // The take names are collected first, as RemoveAt discards the records holding them.
    for (const CArchMemo& record : m_list.At(size_t(position)).m_items)
      if (ContainsTag(record.m_content, kSoundMemoTag)) edit.takes.push_back(TakeNameOf(record.m_content));
    m_list.RemoveAt(size_t(position));
  }
  const bool foundList = position >= 0;
  const bool foundMarker = markerPosition >= 0;
  // With both parts missing the not-found line is logged twice; with just one missing it is logged
  // once, followed by the invalid-content line. If only the marker is found, nothing is removed.
  if (!foundList) edit.log.push_back(msg::kNotFound);
  if (!foundMarker) edit.log.push_back(msg::kNotFound);
  if (foundList != foundMarker) edit.log.push_back(msg::kInvalidContent);
  Changed(edit);
  return edit;
}

MemoEdit MemoEditor::AppendMemos(std::vector<Memo> memos) {
  MemoEdit edit;
  if (memos.empty()) return edit;
  Remember();
  for (Memo& memo : memos) {
    const std::optional<int> number = m_list.NewMemoNumber();
    // Running out of numbers ends the loop, but memos already appended stay and form the undo
    // step.
    if (!number) break;
    memo.m_param.m_memoNo = *number;
    memo.m_marker.m_memoNo = *number;
    for (CArchMemo& item : memo.m_items) item.m_memoNo = *number;
    // memoNo is still -1 on the first pass, so the result names the first memo appended.
    if (edit.memoNo < 0) edit.memoNo = *number;
    m_list.Append(std::move(memo));
  }
  Changed(edit);
  return edit;
}

MemoEdit MemoEditor::SortByTime() {
  MemoEdit edit;
  if (m_list.Empty()) return edit;
  Remember();
  // Of equal places the first stays first (strict less-than from 2.0).
  for (size_t i = 0; i < m_list.Count(); ++i) {
    size_t smallest = i;
    // Ratios of 2.0 or more, and NaN, which the file reader accepts, never compare as less. If
    // only such markers remain, smallest stays i and the memo keeps its place.
    float least = 2.0f;
    for (size_t j = i; j < m_list.Count(); ++j) {
      if (m_list.At(j).m_marker.m_xRatio < least) {
        least = m_list.At(j).m_marker.m_xRatio;
        smallest = j;
      }
    }
    m_list.Move(smallest, i);
  }
  edit.log.push_back("sorting memo by time");
  Changed(edit);
  return edit;
}

MemoEdit MemoEditor::MoveToFirst(int memoNo) { return MoveToEnd(memoNo, true); }
MemoEdit MemoEditor::MoveToLast(int memoNo) { return MoveToEnd(memoNo, false); }

int MemoEditor::MarkerPosition(int memoNo, MemoEdit& edit) const {
  edit.memoNo = memoNo;
  if (m_list.Empty()) return -1;
  const int position = m_list.FindMarker(memoNo);
  if (position < 0) edit.log.push_back(msg::kNotFound);
  return position;
}

MemoEdit MemoEditor::MoveToEnd(int memoNo, bool first) {
  MemoEdit edit;
  const int position = MarkerPosition(memoNo, edit);
  if (position < 0) return edit;
  Remember();
  // Count() is at least 1 here because a marker was found, so the subtraction cannot wrap.
  m_list.Move(size_t(position), first ? 0 : m_list.Count() - 1);
  edit.log.push_back(first ? "move memo to list first." : "move memo to list last.");
  Changed(edit);
  return edit;
}

MemoEdit MemoEditor::SetPriority(int memoNo, int priority) {
  MemoEdit edit;
  const int position = MarkerPosition(memoNo, edit);
  if (position < 0) return edit;
  if (priority != kPriorityMedium && priority != kPriorityLow) priority = kPriorityHigh;
  Remember();
  m_list.At(size_t(position)).m_marker.SetPriority(priority);
  Changed(edit);
  return edit;
}

MemoEdit MemoEditor::UpdateParameters(int memoNo, const std::string& block) {
  MemoEdit edit;
  edit.memoNo = memoNo;
  Remember();
  bool found = false;
  for (size_t i = 0; i < m_list.Count(); ++i) {
    // Matches on the parameter record's own number, not through FindItemList or FindMarker, and
    // updates each match. Only the block text changes; the start, offset and execution size stay.
    if (m_list.At(i).m_param.m_memoNo != memoNo) continue;
    m_list.At(i).m_param.m_content = block;
    found = true;
  }
  if (!found) edit.log.push_back(msg::kNotFound);
  Changed(edit);
  return edit;
}

MemoEdit MemoEditor::StorePositions(int memoNo, const std::vector<ItemPosition>& positions, const MemoPlacement& at) {
  MemoEdit edit;
  edit.memoNo = memoNo;
  // A negative or unknown memo number returns without a log line, unlike in the edits above.
  if (memoNo < 0) return edit;
  const int position = m_list.FindItemList(memoNo);
  if (position < 0) return edit;
  Remember();
  for (CArchMemo& record : m_list.At(size_t(position)).m_items) {
    bool placed = false;
    // The loop runs on after a match, so if an item number occurs twice in positions the last one
    // wins.
    for (const ItemPosition& p : positions) {
      if (p.itemNo != record.m_itemNo) continue;
      placed = true;
      record.m_xRatio = RatioFromPixel(p.x, at.main.width);
      record.m_yRatio = RatioFromPixel(p.y, at.main.height);
      record.m_freq = FreqFromRatio(at.freqLow, at.freqHigh, record.m_yRatio);
    }
    // A record without a position keeps its old ratios and frequency. It gets a warning line
    // unless its text begins with the sound memo tag.
    if (!placed && !BeginsWithTag(record.m_content, kSoundMemoTag))
      edit.log.push_back("メモの位置が保存されない可能性があります。");
  }
  Changed(edit);
  return edit;
}

}  // namespace kivrel
