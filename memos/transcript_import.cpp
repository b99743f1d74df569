/*
 * Turns a transcript of numbered labels into memos with markers, lists its labels without a sound,
 * and writes text so that the import reads it back unchanged. Both readers split the bytes at line
 * feeds, drop carriage returns, stop at 0xFF and normalise a line before testing it for a label.
 * In the import a reader object carries the label count, the pending label text and the item count
 * from line to line: a label appends a memo, the next text line becomes its title and later ones
 * its items. Lines must therefore arrive in file order.
 */
#include "transcript_import.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "analysis/wav_para.h"
#include "memos/memo_file.h"
#include "memos/memo_record.h"
#include "memos/memo_messages.h"
#include "memos/open_kind.h"
#include "memos/text_format.h"
#include "platform/encoding.h"
#include "platform/file_util.h"

namespace kivrel {

namespace msg = memo_messages;

namespace {

constexpr int kMinFrames = 10;
constexpr std::string_view kFullWidthSpaceUtf8 = "\xE3\x80\x80";  // U+3000

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Tabs and full-width spaces become spaces, runs of spaces one space, and the
// ends are trimmed.
std::string NormaliseLine(const std::string& utf8) {
  std::string spaced;
  spaced.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    if (utf8[i] == '\t') {
      spaced += ' ';
      ++i;
    } else if (utf8.compare(i, kFullWidthSpaceUtf8.size(), kFullWidthSpaceUtf8) == 0) {
      spaced += ' ';
      i += kFullWidthSpaceUtf8.size();
    } else {
      spaced += utf8[i++];
    }
  }
  std::string out;
  out.reserve(spaced.size());
  // A space is skipped only when the last kept character is a space, so a run shrinks to its first
  // one.
  for (char c : spaced)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  // Trimming covers the other white space too, such as a vertical tab; inside the line those
  // characters stay.
  size_t first = 0, last = out.size();
  while (first < last && IsWhite(out[first])) ++first;
  while (last > first && IsWhite(out[last - 1])) --last;
  return out.substr(first, last - first);
}

// A base-10 integer filling the whole word.
bool ParseLabelNumber(const std::string& word, long long* value) {
  // strtoll would skip leading white space by itself; the word has to begin with the number or its
  // sign.
  if (word.empty() || IsWhite(word[0])) return false;
  char* end = nullptr;
  // On overflow strtoll returns a clamped value and tells it only through errno, so an old value
  // must be cleared first.
  errno = 0;
  *value = std::strtoll(word.c_str(), &end, 10);
  return *end == '\0' && errno != ERANGE;
}

// Decimal seconds: digits with an optional fraction and exponent, nothing
// else (no sign, no infinity), so that every time converts to a finite value.
bool ParseSeconds(const std::string& text, double* value) {
  // `digits` counts both sides of the point, so "5." and ".5" pass while a lone "." does not.
  size_t i = 0, digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  if (i != text.size()) return false;
  // from_chars ignores the locale, whose decimal separator may not be a point.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
  // "1e999" has the right form but does not fit a double; from_chars reports that and the time is
  // refused.
  return r.ec == std::errc() && std::isfinite(*value);
}

struct Label {
  double start = 0, end = 0;
  std::string text;
};

// The parts of a label line after its number: "start-end text".
bool ParseLabelRest(const std::string& rest, Label* label) {
  // The first space ends the range, so none may stand around the dash. "1.5-2.75 so it is" gives
  // 1.5, 2.75 and the text "so it is".
  const size_t space = rest.find(' ');
  if (space == std::string::npos) return false;
  const std::string range = rest.substr(0, space);
  label->text = rest.substr(space + 1);
  const size_t dash = range.find('-');
  if (dash == std::string::npos || label->text.empty()) return false;
  return ParseSeconds(range.substr(0, dash), &label->start) && ParseSeconds(range.substr(dash + 1), &label->end) &&
         label->start >= 0 && label->end > label->start;
}

// ---- Character references in text lines ---------------------------------

bool IsLabelStartChar(char32_t c) { return (c >= U'0' && c <= U'9') || c == U'+' || c == U'-'; }

// Characters the writer puts as references: the import would change or drop
// them otherwise. `first`: the line's first character of a label-like line.
bool WrittenAsReference(char32_t c, bool first) {
  if (c < 0x20 || c == 0x7F || c == U'\u3000' || c >= kRawByteBase) return true;
  if (first && IsLabelStartChar(c)) return true;
  // The remaining ASCII characters are the same in CP932, so only characters beyond them need the
  // round trip below.
  if (c <= 0x7F) return false;
  // Not in CP932, or read back as another character (U+2014 comes back as U+2015).
  std::string bytes, back;
  if (!EncodeCp932Char(c, &bytes)) return true;
  AppendUtf8Char(back, c);
  return Cp932ToUtf8(bytes) != back;
}

// Length of the reference at the start of `text` when it is one the writer
// makes (upper-case hexadecimal, no leading zeros), else 0.
size_t TranscriptReferenceAt(std::string_view text, char32_t* cp) {
  constexpr std::string_view kOpen = "&#x";
  if (text.substr(0, kOpen.size()) != kOpen) return 0;
  uint32_t value = 0;
  size_t i = kOpen.size();
  // Six digits are enough for 10FFFF and too few to overflow `value`. A seventh one stops the loop
  // and then fails the test for the semicolon.
  for (; i < text.size() && i - kOpen.size() < 6; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9')
      value = value * 16 + uint32_t(c - '0');
    else if (c >= 'A' && c <= 'F')
      value = value * 16 + uint32_t(c - 'A' + 10);
    else
      break;
  }
  if (i == kOpen.size() || text[kOpen.size()] == '0' || i >= text.size() || text[i] != ';') return 0;
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  const char32_t c = char32_t(value);
  // Only what the writer may produce is decoded: "&#x41;" stays as typed, because A is never
  // written that way, while "&#x31;" becomes 1, because a digit can open a label-like line.
  if (!(c == U' ' || c == U'&' || WrittenAsReference(c, true))) return 0;
  *cp = c;
  // The semicolon counts too: "&#x3000;" has length 8.
  return i + 1;
}

// The references of a normalised line turned back into their characters.
std::string DecodeReferences(const std::string& line) {
  if (line.find("&#x") == std::string::npos) return line;
  std::string out;
  // Decoded characters are not scanned again, so "&#x26;#x20;" yields the plain text "&#x20;" and
  // not a space.
  for (size_t i = 0; i < line.size();) {
    char32_t cp = 0;
    const size_t length = line[i] == '&' ? TranscriptReferenceAt(std::string_view(line).substr(i), &cp) : 0;
    if (length > 0) {
      AppendUtf8Char(out, cp);
      i += length;
    } else {
      out += line[i++];
    }
  }
  return out;
}

// Selects the analysis constants of the parameter block as well as the frequency of titles and
// items, so both follow the same limit.
bool LowRate(const TranscriptSound& sound) { return sound.sampleRate < 22050; }
// Lies 100 below the upper end of the range that the parameter block names for the same rate: 5900
// under 6000, 7900 under 8000.
int TopFrequency(const TranscriptSound& sound) { return LowRate(sound) ? 5900 : 7900; }

// Holds the state of one import. The sound, path, list, marker vector and log sink are kept as
// references, so they must outlive the reader.
class TranscriptReader {
 public:
  TranscriptReader(const TranscriptSound& sound, CanvasSize strip, const std::string& trnPath, MemoList& list,
                   std::vector<MarkerPlacement>& markers, const LogSink& log)
      : m_sound(sound), m_strip(strip), m_trnPath(trnPath), m_list(list), m_markers(markers), m_log(log) {}

