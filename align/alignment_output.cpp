#include "align/alignment_output.h"

#include <cstdio>

#include "memos/transcript_import.h"
#include "platform/encoding.h"
#include "platform/file_util.h"
#include "scripts/script_cutting.h"
#include "scripts/script_loader.h"

namespace kivrel {
namespace {

bool IsUtf8WithNonAscii(const std::string& s) {
  bool nonAscii = false;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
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

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::vector<std::string> ScriptLinesFromBytes(const std::string& bytes) {
  std::vector<std::string> lines;
  const bool utf8 = IsUtf8WithNonAscii(bytes);
  for (const std::string& piece : ReadLines(ToTextMode(bytes), kScriptChunk_bytes))
    lines.push_back(utf8 ? piece : Cp932ToUtf8(piece));
  return lines;
}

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
    const double end = std::min(line.end_s, soundSeconds - 0.002);
    if (!(end > line.start_s)) continue;
    out += std::to_string(++label) + " " + Seconds(line.start_s) + "-" + Seconds(end) + " #" +
           std::to_string(line.line + 1) + "\n";
    out += TranscriptBodyText(TrimmedLine(lines[static_cast<size_t>(line.line)])) + "\n";
  }
  return out;
}

bool WriteTranscriptFile(const std::string& path, const Alignment& alignment, const std::vector<std::string>& lines,
                         double soundSeconds, const LogSink& log) {
  const std::string bytes = Utf8ToCp932(TranscriptText(alignment, lines, soundSeconds));
  std::string temp;
  if (WriteTemporaryBeside(path, bytes, &temp) != WriteResult::kOk) {
    if (!temp.empty()) RemoveFile(temp);
    LogLine(log, "cannot write " + path);
    return false;
  }
  if (!ReplaceFile(temp, path)) {
    RemoveFile(temp);
    LogLine(log, "cannot write " + path);
    return false;
  }
  return true;
}

std::string AlignmentJson(const Alignment& alignment, const std::vector<std::string>& lines) {
  std::string out = "{\"lines\":[";
  bool firstLine = true;
  for (const AlignedLine& line : alignment.lines) {
    if (!firstLine) out += ",";
    firstLine = false;
    const std::string text =
        static_cast<size_t>(line.line) < lines.size() ? TrimmedLine(lines[static_cast<size_t>(line.line)]) : "";
    out += "\n {\"line\":" + std::to_string(line.line + 1) + ",\"text\":" + JsonString(text) +
           ",\"placed\":" + (line.placed ? "true" : "false");
    if (line.placed) out += ",\"start\":" + Seconds(line.start_s) + ",\"end\":" + Seconds(line.end_s);
    out += ",\"words\":" + std::to_string(line.wordCount) + ",\"placedWords\":" + std::to_string(line.placedWords) + "}";
  }
  out += "],\n\"words\":[";
  bool firstWord = true;
  for (const AlignedWord& w : alignment.words) {
    if (!firstWord) out += ",";
    firstWord = false;
    out += "\n {\"word\":" + JsonString(w.word) + ",\"line\":" + std::to_string(w.line + 1) +
           ",\"placed\":" + (w.placed ? "true" : "false");
    if (w.placed) out += ",\"start\":" + Seconds(w.start_s) + ",\"end\":" + Seconds(w.end_s);
    out += "}";
  }
  out += "],\n\"notes\":[";
  for (size_t i = 0; i < alignment.notes.size(); ++i) out += (i ? "," : "") + JsonString(alignment.notes[i]);
  return out + "]}\n";
}

}  // namespace kivrel
