/*
 * Stores the times of script lines and their words as JSON and reads them back with strict checks.
 * Writing rounds placed times to the millisecond and puts null for the others. Reading goes from
 * document to line to word; the line and word readers return an error text that is empty on
 * success, and the first error discards all lines read so far. The previous line number and the
 * end of the previous timed word are handed down to enforce the order. Line numbers count from 0
 * in memory and from 1 in the file.
 */
#include "memos/word_times.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/file_util.h"
#include "platform/temp_file.h"

namespace kivrel {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr double kLongestEpisode_s = 1e6;       // far beyond any episode; refuses absurd numbers
constexpr int kMostLines = 10'000'000;
// Rounding moves a time by up to 0.5 ms, so two times that were equal or in order can end up 1 ms
// the wrong way round; the tolerance lies just above that.
constexpr double kRounding_s = 0.0015;          // times are stored to the millisecond
constexpr long long kLargestFile_bytes = 64LL << 20;

double Millis(double s) { return std::round(s * 1000.0) / 1000.0; }

OrderedJson Time(bool placed, double s) { return placed ? OrderedJson(Millis(s)) : OrderedJson(nullptr); }

OrderedJson LineJson(const TimedLine& line) {
  OrderedJson j;
  j["line"] = line.line + 1;
  j["text"] = line.text;
  j["placed"] = line.placed;
  j["start"] = Time(line.placed, line.start_s);
  j["end"] = Time(line.placed, line.end_s);
  // Flags are written only when set; ReadFlag accepts a missing key and leaves the default.
  if (line.uncertain) j["uncertain"] = true;
  if (line.notSpoken) j["not_spoken"] = true;
  j["words"] = OrderedJson::array();
  for (const TimedWord& w : line.words)
    j["words"].push_back({{"word", w.word}, {"start", Time(w.placed, w.start_s)}, {"end", Time(w.placed, w.end_s)}});
  return j;
}

// Reads a time: a finite number within an episode, or null when `allowNull`
// (then *placed is false).
bool ReadTime(const Json& object, const char* key, bool allowNull, double* value, bool* placed) {
  const auto it = object.find(key);
  // A missing key counts as null. *value is left untouched, so the caller's default stands.
  if (it == object.end() || it->is_null()) {
    *placed = false;
    return allowNull;
  }
  if (!it->is_number()) return false;
  *value = it->get<double>();
  *placed = true;
  return std::isfinite(*value) && *value >= 0 && *value <= kLongestEpisode_s;
}

bool ReadFlag(const Json& object, const char* key, bool* value) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_boolean()) return false;
  *value = it->get<bool>();
  return true;
}

// One word of `line`; words of a placed line lie inside it, in order.
std::string ReadWord(const Json& j, const TimedLine& line, double* lastEnd, TimedWord* word) {
  // The order matters: operator[] on a const object requires that the key exists, so `contains`
  // has to come first.
  if (!j.is_object() || !j.contains("word") || !j["word"].is_string()) return "a word without its text";
  word->word = j["word"].get<std::string>();
  bool hasStart = false, hasEnd = false;
  if (!ReadTime(j, "start", true, &word->start_s, &hasStart) || !ReadTime(j, "end", true, &word->end_s, &hasEnd) ||
      hasStart != hasEnd)
    return "a word's time is not a time";
  word->placed = hasStart;
  // A word without times skips the order checks and leaves *lastEnd alone, so the next timed word
  // is compared with the last timed one.
  if (!word->placed) return {};
  if (!line.placed) return "a timed word in a line without times";
  if (word->end_s < word->start_s) return "a word ends before it starts";
  if (word->start_s < line.start_s - kRounding_s || word->end_s > line.end_s + kRounding_s)
    return "a word lies outside its line";
  if (word->start_s < *lastEnd - kRounding_s) return "words out of order";
  // Within the rounding, put right: what is read is then exactly in order
  // and inside its line, and stays so when written to the millisecond.
  word->start_s = std::clamp(word->start_s, *lastEnd, line.end_s);
  // In a line from 1.000 to 2.000 with *lastEnd at 1.500, a word from 1.499 to 2.001 becomes 1.500
  // to 2.000. *lastEnd starts at the line's start and never passes its end, which keeps the bounds
  // of both clamps in order.
  word->end_s = std::clamp(word->end_s, word->start_s, line.end_s);
  *lastEnd = word->end_s;
  return {};
}

