#include "memo_file.h"

#include <cfloat>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>

#include <sys/stat.h>

#include "memos/memo_record.h"
#include "memos/memo_messages.h"
#include "memos/open_kind.h"
#include "memos/text_format.h"
#include "platform/encoding.h"
#include "platform/file_util.h"

namespace kivrel {

namespace msg = memo_messages;

namespace {

constexpr std::string_view kStoredLineBreak = "&#xD;";
constexpr int kEof = -1;

// ---- Writing ---------------------------------------------------------------

// Text lines are CP932 and one line each. Three kinds of character are
// written as character references "&#xHEX;" (upper-case hexadecimal, no
// leading zeros): a line break as "&#xD;", a character CP932 cannot hold (a
// phonetic symbol, an emoji) by its code point, and an '&' as "&#x26;", but
// only where the text from that '&' on would itself read as one of these
// references. Reading turns exactly these references back and leaves every
// other '&' alone, so text without them keeps the bytes it always had.

// Length of the reference at the start of `text` when it is one that writing
// produces, else 0; its character goes to *cp.
size_t ReferenceAt(std::string_view text, char32_t* cp) {
  constexpr std::string_view kOpen = "&#x";
  if (text.substr(0, kOpen.size()) != kOpen) return 0;
  uint32_t value = 0;
  size_t i = kOpen.size();
  for (; i < text.size() && i - kOpen.size() < 6; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9')
      value = value * 16 + uint32_t(c - '0');
    else if (c >= 'A' && c <= 'F')
      value = value * 16 + uint32_t(c - 'A' + 10);
    else
      break;
  }
  const size_t digits = i - kOpen.size();
  if (digits == 0 || text[kOpen.size()] == '0' || i >= text.size() || text[i] != ';') return 0;
  if (value == 0xD) {
    *cp = U'\n';
  } else if (value == 0x26) {
    *cp = U'&';
  } else {
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) || value >= kRawByteBase) return 0;
    std::string bytes;
    if (EncodeCp932Char(char32_t(value), &bytes)) return 0;  // never written as a reference
    *cp = char32_t(value);
  }
  return i + 1;
}

void AppendTextLine(std::string& out, const std::string& utf8) {
  size_t lost = 0;
  const std::string bytes = Utf8ToCp932(utf8, &lost);
  if (lost == 0 && utf8.find('&') == std::string::npos) {
    // The common case: CP932 holds every character and only line breaks need a reference.
    for (char c : bytes) {
      if (c == '\n')
        out += kStoredLineBreak;
      else
        out += c;
    }
  } else {
    std::string one;
    for (size_t i = 0; i < utf8.size();) {
      const size_t start = i;
      char32_t cp = 0;
      if (!NextUtf8Char(utf8, &i, &cp)) {
        out += '?';  // not text at all: nothing to keep
      } else if (cp == U'\n') {
        out += kStoredLineBreak;
      } else if (cp == U'&') {
        char32_t ignored;
        if (ReferenceAt(std::string_view(utf8).substr(start), &ignored) > 0)
          AppendReference(out, '&');
        else
          out += '&';
      } else if (EncodeCp932Char(cp, &one)) {
        out += one;
      } else {
        AppendReference(out, uint32_t(cp));
      }
    }
  }
  out += "\r\n";
}

void AppendNumberLine(std::string& out, const std::string& number) {
  out += number;
  out += "\r\n";
}

void AppendRecord(std::string& out, const CArchMemo& r) {
  AppendTextLine(out, r.m_content);
  AppendTextLine(out, r.m_priority);
  AppendNumberLine(out, FormatInteger(r.m_executionSize));
  AppendNumberLine(out, FormatInteger(r.m_startPos));
  AppendNumberLine(out, FormatInteger(r.m_spanOffset));
  AppendNumberLine(out, FormatInteger(r.m_freq));
  // "%f" of a 32-bit field: the float is widened, then printed with six decimals.
  AppendNumberLine(out, FormatFixed(double(r.m_xRatio)));
  AppendNumberLine(out, FormatFixed(double(r.m_yRatio)));
}

// ---- Reading ---------------------------------------------------------------

// The file as the Windows program's text-mode stream saw it: CR LF reads as
// one LF, every other byte as itself.
class TextStream {
 public:
  explicit TextStream(std::string_view bytes) : m_bytes(bytes) {}

