// One memo record: a memo's parameter record, its marker record, its title or
// one of its items. Text fields are UTF-8 here and CP932 in the memo file.
#pragma once

#include <cstdint>
#include <string>

namespace kivrel {

// Priority values: 0 high (高), 1 medium (中), 2 low (低).
enum MemoPriority : int { kPriorityHigh = 0, kPriorityMedium = 1, kPriorityLow = 2 };

// The text of a marker record.
inline constexpr const char* kMarkerText = "▲";

class CArchMemo {
 public:
  // The priority as a value: the text "1" gives 1, "2" gives 2, anything else
  // (empty, "0", other numbers, words) gives 0, so a memo without a priority
  // counts as high.
  int GetPriority() const;
  // Sets the text for 0, 1 or 2; any other value leaves the record as it is.
  void SetPriority(long priority);

  // Fields, in the documented order.
  std::string m_content;   // title, item, parameter block or "▲"
  std::string m_priority;  // decimal digits, usually "", "0", "1" or "2"
  int32_t m_memoNo = 0;
  int32_t m_itemNo = 0;    // 0 for the title, the parameter and the marker record
  float m_xRatio = 0.0f;   // fraction of the width of the canvas the record is shown on
  float m_yRatio = 0.0f;   // fraction of its height
  int32_t m_freq = 0;      // Hz at the vertical position (items)
  int32_t m_startPos = 0;        // parameter record: first sample of the execution block
  int32_t m_spanOffset = 0;      // parameter record: span offset inside the block
  int32_t m_executionSize = 0;   // parameter record: samples in the block

  bool operator==(const CArchMemo& other) const;
  bool operator!=(const CArchMemo& other) const { return !(*this == other); }
};

// Short Japanese name of a priority value: 高, 中 or 低 (高 for anything else,
// as GetPriority reads it).
const char* PriorityName(int priority);

// The priority filter: its choice index 0 ("優先度 高 以上"), 1 ("優先度 中 以上")
// or 2 ("全て") lets a memo pass when its priority value is at most the index.
bool PassesPriorityFilter(int priority, int filterIndex);

}  // namespace kivrel
