#include "memo_record.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kivrel {

int CArchMemo::GetPriority() const {
  // The whole text must be the number; "1x" is not 1.
  const char* text = m_priority.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE) return kPriorityHigh;
  if (value == kPriorityMedium || value == kPriorityLow) return int(value);
  return kPriorityHigh;
}

void CArchMemo::SetPriority(long priority) {
  if (priority < kPriorityHigh || priority > kPriorityLow) return;
  m_priority = std::to_string(priority);
}

bool CArchMemo::operator==(const CArchMemo& o) const {
  // Ratios compare by bits so that two records read from the same text are
  // equal even when that text was "nan".
  const auto sameFloat = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  return m_content == o.m_content && m_priority == o.m_priority && m_memoNo == o.m_memoNo &&
         m_itemNo == o.m_itemNo && sameFloat(m_xRatio, o.m_xRatio) && sameFloat(m_yRatio, o.m_yRatio) &&
         m_freq == o.m_freq && m_startPos == o.m_startPos && m_spanOffset == o.m_spanOffset &&
         m_executionSize == o.m_executionSize;
}

const char* PriorityName(int priority) {
  switch (priority) {
    case kPriorityMedium:
      return "中";
    case kPriorityLow:
      return "低";
    default:
      return "高";
  }
}

bool PassesPriorityFilter(int priority, int filterIndex) { return priority <= filterIndex; }

}  // namespace kivrel