  int Get() {
    if (m_pos >= m_bytes.size()) return kEof;
    const unsigned char c = static_cast<unsigned char>(m_bytes[m_pos++]);
    if (c == '\r' && m_pos < m_bytes.size() && m_bytes[m_pos] == '\n') {
      ++m_pos;
      return '\n';
    }
    return c;
  }
  int Peek() const {
    if (m_pos >= m_bytes.size()) return kEof;
    const unsigned char c = static_cast<unsigned char>(m_bytes[m_pos]);
    if (c == '\r' && m_pos + 1 < m_bytes.size() && m_bytes[m_pos + 1] == '\n') return '\n';
    return c;
  }
  // Raw look-ahead for number tokens, which never contain CR or LF.
  std::string_view Rest() const { return m_bytes.substr(m_pos); }
  void Skip(size_t n) { m_pos += n; }

  // Characters up to the next line break, which is consumed; false when the
  // file ends first. Same as Get() in a loop, only faster.
  bool ReadLine(std::string_view* line) {
    const size_t end = m_bytes.find('\n', m_pos);
    if (end == std::string_view::npos) {
      m_pos = m_bytes.size();
      return false;
    }
    size_t length = end - m_pos;
    if (length > 0 && m_bytes[end - 1] == '\r') --length;  // CR LF is one line break
    *line = m_bytes.substr(m_pos, length);
    m_pos = end + 1;
    return true;
  }

 private:
  std::string_view m_bytes;
  size_t m_pos = 0;
};

bool IsCSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Outcome of one scanf conversion.
enum class Scan { kOk, kNoMatch, kEof };

// Leading white space, then the end of the file or the next character.
bool SkipSpaceToEof(TextStream& in) {
  while (IsCSpace(in.Peek())) in.Get();
  return in.Peek() == kEof;
}

// "%d" / "%ld": an optional sign and decimal digits; values beyond 32 bits
// saturate. Like scanf, a sign without digits is consumed and fails.
Scan ScanInteger(TextStream& in, int32_t* value) {
  if (SkipSpaceToEof(in)) return Scan::kEof;
  bool negative = false;
  if (in.Peek() == '+' || in.Peek() == '-') negative = in.Get() == '-';
  if (!IsDigit(in.Peek())) return Scan::kNoMatch;
  int64_t magnitude = 0;
  const int64_t limit = int64_t(INT32_MAX) + 1;
  while (IsDigit(in.Peek())) {
    magnitude = magnitude * 10 + (in.Get() - '0');
    if (magnitude > limit) magnitude = limit;
  }
  const int64_t signedValue = negative ? -magnitude : std::min<int64_t>(magnitude, INT32_MAX);
  *value = int32_t(signedValue);
  return Scan::kOk;
}

bool StartsWithNoCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// Length of the longest prefix of `text` that is a decimal real ("1", "-.5",
// "2.5e-3") or an infinity or NaN; 0 when there is none.
size_t RealTokenLength(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::string_view rest = text.substr(i);
  if (StartsWithNoCase(rest, "infinity")) return i + 8;
  if (StartsWithNoCase(rest, "inf")) return i + 3;
  if (StartsWithNoCase(rest, "nan")) return i + 3;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

// The float nearest to a decimal token, rounded once (as scanf's "%f" into a
// float does), without the locale's decimal separator getting in the way.
float ParseRealToken(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  float value = 0.0f;
  const auto r = std::from_chars(token.data(), token.data() + token.size(), value);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for a float: infinity or zero, as strtof gives.
    double wide = 0.0;
    const auto rd = std::from_chars(token.data(), token.data() + token.size(), wide);
    if (rd.ec == std::errc())
      value = std::fabs(wide) > double(FLT_MAX) ? std::numeric_limits<float>::infinity() : 0.0f;
    else
      value = token.find("e-") != std::string_view::npos || token.find("E-") != std::string_view::npos
                  ? 0.0f
                  : std::numeric_limits<float>::infinity();
  }
  return negative ? -value : value;
}

// "%f" into a float.
Scan ScanReal(TextStream& in, float* value) {
  if (SkipSpaceToEof(in)) return Scan::kEof;
  const size_t length = RealTokenLength(in.Rest());
  if (length == 0) return Scan::kNoMatch;
  *value = ParseRealToken(in.Rest().substr(0, length));
  in.Skip(length);
  return Scan::kOk;
}