  // False when the import must end (a label past the end of the sound).
  bool Line(const std::string& rawBytes) {
    // Tested on the raw bytes, before trimming, so a space in front of the percent sign makes the
    // line ordinary text.
    if (!rawBytes.empty() && rawBytes[0] == '%') return true;
    const std::string line = NormaliseLine(Cp932ToUtf8(rawBytes));
    Label label;
    if (IsLabel(line, &label)) {
      // Decoding comes after normalising and after the label test. Done earlier, a referenced
      // blank would be folded away and a referenced digit could turn a text line into a label.
      label.text = DecodeReferences(label.text);
      return AddLabel(line, label);
    }
    AddBody(DecodeReferences(line));
    return true;
  }

 private:
  bool IsLabel(const std::string& line, Label* label) const {
    const size_t space = line.find(' ');
    long long number = 0;
    // The counter is the zero-based number of the last label: at -1 the line must start with 1, at
    // 0 with 2. A line with a skipped or repeated number is treated as text.
    if (!ParseLabelNumber(line.substr(0, space), &number) || number != m_labelCounter + 2) return false;
    // The test for a space has to come first, since npos + 1 wraps to 0 and would pass the whole
    // line on.
    return space != std::string::npos && ParseLabelRest(line.substr(space + 1), label);
  }

