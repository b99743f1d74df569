/*
 * Turns transcript bytes into timed cues or, for formats without times, into lines of text.
 * TranscriptFormatOf picks the format; WebVTT and SRT then share SplitLines and ReadCueBlocks,
 * JSON is read from its list of segments, and all three clean their text with CleanCaption.
 * JoinIntoSentences merges the short cues that result, while TranscriptTextLines serves HTML and
 * plain text. The readers report failure as ok = false with an error text, and a document that
 * yields no cue counts as failed.
 */
#include "feeds/transcript_cues.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "feeds/html_text.h"

namespace kivrel {

namespace {

std::string Lower(std::string text) {
  // tolower is defined only for unsigned char values and EOF; bytes of UTF-8 text can be negative
  // as plain char, hence the cast.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

std::string Trim(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return std::string(text.substr(a, b - a));
}

// Lines without their ends (LF, CRLF or CR), a byte-order mark dropped.
std::vector<std::string> SplitLines(std::string_view bytes) {
  // Left in place, the mark would belong to the first line and ReadWebVtt would not find WEBVTT at
  // its start.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(line);
      line.clear();
      // CRLF ends one line, not two; a second end would look like a blank line and close a cue
      // before its text.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// "hh:mm:ss.fff", "mm:ss.fff", with "," for SRT; negative when malformed.
double CueTime(std::string text) {
  text = Trim(text);
  for (char& c : text)
    if (c == ',') c = '.';
  int fields[3] = {0, 0, 0};
  double seconds = 0;
  int n = 0;
  size_t at = 0;
  // Each pass takes the part up to the next colon as a whole number; the part after the last colon
  // is the seconds and may have a fraction. "01:02:03,500" gives 1, 2 and 3.5, so 3600 + 120 + 3.5
  // = 3723.5.
  while (true) {
    const size_t colon = text.find(':', at);
    const std::string part = text.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    // A leading digit is demanded because strtol and strtod would also take signs and leading
    // spaces, and strtod words such as "inf".
    if (part.empty() || !std::isdigit(static_cast<unsigned char>(part[0]))) return -1;
    char* end = nullptr;
    if (colon == std::string::npos) {
      seconds = std::strtod(part.c_str(), &end);
      if (*end != '\0' || !std::isfinite(seconds)) return -1;
      break;
    }
    if (n == 2) return -1;
    fields[n++] = int(std::strtol(part.c_str(), &end, 10));
    if (*end != '\0') return -1;
    at = colon + 1;
  }
  // Seconds alone are no cue time: at least one colon is needed. Minutes are not limited to 59, so
  // "90:00" is 5400.
  if (n == 0) return -1;
  const double total = n == 2 ? fields[0] * 3600.0 + fields[1] * 60.0 + seconds : fields[0] * 60.0 + seconds;
  return total;
}

// "START --> END [settings]"; false when the line is no timing line.
bool TimingLine(const std::string& line, double* start, double* end) {
  const size_t arrow = line.find("-->");
  if (arrow == std::string::npos) return false;
  // Trimmed before the cut at the first space or tab, which drops cue settings; otherwise the
  // space after the arrow would leave an empty end time.
  std::string after = Trim(line.substr(arrow + 3));
  after = after.substr(0, after.find_first_of(" \t"));
  *start = CueTime(line.substr(0, arrow));
  *end = CueTime(after);
  return *start >= 0 && *end >= 0;
}

std::string DecodeEntities(const std::string& text) {
  if (text.find('&') == std::string::npos) return text;
  return HtmlToPlainText(text);
}

// Caption markup out: "<v Name>" gives the speaker, other tags (<c>, <i>,
// <b>, <u>, <lang>, <ruby>, timestamps) are dropped, "{\an8}" SRT codes too.
std::string CleanCaption(const std::string& raw, std::string* speaker) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '<') {
      const size_t close = raw.find('>', i);
      // A "<" that never closes is kept as text, with everything after it.
      if (close == std::string::npos) {
        out += raw.substr(i);
        break;
      }
      const std::string tag = raw.substr(i + 1, close - i - 1);
      // The first voice tag that gives a name wins. Classes may stand before the name: "v.loud
      // Mary Ann" gives "Mary Ann", the text after the first space.
      if (speaker && speaker->empty() && (tag.rfind("v ", 0) == 0 || tag.rfind("v.", 0) == 0)) {
        const size_t space = tag.find(' ');
        if (space != std::string::npos) *speaker = Trim(tag.substr(space + 1));
      }
      i = close;
    } else if (raw[i] == '{' && i + 1 < raw.size() && raw[i + 1] == '\\') {
      const size_t close = raw.find('}', i);
      if (close == std::string::npos) break;
      i = close;
    } else {
      out += raw[i];
    }
  }
  std::string squeezed;
  // Entities are decoded after the tag scan, so a "<" written as "&lt;" is not taken for a tag by
  // it. Runs of white space, the line breaks of a multi-line caption included, then become one
  // space.
  for (char c : DecodeEntities(out)) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!squeezed.empty() && squeezed.back() != ' ') squeezed += ' ';
    } else {
      squeezed += c;
    }
  }
  return Trim(squeezed);
}

