// kivrel-cli memos: a memo file read with the window's reader, listed for a
// person or as JSON, and optionally written back with the window's writer.
#include <unistd.h>

#include <charconv>
#include <system_error>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <string>
#include <vector>

#include "analysis/wav_para.h"
#include "cli_options.h"
#include "commands.h"
#include "memo_cli_support.h"
#include "memos/memo_file.h"
#include "memos/open_kind.h"
#include "memos/text_format.h"
#include "platform/file_util.h"
#include "platform/json_text.h"
#include "platform/temp_file.h"

using namespace kivrel;
using namespace kivrel_cli;

namespace {

const char kUsage[] =
    "usage: kivrel-cli memos FILE.wmo|FILE.txt [--json] [--rewrite OUT.wmo [--force]] [--verbose]\n"
    "\n"
    "Reads a memo file as Kivrel does (the sound beside it need not exist) and lists its memos:\n"
    "number, priority (高/中/低), title and items, and where each memo's stretch lies, in seconds\n"
    "when the sound FILE.wav is there. --json prints the records as read. --rewrite writes the\n"
    "list to OUT.wmo as Kivrel's save command does; an existing OUT.wmo is replaced only with\n"
    "--force. A damaged file is listed as far as it is complete, and the command then ends with\n"
    "status 1. --verbose prints the log lines of reading and writing on standard error.\n";

int UsageError(const std::string& why) {
  std::fprintf(stderr, "kivrel-cli memos: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// A record's priority as the file holds it (decimal digits, often none):
// the number, or null when there is none.
Json RecordPriority(const std::string& text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result parsed = std::from_chars(text.data(), end, value);
  if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end) return nullptr;
  return value;
}

Json JsonRecord(const CArchMemo& r) {
  return Json{{"item", r.m_itemNo},
              {"content", r.m_content},
              {"priority", RecordPriority(r.m_priority)},
              {"execution_size", r.m_executionSize},
              {"start_pos", r.m_startPos},
              {"span_offset", r.m_spanOffset},
              {"freq", r.m_freq},
              {"x_ratio", JsonFloat(r.m_xRatio)},
              {"y_ratio", JsonFloat(r.m_yRatio)}};
}

// One memo a line, so that a line-oriented tool can pick them out.
void PrintJson(const MemoList& list) {
  std::string out = "{\"format_version\":" + std::to_string(kJsonFormatVersion) + ",\"memos\":[";
  for (size_t i = 0; i < list.Count(); ++i) {
    const Memo& m = list.At(i);
    Json items = Json::array();
    for (const CArchMemo& item : m.m_items) items.push_back(JsonRecord(item));
    const Json memo{{"number", m.m_param.m_memoNo},
                    {"priority", m.Priority()},
                    {"param", JsonRecord(m.m_param)},
                    {"marker", JsonRecord(m.m_marker)},
                    {"items", items}};
    out += (i ? ",\n" : "\n") + JsonText(memo);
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
  bool json = false, force = false, verbose = false;
  std::vector<Argument> args;
  std::string error;
  if (!SplitArguments(argc, argv, {{"--json", false}, {"--rewrite", true}, {"--force", false}, {"--verbose", false}},
                      &args, &error))
    return UsageError(error);
  for (const Argument& a : args) {
    if (a.name == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a.name == "--json") {
      json = true;
    } else if (a.name == "--force") {
      force = true;
    } else if (a.name == "--verbose") {
      verbose = true;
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
  if (force && rewrite.empty()) return UsageError("--force goes with --rewrite");
  // By the file's own suffix: a folder named like a memo file does not count here.
  int kind;
  if (EndsWith(file, ".wmo"))
    kind = kOpenMemoFile;
  else if (EndsWith(file, ".txt"))
    kind = kOpenOldMemo;
  else
    return UsageError("a memo file is named .wmo or .txt");
  const std::string sound = SoundPathForMemoFile(file);

  if (!rewrite.empty() && PathExists(rewrite) && !force) {
    FileError(rewrite, "exists; --force replaces it");
    return 1;
  }
  if (!rewrite.empty()) RemoveStaleTemporariesBeside(rewrite);

  if (!CanOpenForReading(file)) {
    FileError(file, "cannot read the memo file", std::strerror(errno));
    return 1;
  }
  if (!rewrite.empty()) {
    // Said before anything is listed: the folder must take a new file.
    std::string probe;
    const int fd = CreateTemporaryBeside(rewrite, "tmp", &probe);
    if (fd < 0) {
      FileError(rewrite, "cannot write the memo file", std::strerror(errno));
      return 1;
    }
    ::close(fd);
    RemoveFile(probe);
  }

  CommandLog log(verbose);
  MemoList list;
  const MemoReadResult read = ReadMemoFile(sound, kind, {1000, 100}, list, log.For(file));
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
    const SaveOutcome saved = SaveMemoFile(SoundPathForMemoFile(rewrite), &kind, list, prompter, log.For(rewrite));
    if (saved == SaveOutcome::kDeclined)
      FileError(rewrite, "was not read in full and is not replaced; rewrite to another file");
    if (saved != SaveOutcome::kSaved) return 1;
  }
  if (!read.damaged) log.Succeeded();
  return read.damaged ? 1 : 0;
}