std::string DecodeTextLine(std::string_view bytes) {
  if (bytes.find('&') == std::string_view::npos) return Cp932ToUtf8(bytes);
  std::string restored;
  restored.reserve(bytes.size() + bytes.size() / 2);
  size_t plain = 0;  // start of the bytes not yet converted
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '&') continue;  // never a trail byte of CP932
    char32_t cp = 0;
    const size_t length = ReferenceAt(bytes.substr(i), &cp);
    if (length == 0) continue;
    restored += Cp932ToUtf8(bytes.substr(plain, i - plain));
    AppendUtf8Char(restored, cp);
    i += length - 1;
    plain = i + 1;
  }
  restored += Cp932ToUtf8(bytes.substr(plain));
  return restored;
}

// One record: the line break that ended the previous number is dropped, then
// two text lines and six numbers. A number that does not match keeps its zero
// and leaves the text where it was, as scanf does; false when the file ends
// inside the record.
bool ReadRecord(TextStream& in, CArchMemo* r) {
  if (in.Get() == kEof) return false;
  std::string_view line;
  if (!in.ReadLine(&line)) return false;
  r->m_content = DecodeTextLine(line);
  if (!in.ReadLine(&line)) return false;
  r->m_priority = DecodeTextLine(line);
  for (int32_t* field : {&r->m_executionSize, &r->m_startPos, &r->m_spanOffset, &r->m_freq})
    if (ScanInteger(in, field) == Scan::kEof) return false;
  for (float* field : {&r->m_xRatio, &r->m_yRatio})
    if (ScanReal(in, field) == Scan::kEof) return false;
  return true;
}

// A count of memos or items: a number of its own on its line, as the writer
// puts it. Anything else (no digits, a sign, a value beyond 32 bits, more on
// the line, a lone CR) means the file cannot be read past this point: taking
// it as scanf would (0, or a negative count) would read a file that holds
// memos as one without any.
bool ScanCount(TextStream& in, int32_t* value) {
  if (SkipSpaceToEof(in) || !IsDigit(in.Peek())) return false;
  int64_t count = 0;
  while (IsDigit(in.Peek())) {
    count = count * 10 + (in.Get() - '0');
    if (count > INT32_MAX) return false;
  }
  if (in.Peek() != '\n' && in.Peek() != kEof) return false;
  *value = int32_t(count);
  return true;
}

// The first line as a 20-byte fgets buffer holds it: at most 19 characters,
// the line break included when it fits. The rest of a longer line stays unread.
std::string ReadVersionLine(TextStream& in) {
  std::string line;
  while (line.size() < 19) {
    const int c = in.Get();
    if (c == kEof) break;
    line += char(c);
    if (c == '\n') break;
  }
  return line;
}

}  // namespace

void AppendReference(std::string& out, uint32_t value) {
  static const char kHex[] = "0123456789ABCDEF";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHex[value % 16];
    value /= 16;
  } while (value);
  out += "&#x";
  while (n) out += digits[--n];
  out += ';';
}

bool MemoFileNamesForReading(const std::string& soundPath, MemoFileNames* names) {
  if (!BasePathOf(soundPath, &names->basePath)) return false;
  names->memoFile = names->basePath + ".wmo";
  names->oldMemoFile = names->basePath + ".txt";
  return true;
}

// An episode whose sound is "B.WAV" saves "B.wmo", as it reads it: the
// sound's name keeps its own case.
bool MemoFileNamesForSaving(const std::string& soundPath, MemoFileNames* names) {
  if (!BasePathOf(soundPath, &names->basePath)) return false;
  names->memoFile = names->basePath + ".wmo";
  names->oldMemoFile = names->basePath + ".txt";
  return true;
}

std::string SerializeMemoFile(const MemoList& list) {
  std::string out;
  out.reserve(64 + list.Count() * 512);
  AppendNumberLine(out, kMemoFileVersionLine);
  AppendNumberLine(out, FormatInteger((long long)list.Count()));
  for (const Memo& memo : list) {
    AppendRecord(out, memo.m_param);
    AppendRecord(out, memo.m_marker);
    AppendNumberLine(out, FormatInteger((long long)memo.m_items.size()));
    for (const CArchMemo& item : memo.m_items) AppendRecord(out, item);
  }
  return out;
}

