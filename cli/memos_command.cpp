// kivrel-cli memos: a memo file read with the window's reader, listed for a
// person or as JSON, and optionally written back with the window's writer.
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/wav_para.h"
#include "cli_options.h"
#include "commands.h"
#include "memo_cli_support.h"
#include "memos/memo_file.h"
#include "memos/open_kind.h"
#include "memos/text_format.h"

using namespace kivrel;
using namespace kivrel_cli;

namespace {

const char kUsage[] =
    "usage: kivrel-cli memos FILE.wmo|FILE.txt [--json] [--rewrite OUT.wmo]\n"
    "\n"
    "Reads a memo file as Kivrel does (the sound beside it need not exist) and lists its memos:\n"
    "number, priority (高/中/低), title and items, and where each memo's stretch lies, in seconds\n"
    "when the sound FILE.wav is there. --json prints the records as read. --rewrite writes the\n"
    "list to OUT.wmo as Kivrel's save command does. A damaged file is listed as far as it is\n"
    "complete, and the command then ends with status 1.\n";

int UsageError(const std::string& why) {
  std::fprintf(stderr, "kivrel-cli memos: %s\n%s", why.c_str(), kUsage);
  return 2;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

// A ratio as it was read: the shortest decimal that reads back as the same
// 32-bit float, so that nothing is rounded away. JSON has no NaN or infinity.
std::string JsonReal(float value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

std::string JsonRecord(const CArchMemo& r) {
  return "{\"item\":" + FormatInteger(r.m_itemNo) + ",\"content\":" + JsonString(r.m_content) +
         ",\"priority\":" + JsonString(r.m_priority) + ",\"executionSize\":" + FormatInteger(r.m_executionSize) +
         ",\"startPos\":" + FormatInteger(r.m_startPos) + ",\"spanOffset\":" + FormatInteger(r.m_spanOffset) +
         ",\"freq\":" + FormatInteger(r.m_freq) + ",\"xRatio\":" + JsonReal(r.m_xRatio) +
         ",\"yRatio\":" + JsonReal(r.m_yRatio) + "}";
}

void PrintJson(const MemoList& list) {
  std::string out = "{\"memos\":[";
  for (size_t i = 0; i < list.Count(); ++i) {
    const Memo& m = list.At(i);
    if (i) out += ",";
    out += "\n{\"number\":" + FormatInteger(m.m_param.m_memoNo) + ",\"priority\":" + FormatInteger(m.Priority()) +
           ",\"param\":" + JsonRecord(m.m_param) + ",\"marker\":" + JsonRecord(m.m_marker) + ",\"items\":[";
    for (size_t j = 0; j < m.m_items.size(); ++j) out += (j ? "," : "") + JsonRecord(m.m_items[j]);
    out += "]}";
  }
  out += list.Empty() ? "]}\n" : "\n]}\n";
  std::fputs(out.c_str(), stdout);
}

// Continuation lines of a multi-line text line up under its first line.
std::string Indented(const std::string& text, const std::string& indent) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

std::string Place(long long samples, int sampleRate) {
  if (sampleRate <= 0) return FormatInteger(samples);
  return FormatFixed(double(samples) / sampleRate, 3) + "[s]";
}

void PrintList(const std::string& path, const MemoList& list, int sampleRate) {
  std::printf("%s: %zu memo%s\n", path.c_str(), list.Count(), list.Count() == 1 ? "" : "s");
  for (const Memo& m : list) {
    const long long start = m.m_param.m_startPos, offset = m.m_param.m_spanOffset;
    std::printf("\nメモ %d  優先度 %s  %s %s (block %s + %s)\n", m.m_param.m_memoNo, PriorityName(m.Priority()),
                sampleRate > 0 ? "at" : "at sample", Place(start + offset, sampleRate).c_str(),
                Place(start, sampleRate).c_str(), Place(offset, sampleRate).c_str());
    for (const CArchMemo& item : m.m_items) {
      const std::string label = item.m_itemNo == 0 ? "  [題] " : "  <項目 " + FormatInteger(item.m_itemNo) + "> ";
      std::printf("%s%s\n", label.c_str(), Indented(item.m_content, std::string(8, ' ')).c_str());
    }
  }
}

// The sample rate of the sound beside the memo file, 0 when it cannot be read.
int SoundSampleRate(const std::string& soundPath) {
  if (access(soundPath.c_str(), R_OK) != 0) return 0;
  CWavPara wave;
  return wave.Load(soundPath.c_str()) == kResultOk ? wave.m_sampleRate : 0;
}

}  // namespace

int RunMemosCommand(int argc, char** argv) {
  std::string file, rewrite;
  bool json = false;
  std::vector<Argument> args;
  std::string error;
  if (!SplitArguments(argc, argv, {{"--json", false}, {"--rewrite", true}}, &args, &error)) return UsageError(error);
  for (const Argument& a : args) {
    if (a.name == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a.name == "--json") {
      json = true;
    } else if (a.name == "--rewrite") {
      rewrite = a.value;
      if (!EndsWith(rewrite, ".wmo")) return UsageError("--rewrite writes a .wmo file");
    } else if (!file.empty()) {
      return UsageError("more than one memo file given");
    } else {
      file = a.value;
    }
  }
  if (file.empty()) return UsageError("no memo file given");
  // By the file's own suffix: a folder named like a memo file does not count here.
  int kind;
  if (EndsWith(file, ".wmo"))
    kind = kOpenMemoFile;
  else if (EndsWith(file, ".txt"))
    kind = kOpenOldMemo;
  else
    return UsageError("a memo file is named .wmo or .txt");
  const std::string sound = SoundPathForMemoFile(file);

  MemoList list;
  const MemoReadResult read = ReadMemoFile(sound, kind, {1000, 100}, list, StderrLog(file));
  if (!read.read) return 1;

  if (json)
    PrintJson(list);
  else
    PrintList(read.path, list, SoundSampleRate(sound));

  if (!rewrite.empty()) {
    int kind = kOpenMemoFile;
    // The only question saving can ask here is whether to replace a memo file
    // that was not read in full: the answer is no, it may hold more memos.
    CommandLinePrompter prompter(false);
    const SaveOutcome saved = SaveMemoFile(SoundPathForMemoFile(rewrite), &kind, list, prompter, StderrLog(rewrite));
    if (saved == SaveOutcome::kDeclined)
      FileError(rewrite, "was not read in full and is not replaced; rewrite to another file");
    if (saved != SaveOutcome::kSaved) return 1;
  }
  return read.damaged ? 1 : 0;
}
