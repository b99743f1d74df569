// What an alignment is written as: a transcript (".trn") that the transcript
// import reads, one label per placed script line, or the word times as JSON.
#pragma once

#include <string>
#include <vector>

#include "align/script_aligner.h"
#include "platform/log_sink.h"

namespace kivrel {

// The script lines of a script file's bytes, UTF-8, split as the window
// splits the edited script. The edited script is CP932; a file that is
// valid UTF-8 and holds characters beyond ASCII is taken as UTF-8.
std::vector<std::string> ScriptLinesFromBytes(const std::string& bytes);

// The line's text without its line break and surrounding blanks.
std::string TrimmedLine(const std::string& line);

// Transcript text (UTF-8; the caller converts to CP932): per placed line
// "N START-END #LINE" and then the line's text as the import reads it back
// (see TranscriptBodyText), N counting from 1, LINE the script line counting
// from 1. Ends are kept inside a sound of `soundSeconds`.
std::string TranscriptText(const Alignment& alignment, const std::vector<std::string>& lines, double soundSeconds);

// Writes the transcript in CP932 through a temporary file; false (logged)
// when it cannot.
bool WriteTranscriptFile(const std::string& path, const Alignment& alignment, const std::vector<std::string>& lines,
                         double soundSeconds, const LogSink& log);

std::string AlignmentJson(const Alignment& alignment, const std::vector<std::string>& lines);

}  // namespace kivrel