void AddCue(CueRead& read, double start, double end, const std::string& rawText) {
  TranscriptCue cue;
  cue.start_s = start;
  cue.end_s = end;
  cue.text = CleanCaption(rawText, &cue.speaker);
  if (!cue.text.empty() && end > start) read.cues.push_back(std::move(cue));
}

// WebVTT and SRT share their blocks: an optional identifier, a timing line,
// text lines up to a blank line.
CueRead ReadCueBlocks(const std::vector<std::string>& lines, size_t from) {
  // inCue means a timing line has been read and its text is being gathered; skipBlock means the
  // lines up to the next blank one are ignored. A blank line ends both states.
  CueRead read;
  bool inCue = false;
  double start = 0, end = 0;
  std::string text;
  bool skipBlock = false;
  for (size_t i = from; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const bool blank = Trim(line).empty();
    if (blank) {
      if (inCue) AddCue(read, start, end, text);
      inCue = skipBlock = false;
      text.clear();
      continue;
    }
    if (skipBlock) continue;
    double s, e;
    if (TimingLine(line, &s, &e)) {
      if (inCue) AddCue(read, start, end, text);  // a cue without its blank line
      inCue = true;
      start = s;
      end = e;
      text.clear();
    } else if (inCue) {
      // Tested before the block keywords, so a caption line that begins with NOTE stays caption
      // text. Outside a cue, other lines such as SRT numbers are passed over.
      text += (text.empty() ? "" : "\n") + line;
    } else if (line.rfind("NOTE", 0) == 0 || line.rfind("STYLE", 0) == 0 || line.rfind("REGION", 0) == 0) {
      skipBlock = true;
    }
  }
  // The last cue has no blank line after it when the file ends with its text.
  if (inCue) AddCue(read, start, end, text);
  read.ok = !read.cues.empty();
  if (!read.ok) read.error = "the transcript holds no cue with text";
  return read;
}

// Looks past closing quotes and brackets for the stop, so a text ending in go.") counts as a
// sentence. Only the last characters are judged: "Dr." ends one too.
bool EndsSentence(const std::string& text) {
  size_t at = text.size();
  // Closing quotes and brackets after the stop.
  while (at > 0 && std::strchr("\"')]", text[at - 1])) --at;
  if (at >= 3 && text.compare(at - 3, 3, "\xE2\x80\x9D") == 0) at -= 3;  // ”
  if (at >= 3 && text.compare(at - 3, 3, "\xE2\x80\x99") == 0) at -= 3;  // ’
  if (at == 0) return false;
  if (std::strchr(".?!", text[at - 1])) return true;
  // The ellipsis character and the ideographic full stop take three bytes each in UTF-8.
  return at >= 3 && (text.compare(at - 3, 3, "\xE2\x80\xA6") == 0 || text.compare(at - 3, 3, "\xE3\x80\x82") == 0);
}

}  // namespace

TranscriptFormat TranscriptFormatOf(const std::string& type, const std::string& url, std::string_view start) {
  const std::string t = Lower(type);
  if (t.find("vtt") != std::string::npos) return TranscriptFormat::kWebVtt;
  if (t.find("subrip") != std::string::npos || t.find("srt") != std::string::npos) return TranscriptFormat::kSrt;
  if (t.find("json") != std::string::npos) return TranscriptFormat::kJson;
  if (t.find("html") != std::string::npos) return TranscriptFormat::kHtml;
  if (t == "text/plain") return TranscriptFormat::kText;
  // Query and fragment are cut off first, so "a.vtt?x=1" still ends in ".vtt".
  const std::string path = Lower(url.substr(0, url.find_first_of("?#")));
  if (EndsWith(path, ".vtt")) return TranscriptFormat::kWebVtt;
  if (EndsWith(path, ".srt")) return TranscriptFormat::kSrt;
  if (EndsWith(path, ".json")) return TranscriptFormat::kJson;
  if (EndsWith(path, ".html") || EndsWith(path, ".htm")) return TranscriptFormat::kHtml;
  if (EndsWith(path, ".txt")) return TranscriptFormat::kText;
  std::string head = Trim(start.substr(0, 512));
  if (head.rfind("\xEF\xBB\xBF", 0) == 0) head = head.substr(3);
  // The order matters: a WebVTT file holds arrows too, so its signature is looked for before "-->"
  // is read as SRT.
  if (head.rfind("WEBVTT", 0) == 0) return TranscriptFormat::kWebVtt;
  if (!head.empty() && head[0] == '{') return TranscriptFormat::kJson;
  if (head.find("-->") != std::string::npos) return TranscriptFormat::kSrt;
  if (LooksLikeHtml(head)) return TranscriptFormat::kHtml;
  return head.empty() ? TranscriptFormat::kUnknown : TranscriptFormat::kText;
}

