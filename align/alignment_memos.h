// Memos made from an alignment: one per placed script line, titled by the
// line, its stretch and default parameter block made exactly as a transcript
// import makes them, and an "[EslScript]=" item covering the whole line.
#pragma once

#include <string>
#include <vector>

#include "align/script_aligner.h"
#include "memos/memo_list.h"
#include "memos/transcript_import.h"
#include "platform/log_sink.h"

namespace kivrel {

// The "[EslScript]=LINE FIRST LAST" item text for a whole script line (line
// counted from 1; characters are CP932 bytes, blanks at either end left out).
// Empty for a line without text.
std::string WholeLineScriptItem(const std::vector<std::string>& lines, int line);

// Memos numbered 0, 1, ... in the order of the placed lines (the memo editor
// numbers them anew when it appends them). The last stretch is kept inside
// the sound.
std::vector<Memo> MemosForAlignment(const Alignment& alignment, const std::vector<std::string>& lines,
                                    const TranscriptSound& sound, const LogSink& log);

}  // namespace kivrel