  // Appends one memo with its marker and a provisional title, then resets the state that AddBody
  // works with. The end time is tested before the counter, the list or the markers change.
  bool AddLabel(const std::string& line, const Label& label) {
    const double fs = m_sound.sampleRate;
    const long long total = m_sound.totalSamples;
    // Tested before converting, so that no time becomes an out-of-range integer.
    if (fs * label.end >= double(total)) {
      LogLine(m_log, msg::kTrnWrongLine + line);
      LogLine(m_log, msg::kTrnQuitToRead + m_trnPath);
      return false;
    }
    // The cast cuts off the fraction of a sample: 1.5 s at 44100 Hz is sample 66150.
    const long long a = (long long)(fs * label.start);
    long long b = (long long)(fs * label.end);
    const long long mx = m_sound.maxExecutionSize;
    // A label longer than the largest execution size keeps its start and loses its tail.
    if (b - a > mx) {
      b = a + mx;
      LogLine(m_log, msg::kTimeRangeLimited);
    }
    ++m_labelCounter;
    const int n = int(m_labelCounter);

    // The execution block holds Mx samples from early enough; for a sound not
    // longer than that it starts at the beginning and the span at the label.
    const long long limit = total - mx - 1;
    // In all three cases s0 + d equals a. With total 100000 and mx 30000 the limit is 69999: a =
    // 50000 gives s0 = 50000, d = 0, and a = 80000 gives s0 = 69999, d = 10001. With total 20000
    // the limit is negative, so s0 = 0 and d = a.
    long long s0 = a, d = 0;
    if (limit < 0) {
      s0 = 0;
      d = a;
    } else if (a > limit) {
      s0 = limit;
      d = a - limit;
    }

    Memo memo;
    memo.m_param.m_content = TranscriptParameterBlock(m_sound, a, b, m_log);
    memo.m_param.m_startPos = int32_t(s0);
    memo.m_param.m_spanOffset = int32_t(d);
    memo.m_param.m_executionSize = m_sound.maxExecutionSize;
    memo.m_param.m_freq = m_sound.freqHigh;
    memo.m_param.m_memoNo = n;

    const int h = m_strip.height;
    const int y = MarkerRow(n, h);
    memo.m_marker.m_content = kMarkerText;
    // The marker stands at the label's start even where the block begins earlier. A sound without
    // samples has failed the end test above, so the divisor is not zero.
    memo.m_marker.m_xRatio = float(double(d + s0) / double(total));
    // A strip without height gets the ratio 0 instead of a division by zero.
    memo.m_marker.m_yRatio = h > 0 ? float(double(y) / double(h)) : 0.0f;
    memo.m_marker.m_memoNo = n;

    CArchMemo title;
    // Stands until the first text line replaces it, and stays if the label has no text line.
    title.m_content = msg::kNoLabelBody;
    title.m_xRatio = title.m_yRatio = 0.01f;
    title.m_freq = TopFrequency(m_sound);
    title.m_memoNo = n;
    memo.m_items.push_back(std::move(title));

    MarkerPlacement marker;
    // Computed from the stored float ratio and not from the sample number, so the same call on the
    // stored ratio gives the same pixel.
    marker.x = PixelFromRatio(m_strip.width, memo.m_marker.m_xRatio);
    marker.y = y;
    marker.groupId = n;
    m_markers.push_back(marker);
    // The memo is moved away here, so the marker, which reads its ratio, has to be filled before.
    m_list.Append(std::move(memo));

    // Kept aside because the title joins it to a line that has not been read yet.
    m_labelText = label.text;
    m_itemCounter = 1;
    m_titleTaken = false;
    return true;
  }

  void AddBody(const std::string& line) {
    if (m_list.Empty()) return;
    Memo& memo = m_list.At(m_list.Count() - 1);
    if (!m_titleTaken) {
      // The text line goes first: line "Hello" under the label text "A1" gives "Hello A1". An
      // empty line also uses up the title.
      memo.m_items.front().m_content = line + " " + m_labelText;
      m_titleTaken = true;
      return;
    }
    const long long k = m_itemCounter++;
    const double top = TopFrequency(m_sound);
    CArchMemo item;
    item.m_content = line;
    item.m_xRatio = 0.01f;
    item.m_yRatio = float(double(k) * 0.1 + 0.01);
    // Items step down by a tenth of the top frequency: with 7900 the first gets 7110 and the ninth
    // 790. From the tenth on the result would be 0 or less, so 500 is the floor.
    item.m_freq = int32_t(std::max(500.0, top - double(k) * 0.1 * top));
    item.m_memoNo = memo.m_param.m_memoNo;
    item.m_itemNo = int32_t(k);
    memo.m_items.push_back(std::move(item));
  }

