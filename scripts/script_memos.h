// The script as the window keeps it: one memo record per line, text only,
// which "[EslScript]=" items point into by line and column.
#pragma once

#include <string>
#include <vector>

#include "memos/memo_record.h"

namespace kivrel {

std::vector<CArchMemo> MakeScriptLineMemos(const std::vector<std::string>& lines);

}  // namespace kivrel
