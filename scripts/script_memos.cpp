/*
 * Turns each script line into one memo record, keeping order and index.
 */
#include "script_memos.h"

namespace kivrel {

std::vector<CArchMemo> MakeScriptLineMemos(const std::vector<std::string>& lines) {
  std::vector<CArchMemo> memos(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) memos[i].m_content = lines[i];
  return memos;
}

}  // namespace kivrel
