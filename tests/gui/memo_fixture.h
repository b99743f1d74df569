// Memos made in code for the window tests.
#pragma once

#include <string>

#include "memos/memo_list.h"

namespace kivrel_test {

// A memo whose marker sits at `xRatio` of the sound, titled `title`.
inline kivrel::Memo MakeMemo(const std::string& title, float xRatio, int priority) {
  kivrel::Memo memo;
  memo.m_param.m_executionSize = 106496;
  memo.m_marker.m_content = kivrel::kMarkerText;
  memo.m_marker.m_xRatio = xRatio;
  memo.m_marker.SetPriority(priority);
  kivrel::CArchMemo t;
  t.m_content = title;
  t.m_xRatio = 0.1f;
  t.m_yRatio = 0.2f;
  t.m_freq = 6000;
  memo.m_items.push_back(t);
  return memo;
}

}  // namespace kivrel_test
