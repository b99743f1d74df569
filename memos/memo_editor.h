// The memo list of the open sound and every change made to it: creating a
// memo, adding, editing and deleting items, deleting memos, sorting and
// moving, priorities, parameter blocks and stored positions. Each operation
// returns what changed and the lines to log; the window only turns that into
// shapes. Memos are found by their numbers, never by list position.
//
// Every operation that changes the list keeps the list as it was before, so
// that the change can be undone and redone, and marks the list modified until
// it is saved.
//
// No toolkit and no files here; one thread (the window's).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "memos/memo_list.h"
#include "memos/memo_positions.h"

namespace kivrel {

// The result of one operation.
struct MemoEdit {
  bool changed = false;           // the list changed (and can be undone)
  int memoNo = -1;                // the memo it concerned
  int itemNo = -1;                // the item, where one
  std::vector<std::string> log;   // lines for the log, in order
  std::string removedText;        // the text of the item removed last (DeleteItem)
  std::vector<std::string> takes; // take names of the memo removed (DeleteMemo)
};

// Where a new memo's records point: the sizes of the picture and the strip
// the ratios refer to, and the displayed frequency range.
struct MemoPlacement {
  CanvasSize main;
  CanvasSize strip;
  int freqLow = 0;
  int freqHigh = 0;
};

// The stretch a memo keeps: the parameter block in force and the block's place.
struct MemoStretch {
  std::string block;
  int startPos = 0;
  int spanOffset = 0;
  int executionSize = 0;
  long long totalSamples = 0;
};

class MemoEditor {
 public:
  MemoList& List() { return m_list; }
  const MemoList& List() const { return m_list; }

  // Replaces the list (a file was read): nothing to undo, nothing modified.
  void Reset(MemoList list);
  // The list was filled in place (a file read into List()): the same, keeping it.
  void ClearHistory();
  bool Modified() const { return m_modified; }
  void MarkSaved() { m_modified = false; }
  // Changes made to List() directly (imports) are kept as one change.
  void MarkModified() { m_modified = true; }

  // A new memo titled `text` at pixel (x, y) of the picture, its marker at the
  // stretch's place on the strip. Its number is returned in memoNo.
  MemoEdit CreateMemo(const std::string& text, int x, int y, const MemoPlacement& at, const MemoStretch& stretch);
  // A new item of memo `memoNo` at pixel (x, y).
  MemoEdit AddItem(int memoNo, const std::string& text, int x, int y, const MemoPlacement& at);
  // The texts of memo `memoNo`'s records numbered `itemNo`, in list order.
  std::vector<std::string> ItemTexts(int memoNo, int itemNo) const;
  // Every record numbered `itemNo` of memo `memoNo` gets `text`.
  MemoEdit EditItem(int memoNo, int itemNo, const std::string& text);
  MemoEdit DeleteItem(int memoNo, int itemNo);
  // The whole memo; edit.takes names the takes it held.
  MemoEdit DeleteMemo(int memoNo);
  MemoEdit SortByTime();
  // Appends memos made elsewhere (an alignment of the script), numbered anew
  // after the memos already there; one step to undo.
  MemoEdit AppendMemos(std::vector<Memo> memos);
  MemoEdit MoveToFirst(int memoNo);
  MemoEdit MoveToLast(int memoNo);
  // 1 and 2 are medium and low; anything else is high.
  MemoEdit SetPriority(int memoNo, int priority);
  MemoEdit UpdateParameters(int memoNo, const std::string& block);
  // Item positions of memo `memoNo` from where its shapes stand: pixel
  // positions by item number on a picture of size `main`.
  struct ItemPosition {
    int itemNo;
    int x, y;
  };
  MemoEdit StorePositions(int memoNo, const std::vector<ItemPosition>& positions, const MemoPlacement& at);

  // Undo and redo of the changes above. False when there is nothing to undo
  // or redo.
  bool CanUndo() const { return !m_undo.empty(); }
  bool CanRedo() const { return !m_redo.empty(); }
  bool Undo();
  bool Redo();

 private:
  // Memo `memoNo`'s place in the list by its marker; -1 (with the not-found
  // line in edit.log when the list is not empty) when there is none.
  int MarkerPosition(int memoNo, MemoEdit& edit) const;
  MemoEdit MoveToEnd(int memoNo, bool first);
  bool Step(std::vector<MemoList>& from, std::vector<MemoList>& to);
  // Keeps the list as it is now for undo, before a change.
  void Remember();
  void Changed(MemoEdit& edit);

  MemoList m_list;
  std::vector<MemoList> m_undo;
  std::vector<MemoList> m_redo;
  std::optional<MemoList> m_pending;  // the list before the operation in progress
  bool m_modified = false;
};

}  // namespace kivrel