MemoParseResult ParseMemoFile(std::string_view bytes, MemoList* list) {
  MemoParseResult result;
  TextStream in(bytes);
  // A first line too long for the buffer, or one not ended by a line break
  // (CR-only lines), is not the line the writer puts there.
  const std::string versionLine = ReadVersionLine(in);
  if (versionLine.find("Ver.") == std::string::npos) return result;
  // A line of exactly 19 characters leaves its line break for the count's white space.
  if (versionLine.back() != '\n' && in.Peek() != '\n') return result;
  result.headerOk = true;

  int32_t memoCount = 0;
  if (!ScanCount(in, &memoCount)) return result;
  result.countOk = true;
  // Nothing is reserved from the counts: a file may claim more than it holds.
  for (int32_t i = 0; i < memoCount; ++i) {
    Memo memo;
    if (!ReadRecord(in, &memo.m_param)) return result;
    memo.m_param.m_memoNo = i;
    memo.m_param.m_itemNo = 0;
    if (!ReadRecord(in, &memo.m_marker)) return result;
    // The stored marker text is not kept; its priority line is.
    memo.m_marker.m_content = kMarkerText;
    memo.m_marker.m_memoNo = i;
    memo.m_marker.m_itemNo = 0;
    int32_t itemCount = 0;
    if (!ScanCount(in, &itemCount)) return result;
    for (int32_t j = 0; j < itemCount; ++j) {
      CArchMemo item;
      if (!ReadRecord(in, &item)) return result;
      item.m_memoNo = i;
      item.m_itemNo = j;
      memo.m_items.push_back(std::move(item));
    }
    result.memoExecutionSize = memo.m_param.m_executionSize;
    list->Append(std::move(memo));
  }
  result.complete = true;
  return result;
}

MemoReadResult ReadMemoFile(const std::string& soundPath, int openKind, CanvasSize strip, MemoList& list,
                            const LogSink& log) {
  MemoReadResult result;
  if (soundPath.empty()) return result;
  list.Clear();

  MemoFileNames names;
  if (!MemoFileNamesForReading(soundPath, &names)) {
    LogLine(log, msg::kNotWavExtension);
    return result;
  }
  std::vector<std::string> candidates;
  if (openKind == kOpenSound) candidates = {names.memoFile, names.oldMemoFile};
  else if (openKind == kOpenMemoFile) candidates = {names.memoFile};
  else if (openKind == kOpenOldMemo) candidates = {names.oldMemoFile};

  // Saving writes the ".wmo" only: it must not silently replace one that is
  // there but was not read in full (unreadable, not a regular file, damaged).
  const bool memoFileTried = openKind == kOpenSound || openKind == kOpenMemoFile;
  const auto rememberUnreadMemoFile = [&] {
    if (memoFileTried && PathExists(names.memoFile)) list.SetUnreadMemoFile(names.memoFile);
  };

  std::string bytes;
  for (const std::string& candidate : candidates) {
    if (ReadWholeFile(candidate, &bytes)) {
      result.path = candidate;
      break;
    }
  }
  if (result.path != names.memoFile) rememberUnreadMemoFile();
  if (result.path.empty()) {
    LogLine(log, msg::kCannotRead);
    return result;
  }

  const MemoParseResult parsed = ParseMemoFile(bytes, &list);
  if (!parsed.headerOk || !parsed.countOk) {
    LogLine(log, msg::kInvalidContent);
    if (result.path == names.memoFile) rememberUnreadMemoFile();
    return result;
  }
  result.read = true;
  result.damaged = !parsed.complete;
  result.memoExecutionSize = parsed.memoExecutionSize;
  result.markers = PlaceMarkers(list, strip);
  if (result.damaged) {
    LogLine(log, msg::kInvalidContent);
    if (result.path == names.memoFile) rememberUnreadMemoFile();
  } else {
    LogLine(log, result.path + " : " + msg::kReadDone);
  }
  return result;
}