std::string ReadLine(const Json& j, int previousLine, TimedLine* line) {
  if (!j.is_object()) return "a line that is not an object";
  const auto number = j.find("line");
  if (number == j.end() || !number->is_number_integer()) return "a line without its number";
  const long long n = number->get<long long>();
  // Checked as a long long, so that the cast to int below cannot cut the number.
  if (n < 1 || n > kMostLines) return "a line number out of range";
  // `previousLine` counts from 0, so previousLine + 1 is its number in the file: after 4 (number
  // 5) the next must be at least 6. Gaps are allowed.
  if (n <= previousLine + 1) return "lines out of order or repeated";
  line->line = static_cast<int>(n - 1);
  const auto text = j.find("text");
  if (text != j.end()) {
    if (!text->is_string()) return "a line's text is not text";
    line->text = text->get<std::string>();
  }
  const auto placed = j.find("placed");
  if (placed == j.end() || !placed->is_boolean()) return "a line without \"placed\"";
  line->placed = placed->get<bool>();
  bool hasStart = false, hasEnd = false;
  // A placed line needs both times; for one that is not placed each may be null or missing.
  if (!ReadTime(j, "start", !line->placed, &line->start_s, &hasStart) ||
      !ReadTime(j, "end", !line->placed, &line->end_s, &hasEnd))
    return "a line's time is not a time";
  // Times given for a line that is not placed must still be valid, but are then dropped.
  if (!line->placed) line->start_s = line->end_s = 0;
  if (line->placed && line->end_s < line->start_s) return "a line ends before it starts";
  if (!ReadFlag(j, "uncertain", &line->uncertain) || !ReadFlag(j, "not_spoken", &line->notSpoken))
    return "a flag that is not true or false";
  if (line->notSpoken && line->placed) return "a line both placed and not spoken";
  const auto words = j.find("words");
  if (words == j.end()) return {};
  if (!words->is_array()) return "a line's words are not a list";
  // Starting at the line's start lets the first word go through the same order check and clamp as
  // the later ones.
  double lastEnd = line->start_s;
  for (const Json& w : *words) {
    TimedWord word;
    const std::string error = ReadWord(w, *line, &lastEnd, &word);
    if (!error.empty()) return error;
    line->words.push_back(std::move(word));
  }
  return {};
}

}  // namespace

std::string WordTimesPath(const std::string& basePath) { return basePath + kWordTimesSuffix; }

std::string WordTimesJson(const WordTimes& times) {
  // One script line a line of the file, so that a change shows as one line
  // in a diff and the file stays readable by eye.
  std::string out = "{\"version\":" + std::to_string(kWordTimesVersion) + ",\"lines\":[";
  for (size_t i = 0; i < times.lines.size(); ++i) {
    out += i ? ",\n" : "\n";
    // Indent -1 keeps the object on one line. The `replace` handler puts U+FFFD for invalid UTF-8,
    // where the default handler would throw.
    out += LineJson(times.lines[i]).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return out + "\n]}\n";
}

WordTimesRead ParseWordTimes(const std::string& bytes) {
  WordTimesRead read;
  // Without exceptions a syntax error comes back as a discarded value, which is tested next.
  const Json j = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) {
    read.error = "not a word times file (JSON object)";
    return read;
  }
  const auto version = j.find("version");
  if (version == j.end() || !version->is_number_integer() || version->get<long long>() < 1) {
    read.error = "no version";
    return read;
  }
  // Tested before the lines, so that a newer layout is reported as such and not as a faulty entry.
  if (version->get<long long>() > kWordTimesVersion) {
    read.error = "written by a newer Kivrel (version " + std::to_string(version->get<long long>()) + ")";
    return read;
  }
  const auto lines = j.find("lines");
  if (lines == j.end() || !lines->is_array()) {
    read.error = "no list of lines";
    return read;
  }
  int previous = -1;
  for (const Json& l : *lines) {
    TimedLine line;
    const std::string error = ReadLine(l, previous, &line);
    if (!error.empty()) {
      // The entry number is the position in the list, counted from 1, and not the script line's
      // number.
      read.error = error + " (entry " + std::to_string(read.times.lines.size() + 1) + ")";
      read.times = {};
      return read;
    }
    previous = line.line;
    read.times.lines.push_back(std::move(line));
  }
  read.ok = true;
  return read;
}

WordTimesRead ReadWordTimesFile(const std::string& path) {
  WordTimesRead read;
  if (!PathExists(path)) {
    read.ok = true;  // none yet: the script was never aligned
    return read;
  }
  std::string bytes;
  struct stat st;
  // The size is checked before reading, so that an oversized file is not loaded into memory. If
  // stat fails or the path is no regular file, the read below decides.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kLargestFile_bytes) {
    read.error = "larger than 64 MB";
    return read;
  }
  if (!ReadWholeFile(path, &bytes)) {
    read.error = "cannot be read";
    return read;
  }
  return ParseWordTimes(bytes);
}

bool WriteWordTimesFile(const std::string& path, const WordTimes& times) {
  return WriteThroughTemporary(path, WordTimesJson(times));
}

}  // namespace kivrel
