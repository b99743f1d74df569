// Any bytes as a memo file: the reader ends, keeps only complete memos, and
// what it read writes out as a file that reads back to the same texts and
// bytes (character references included).
#include <cstdint>
#include <string>
#include <string_view>

#include "memos/memo_file.h"

using namespace kivrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MemoList list;
  const MemoParseResult first = ParseMemoFile(bytes, &list);
  if ((!first.headerOk || !first.countOk) && !list.Empty()) __builtin_trap();
  if (first.complete && !first.countOk) __builtin_trap();
  for (size_t i = 0; i < list.Count(); ++i) {
    const Memo& m = list.At(i);
    if (m.m_param.m_memoNo != int(i) || m.m_marker.m_memoNo != int(i) || m.m_marker.m_content != kMarkerText)
      __builtin_trap();
    for (size_t j = 0; j < m.m_items.size(); ++j)
      if (m.m_items[j].m_itemNo != int(j) || m.m_items[j].m_memoNo != int(i)) __builtin_trap();
  }

  // Written once, the text is stable: reading it back loses nothing.
  const std::string written = SerializeMemoFile(list);
  MemoList again;
  const MemoParseResult second = ParseMemoFile(written, &again);
  if (!second.headerOk || !second.complete || again.Count() != list.Count()) __builtin_trap();
  if (SerializeMemoFile(again) != written) __builtin_trap();
  const auto sameTexts = [](const CArchMemo& a, const CArchMemo& b) {
    return a.m_content == b.m_content && a.m_priority == b.m_priority;
  };
  for (size_t i = 0; i < list.Count(); ++i) {
    const Memo &m = list.At(i), &n = again.At(i);
    if (!sameTexts(m.m_param, n.m_param) || m.m_marker.m_priority != n.m_marker.m_priority ||
        m.m_items.size() != n.m_items.size())
      __builtin_trap();
    for (size_t j = 0; j < m.m_items.size(); ++j)
      if (!sameTexts(m.m_items[j], n.m_items[j])) __builtin_trap();
  }
  return 0;
}
