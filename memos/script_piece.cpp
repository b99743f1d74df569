/*
 * Cuts a CP932 byte range out of one script line and returns it as UTF-8; the status separates a
 * reference outside the script from one that selects nothing.
 */
#include "script_piece.h"

#include "memos/content_tags.h"
#include "platform/encoding.h"

namespace kivrel {

ScriptPiece CutScriptPiece(const std::string& itemText, const std::vector<CArchMemo>& scriptLines) {
  ScriptPiece piece;
  const std::optional<ScriptPieceRef> ref = ParseScriptPieceRef(itemText);
  if (!ref || ref->line < 1 || size_t(ref->line) > scriptLines.size() || ref->first < 1) return piece;
  const std::string line = Utf8ToCp932(scriptLines[size_t(ref->line - 1)].m_content);
  if (ref->last > long(line.size())) return piece;
  if (ref->first > ref->last) {
    piece.status = ScriptPieceStatus::kEmpty;
    return piece;
  }
  piece.status = ScriptPieceStatus::kOk;
  // Both ends are 1-based and inclusive: first 3 and last 5 give substr(2, 3).
  piece.text = Cp932ToUtf8(std::string_view(line).substr(size_t(ref->first - 1), size_t(ref->last - ref->first + 1)));
  return piece;
}

}  // namespace kivrel
