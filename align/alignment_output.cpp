/*
 * Converts between script files, alignments and their written forms. Script bytes become UTF-8
 * lines, which the transcript and JSON writers then look up by each aligned line's index, counted
 * from 0 inside and from 1 in the output. The transcript leaves out lines without a usable place,
 * while the JSON lists them with "placed" false.
 */
#include "align/alignment_output.h"

#include <cmath>
#include <cstdio>

#include "memos/transcript_import.h"
#include "platform/encoding.h"
#include "platform/file_util.h"
#include "platform/json_text.h"
#include "platform/temp_file.h"
#include "scripts/script_cutting.h"
#include "scripts/script_loader.h"

namespace kivrel {
namespace {

// True only when the whole string is well-formed in its lead and continuation bytes and at least
// one character is beyond ASCII; plain ASCII gives false.
bool IsUtf8WithNonAscii(const std::string& s) {
  bool nonAscii = false;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte's high bits give the length: 0xE3 starts 3 bytes. A stray continuation byte
    // such as 0x85 gives 0 and fails below.
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII. The length check also keeps the loop
    // below from reading past a sequence cut off at the end.
    if (len == 0 || c == 0xC0 || c == 0xC1 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    nonAscii = true;
    i += len;
  }
  return nonAscii;
}

std::string Seconds(double s) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", s);
  return buffer;
}


}  // namespace

std::vector<std::string> ScriptLinesFromBytes(const std::string& bytes) {
  std::vector<std::string> lines;
  // Judged once over all the bytes, so that every line of a file is decoded the same way.
  const bool utf8 = IsUtf8WithNonAscii(bytes);
  for (const std::string& piece : ReadLines(ToTextMode(bytes), kScriptChunk_bytes))
    lines.push_back(utf8 ? piece : Cp932ToUtf8(piece));
  return lines;
}

// Only ASCII blanks are cut; a full-width space stays part of the text.
std::string TrimmedLine(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = line.find_last_not_of(" \t\r\n");
  return line.substr(first, last - first + 1);
}

std::string TranscriptText(const Alignment& alignment, const std::vector<std::string>& lines, double soundSeconds) {
  std::string out = "% Script lines aligned to the sound by kivrel-cli align: label, then the line's text.\n";
  int label = 0;
  for (const AlignedLine& line : alignment.lines) {
    if (!line.placed || line.line < 0 || static_cast<size_t>(line.line) >= lines.size()) continue;
    // The 2 ms margin is more than rounding to three decimals can add, so the printed end stays
    // inside the sound.
    const double end = std::min(line.end_s, soundSeconds - 0.002);
    if (!(end > line.start_s)) continue;
    // Script line index 2 from 0.5 to 1.25 s, as the first label, gives "1 0.500-1.250 #3".
    // Skipped lines use up no label number.
    out += std::to_string(++label) + " " + Seconds(line.start_s) + "-" + Seconds(end) + " #" +
           std::to_string(line.line + 1) + "\n";
    out += TranscriptBodyText(TrimmedLine(lines[static_cast<size_t>(line.line)])) + "\n";
  }
  return out;
}

bool WriteTranscriptFile(const std::string& path, const Alignment& alignment, const std::vector<std::string>& lines,
                         double soundSeconds, const LogSink& log) {
  // The text is built in UTF-8 and converted whole, just before writing.
  const std::string bytes = Utf8ToCp932(TranscriptText(alignment, lines, soundSeconds));
  std::string reason;
  if (!WriteFileAtomically(path, bytes, Placement::kReplace, &reason)) {
    LogLine(log, "cannot write the transcript: " + reason);
    return false;
  }
  return true;
}

std::string AlignmentJson(const Alignment& alignment, const std::vector<std::string>& lines) {
  // Times in seconds to the millisecond, as the transcript holds them.
  const auto seconds = [](double s) { return JsonReal(std::round(s * 1000.0) / 1000.0); };
  std::string out = "{\"format_version\":" + std::to_string(kJsonFormatVersion) + ",\"lines\":[";
  bool first = true;
  for (const AlignedLine& line : alignment.lines) {
    // A negative index turns into a huge size_t, so this one comparison catches both ends and the
    // text is left empty.
    const std::string text =
        static_cast<size_t>(line.line) < lines.size() ? TrimmedLine(lines[static_cast<size_t>(line.line)]) : "";
    Json entry{{"line", line.line + 1}, {"text", text}, {"placed", line.placed}};
    // Times appear only for placed entries, so a reader must check "placed" before looking for
    // "start" and "end".
    if (line.placed) {
      entry["start"] = seconds(line.start_s);
      entry["end"] = seconds(line.end_s);
    }
    entry["words"] = line.wordCount;
    entry["placed_words"] = line.placedWords;
    out += (first ? "\n " : ",\n ") + JsonText(entry);
    first = false;
  }
  out += "],\n\"words\":[";
  // The words array needs its own first entry without a leading comma.
  first = true;
  for (const AlignedWord& w : alignment.words) {
    Json entry{{"word", w.word}, {"line", w.line + 1}, {"placed", w.placed}};
    if (w.placed) {
      entry["start"] = seconds(w.start_s);
      entry["end"] = seconds(w.end_s);
    }
    out += (first ? "\n " : ",\n ") + JsonText(entry);
    first = false;
  }
  return out + "],\n\"notes\":" + JsonText(Json(alignment.notes)) + "}\n";
}

}  // namespace kivrel