  const TranscriptSound& m_sound;
  CanvasSize m_strip;
  const std::string& m_trnPath;
  MemoList& m_list;
  std::vector<MarkerPlacement>& m_markers;
  const LogSink& m_log;
  long long m_labelCounter = -1;
  long long m_itemCounter = 1;
  bool m_titleTaken = false;
  std::string m_labelText;
};

}  // namespace

std::string TranscriptBodyText(std::string_view text) {
  // Would the line, as the import normalises it, read as a label of any number?
  const std::string plain(text);
  const size_t space = plain.find(' ');
  long long number = 0;
  Label ignored;
  // The text "3 1.0-2.5 yes" is label-like, so its first character is written as "&#x33;" and the
  // line stays text.
  const bool labelLike = space != std::string::npos && ParseLabelNumber(plain.substr(0, space), &number) &&
                         ParseLabelRest(NormaliseLine(plain.substr(space + 1)), &ignored);
  std::string out;
  if (!plain.empty() && plain[0] == '%') out += ' ';  // a space first: not a comment, and trimmed on reading
  for (size_t i = 0; i < plain.size();) {
    const size_t start = i;
    char32_t cp = 0;
    if (!NextUtf8Char(plain, &i, &cp)) {
      // The loop counts on NextUtf8Char moving `i` forward even when it fails; otherwise it would
      // not end.
      out += '?';  // not text at all: nothing to keep
      continue;
    }
    const bool first = start == 0;
    // Blanks at either end, and the second and later ones of a run, are the ones normalising would
    // remove. "a", two spaces and "b" become "a &#x20;b".
    const bool blankRun = cp == U' ' && (first || i == plain.size() || plain[start - 1] == ' ');
    char32_t ignoredCp;
    // An ampersand is replaced only where the text from there on would decode as a reference, so
    // "A & B" is written as it is.
    if (WrittenAsReference(cp, first && labelLike) || blankRun ||
        (cp == U'&' && TranscriptReferenceAt(std::string_view(plain).substr(start), &ignoredCp) > 0))
      AppendReference(out, uint32_t(cp));
    else
      out.append(plain, start, i - start);
  }
  return out;
}

TranscriptSound TranscriptSound::From(const CWavPara& wave) {
  TranscriptSound s;
  s.sampleRate = wave.m_sampleRate;
  s.bitsPerSample = wave.m_bitsPerSample;
  s.channelCount = wave.m_channelCount;
  s.totalSamples = wave.m_totalSamples;
  s.maxExecutionSize = wave.m_maxExecutionSize;
  s.freqHigh = wave.m_freqHigh;
  return s;
}

std::string TranscriptParameterBlock(const TranscriptSound& sound, long long a, long long b, const LogSink& log) {
  const bool low = LowRate(sound);
  const long long n = low ? 2048 : 4096;
  const long long hop = low ? 256 : 512;
  // For a = 0 and b = 44100 at 44100 Hz this is 40003 / 512 = 78 frames, and the execution size
  // below becomes 79 * 512 = 40448.
  long long frames = (b - n - a - 1) / hop;  // C division: truncates toward zero
  // A range shorter than the window makes the count zero or negative, which this test catches too.
  // The smallest execution size is thus 11 hops, or 5632 samples at the higher rates.
  if (frames < kMinFrames) {
    LogLine(log, msg::kExpandRangeSize);
    frames = kMinFrames;
  }
  const long long executionSize = (frames + 1) * hop;
  const double fs = sound.sampleRate;

  std::string block = "    ///// wave file parameter /////     \n[SampleFreq]=";
  block += FormatInteger(sound.sampleRate) + " ";
  block += "[QuantBit]=" + FormatInteger(sound.bitsPerSample) + " ";
  block += "[ChannelCount]=" + FormatInteger(sound.channelCount) + " ";
  block += "[TotalLength]=" + FormatInteger(sound.totalSamples) + " ";
  block += "[TotalSec]=" + FormatFixed(double(sound.totalSamples) / fs);
  // Window size and interval are literal text here and must be changed together with `n` and `hop`
  // above.
  block += low ? "[s] \n     ///// execution parameter /////     \n[SsftSize]=2048 [SsftSec]=0.047[s] "
                 "[Interval]=256 [RepeatTimes]="
               : "[s] \n     ///// execution parameter /////     \n[SsftSize]=4096 [SsftSec]=0.093[s] "
                 "[Interval]=512 [RepeatTimes]=";
  block += FormatInteger(frames) + " ";
  block += "[NoiseParameter]=0.0005000000 [ExcutionSize]=" + FormatInteger(executionSize) + " ";
  block += "[ExcutionSec]=" + FormatFixed(double(executionSize) / fs);
  block += low ? "[s] [FreqrRnage]=[0,6000] [dBRnage]=[-130.0,0.0]" : "[s] [FreqrRnage]=[0,8000] [dBRnage]=[-160.0,0.0]";
  return block;
}