SaveOutcome SaveMemoFile(const std::string& soundPath, int* openKind, MemoList& list, Prompter& prompter,
                         const LogSink& log) {
  if (soundPath.empty()) return SaveOutcome::kNoSound;
  MemoFileNames names;
  if (!MemoFileNamesForSaving(soundPath, &names)) {
    LogLine(log, msg::kNotWavExtension);
    return SaveOutcome::kFailed;
  }

  const bool imported = *openKind == kOpenOldMemo || *openKind == kOpenTranscript;
  std::string question;
  if (list.UnreadMemoFile() == names.memoFile && PathExists(names.memoFile))
    question = names.memoFile + msg::kUnreadOverwriteQuestion;
  else if (imported && CanOpenForReading(names.memoFile))
    question = names.memoFile + msg::kOverwriteQuestion;
  if (!question.empty()) {
    const PromptAnswer answer = prompter.AskYesNo(msg::kOverwriteCaption, question, false);
    if (answer == PromptAnswer::kNo) {
      LogLine(log, msg::kQuitToSave, LogLevel::kStatus);
      return SaveOutcome::kDeclined;
    }
    if (answer != PromptAnswer::kYes) {
      LogLine(log, msg::kUnexpectedChoice, LogLevel::kError);
      return SaveOutcome::kDeclined;
    }
  }
  if (imported) *openKind = kOpenMemoFile;

  std::string temp;
  switch (WriteTemporaryBeside(names.memoFile, SerializeMemoFile(list), &temp)) {
    case WriteResult::kOk:
      break;
    case WriteResult::kCreateFailed:
      LogLine(log, msg::kCannotSave);
      return SaveOutcome::kFailed;
    case WriteResult::kWriteFailed:
      // An incomplete copy must not pass for the saved memos.
      RemoveFile(temp);
      LogLine(log, msg::kCannotSave);
      return SaveOutcome::kFailed;
  }

  // A memo file the learner made read-only stays; the complete copy waits
  // beside it, under a hidden name that the log gives.
  if ((PathExists(names.memoFile) && !CanOpenForWriting(names.memoFile)) || !ReplaceFile(temp, names.memoFile)) {
    LogLine(log, msg::kCannotSave);
    LogLine(log, "save " + temp + " , temporary");
    return SaveOutcome::kFailed;
  }
  list.SetUnreadMemoFile("");
  LogLine(log, names.memoFile + " " + msg::kSaveDone);
  return SaveOutcome::kSaved;
}

std::string RecoveryCopyPath(const std::string& soundPath) {
  MemoFileNames names;
  if (soundPath.empty() || !MemoFileNamesForReading(soundPath, &names)) return "";
  return names.memoFile + "~";
}

bool WriteRecoveryCopy(const std::string& soundPath, const MemoList& list, std::string* error) {
  const std::string path = RecoveryCopyPath(soundPath);
  if (path.empty()) return true;
  std::string temp;
  const WriteResult written = WriteTemporaryBeside(path, SerializeMemoFile(list), &temp);
  if (written != WriteResult::kOk) {
    const int reason = errno;
    if (written == WriteResult::kWriteFailed) RemoveFile(temp);
    if (error) *error = path + " : " + std::strerror(reason);
    return false;
  }
  if (!ReplaceFile(temp, path)) {
    const int reason = errno;
    RemoveFile(temp);
    if (error) *error = path + " : " + std::strerror(reason);
    return false;
  }
  return true;
}

namespace {

bool ModificationTime(const std::string& path, struct timespec* when) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *when = info.st_mtim;
  return true;
}

}  // namespace

std::string NewerRecoveryCopy(const std::string& soundPath) {
  const std::string copy = RecoveryCopyPath(soundPath);
  struct timespec copyTime {};
  if (copy.empty() || !ModificationTime(copy, &copyTime)) return "";
  struct timespec memoTime {};
  if (!ModificationTime(copy.substr(0, copy.size() - 1), &memoTime)) return copy;
  const bool newer = copyTime.tv_sec > memoTime.tv_sec ||
                     (copyTime.tv_sec == memoTime.tv_sec && copyTime.tv_nsec > memoTime.tv_nsec);
  return newer ? copy : "";
}

MemoReadResult ReadRecoveryCopy(const std::string& path, CanvasSize strip, MemoList& list, const LogSink& log) {
  MemoReadResult result;
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) {
    LogLine(log, msg::kCannotRead);
    return result;
  }
  MemoList restored;
  const MemoParseResult parsed = ParseMemoFile(bytes, &restored);
  if (!parsed.headerOk || !parsed.countOk) {
    LogLine(log, msg::kInvalidContent);
    return result;
  }
  restored.SetUnreadMemoFile(list.UnreadMemoFile());
  list = std::move(restored);
  result.read = true;
  result.damaged = !parsed.complete;
  result.path = path;
  result.memoExecutionSize = parsed.memoExecutionSize;
  result.markers = PlaceMarkers(list, strip);
  LogLine(log, path + " : " + msg::kReadDone);
  return result;
}

}  // namespace kivrel