bool CarriesTimes(TranscriptFormat format) {
  return format == TranscriptFormat::kWebVtt || format == TranscriptFormat::kSrt || format == TranscriptFormat::kJson;
}

CueRead ReadWebVtt(std::string_view bytes) {
  const std::vector<std::string> lines = SplitLines(bytes);
  if (lines.empty() || lines[0].rfind("WEBVTT", 0) != 0) {
    CueRead read;
    read.error = "not a WebVTT file (it does not start with \"WEBVTT\")";
    return read;
  }
  // The header runs to the first blank line.
  size_t from = 1;
  while (from < lines.size() && !Trim(lines[from]).empty()) ++from;
  return ReadCueBlocks(lines, from);
}

// SRT has no signature to check; a file that is something else fails only by yielding no cue.
CueRead ReadSrt(std::string_view bytes) { return ReadCueBlocks(SplitLines(bytes), 0); }

CueRead ReadTranscriptJson(std::string_view bytes) {
  CueRead read;
  // With exceptions turned off, malformed input gives a discarded value instead of a throw.
  const nlohmann::json doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    read.error = "not a JSON transcript (the document is not a JSON object)";
    return read;
  }
  const auto segments = doc.find("segments");
  if (segments == doc.end() || !segments->is_array()) {
    read.error = "not a JSON transcript (it has no \"segments\" list)";
    return read;
  }
  // Times may be JSON numbers or clock strings such as "00:01:05.0"; whatever else is found gives
  // -1, which the range test below refuses.
  auto number = [](const nlohmann::json& s, const char* key) {
    const auto v = s.find(key);
    if (v == s.end()) return -1.0;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) return CueTime(v->get<std::string>());
    return -1.0;
  };
  for (const nlohmann::json& s : *segments) {
    if (!s.is_object()) continue;
    const auto body = s.find("body");
    if (body == s.end() || !body->is_string()) continue;
    const double start = number(s, "startTime"), end = number(s, "endTime");
    if (!(start >= 0) || !(end > start) || !std::isfinite(end)) continue;
    TranscriptCue cue;
    cue.start_s = start;
    cue.end_s = end;
    // Voice tags are removed here but name nobody: the speaker comes from the segment's own key.
    cue.text = CleanCaption(body->get<std::string>(), nullptr);
    const auto speaker = s.find("speaker");
    if (speaker != s.end() && speaker->is_string()) cue.speaker = Trim(speaker->get<std::string>());
    if (!cue.text.empty()) read.cues.push_back(std::move(cue));
  }
  read.ok = !read.cues.empty();
  if (!read.ok) read.error = "the transcript holds no segment with a time and text";
  return read;
}

// `open` says that the last line in `out` has not ended its sentence, so `out` is never empty
// while it is set. With the defaults, "So we" at 0-2 s and "left." at 2.5-4 s become one line at
// 0-4 s, and the next cue starts a new one.
std::vector<TranscriptCue> JoinIntoSentences(const std::vector<TranscriptCue>& cues, double maxGap_s,
                                             double maxSeconds) {
  std::vector<TranscriptCue> out;
  bool open = false;
  for (const TranscriptCue& cue : cues) {
    if (open) {
      TranscriptCue& last = out.back();
      // A cue without a speaker continues the line of whoever spoke last.
      const bool sameSpeaker = cue.speaker.empty() || cue.speaker == last.speaker;
      // Overlapping cues have a negative gap and may join; a cue that starts before the line does
      // may not.
      if (sameSpeaker && cue.start_s >= last.start_s && cue.start_s - last.end_s <= maxGap_s &&
          cue.end_s - last.start_s <= maxSeconds) {
        last.text += " " + cue.text;
        // A cue lying inside the line's time must not shorten it.
        last.end_s = std::max(last.end_s, cue.end_s);
        open = !EndsSentence(last.text);
        continue;
      }
    }
    out.push_back(cue);
    open = !EndsSentence(cue.text);
  }
  return out;
}

// Whatever is not HTML is split as plain text, so timing lines of a timed format would come back
// as words; CarriesTimes tells the formats apart.
std::vector<std::string> TranscriptTextLines(std::string_view bytes, TranscriptFormat format) {
  if (format == TranscriptFormat::kHtml) return HtmlToLines(bytes);
  std::vector<std::string> out;
  for (const std::string& line : SplitLines(bytes)) {
    std::string t = Trim(line);
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

}  // namespace kivrel