bool ParseTranscript(std::string_view bytes, const TranscriptSound& sound, CanvasSize strip,
                     const std::string& trnPath, MemoList& list, std::vector<MarkerPlacement>& markers,
                     const LogSink& log) {
  TranscriptReader reader(sound, strip, trnPath, list, markers, log);
  // The list may hold memos already, so success is judged by its growth and not by its size.
  const size_t before = list.Count();
  std::string line;
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // The Windows reader compared a signed character with EOF, so 0xFF ends the file.
    if (c == 0xFF) break;
    if (c == '\r') continue;
    if (c != '\n') {
      line += ch;
      continue;
    }
    // The reader has logged the reason by now, so the import ends without a further message.
    if (!reader.Line(line)) return false;
    line.clear();
  }
  // A last line without a line break is not processed.
  if (list.Count() == before) {
    // Not a transcript, or not one of this sound: an import of nothing is no success.
    LogLine(log, msg::kTrnNoLabel + trnPath);
    return false;
  }
  LogLine(log, trnPath + msg::kTrnRead);
  return true;
}

std::vector<TranscriptLabel> TranscriptLabels(std::string_view bytes) {
  std::vector<TranscriptLabel> labels;
  std::string raw;
  auto take = [&labels](const std::string& rawLine) {
    if (!rawLine.empty() && rawLine[0] == '%') return;
    const std::string line = NormaliseLine(Cp932ToUtf8(rawLine));
    const size_t space = line.find(' ');
    long long number = 0;
    Label label;
    // The number expected is one more than the labels taken so far, which is the same rule as in
    // IsLabel; without a sound no end time is tested against its length.
    if (space != std::string::npos && ParseLabelNumber(line.substr(0, space), &number) &&
        number == static_cast<long long>(labels.size()) + 1 && ParseLabelRest(line.substr(space + 1), &label)) {
      labels.push_back({label.start, label.end, label.text, {}});
    } else if (!labels.empty()) {
      // Text before the first label belongs to none and is dropped; empty lines under a label are
      // kept.
      labels.back().body.push_back(line);
    }
  };
  for (const char ch : bytes) {
    if (static_cast<unsigned char>(ch) == 0xFF) break;  // as the import reads
    if (ch == '\r') continue;
    if (ch != '\n') {
      raw += ch;
      continue;
    }
    take(raw);
    raw.clear();
  }
  // As in the import, text left in `raw` without a closing line feed is not taken.
  return labels;
}

TranscriptImportResult ImportTranscript(const std::string& soundPath, const CWavPara& wave, CanvasSize strip,
                                        MemoList& list, const LogSink& log) {
  TranscriptImportResult result;
  if (soundPath.empty()) return result;
  // Emptied before the path and the file are checked, so a failed import leaves no old memos.
  // AddBody also gains from it: text before the first label finds no memo and is ignored.
  list.Clear();
  std::string basePath;
  if (!BasePathOf(soundPath, &basePath)) {
    LogLine(log, msg::kNotWavExtension);
    return result;
  }
  result.path = basePath + ".trn";
  std::string bytes;
  if (!ReadWholeFile(result.path, &bytes)) {
    LogLine(log, msg::kTrnReadFailed);
    return result;
  }
  // When a label past the end stops the import, the markers made so far are still returned, in
  // step with the memos left in the list.
  result.completed = ParseTranscript(bytes, TranscriptSound::From(wave), strip, result.path, list, result.markers, log);
  return result;
}

}  // namespace kivrel
