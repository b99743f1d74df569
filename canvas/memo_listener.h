// How a canvas reaches the main window: every popup command and the end of a
// shape drag become one call on this interface, which the main window
// implements. Memo number and item number are the two references a shape
// carries. The operations stay in this order.
#pragma once

#include <string>

namespace kivrel {

class IProcMemoListener {
 public:
  virtual ~IProcMemoListener() = default;

  // The shown shapes' positions go back into their memos (after a drop), and
  // come back out of them for the present canvas size (after a redraw).
  virtual void StoreShapePositions() = 0;
  virtual void RestoreShapePositions() = 0;
  // Showing memos.
  virtual void ShowMemo(int memoNo) = 0;
  virtual void ShowLastMemo() = 0;
  virtual void ShowNextMemo(int memoNo) = 0;
  virtual void ShowPrevMemo(int memoNo) = 0;
  virtual void ShowAllMemosInView(int memoNo) = 0;
  // Changing the memo list.
  virtual void UpdateMemoParameters(int memoNo) = 0;
  virtual void AddMemo(int x, int y, const std::string& text) = 0;  // text UTF-8
  virtual void EditMemo(int memoNo, int itemNo) = 0;
  virtual void DeleteMemo(int memoNo, int itemNo) = 0;  // item 0: the whole memo
  virtual void SortMemosByTime() = 0;
  virtual void MoveMemoToFirst(int memoNo) = 0;
  virtual void MoveMemoToLast(int memoNo) = 0;
  // Recording and playback.
  virtual void StartRecording() = 0;
  virtual void PlayRecording() = 0;
  virtual void DeleteRecording() = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  // Redraw every canvas after the panels changed size.
  virtual void Redraw() = 0;
  virtual void SaveMemos() = 0;
  // Script pieces in clear or as dashes until the next redraw.
  virtual void ShowScript() = 0;
  virtual void HideScript() = 0;
  // Show the standard (Hamming window) or the restored result of the last calculation.
  virtual void ShowStandardResult() = 0;
  virtual void ShowRestoredResult() = 0;
  virtual void SetRange() = 0;
  virtual void ClearRange() = 0;
  // Compute and show the time-frequency display of the analysed span (or of the recording).
  virtual void ShowTimeFrequency() = 0;
  virtual void ShowRecordingTimeFrequency() = 0;
  virtual void SetMemoPriority(int memoNo, int priority) = 0;
  virtual void ShowPriorityStatistics() = 0;
  // Extract the pitch track of the shown result and draw it over the image.
  virtual void ShowPitch() = 0;
  virtual void ShowRecordingPitch() = 0;
};

}  // namespace kivrel
