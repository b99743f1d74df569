// The piece of the episode's script that a "[EslScript]=" item shows, cut out
// of the script lines by the item's line and character numbers.
#pragma once

#include <string>
#include <vector>

#include "memos/memo_record.h"

namespace kivrel {

enum class ScriptPieceStatus {
  kOk,        // `text` holds the piece
  kBadParam,  // no reference, or one that lies outside the script
  kEmpty,     // the reference is valid but selects nothing
};

struct ScriptPiece {
  ScriptPieceStatus status = ScriptPieceStatus::kBadParam;
  std::string text;  // UTF-8
};

// Cuts the piece that `itemText` refers to out of `scriptLines` (one record per
// line, UTF-8). The character numbers count the bytes of the line as the
// Windows program stored it (CP932), so that references in its memo files
// select the same text here. A reference is outside the script when its line
// is not one of the lines, its first character is below 1 or its last one is
// beyond the line; a first character after the last selects nothing.
ScriptPiece CutScriptPiece(const std::string& itemText, const std::vector<CArchMemo>& scriptLines);

}  // namespace kivrel
