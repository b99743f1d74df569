// A memo file of 10,000 memos read and written as the window does (target:
// both together well under a second), against plainly copying the same bytes
// through the same temporary-file-and-rename path.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "memos/memo_file.h"
#include "memos/open_kind.h"
#include "platform/file_util.h"
#include "platform/prompter.h"

using namespace kivrel;

namespace {

constexpr int kMemos = 10000;

// Memos as a learner's months of practice leave them: a parameter block, a
// Japanese title with a line break, a script piece, a take and a note.
MemoList ManyMemos() {
  // Every memo carries this same block; only the numeric fields set below vary from memo to memo.
  const std::string block =
      "    ///// wave file parameter /////     \n[SampleFreq]=44100 [QuantBit]=16 [ChannelCount]=2 "
      "[TotalLength]=158760000 [TotalSec]=3600.000[s] \n     ///// execution parameter /////     \n"
      "[SenseMode(normal or fine)]= normal \n[SsftSize]=4096 [SsftSec]=0.093[s] [Interval]=512 "
      "[RepeatTimes]=200 [NoiseParameter]=0.0005000000 [ExcutionSize]=106496 [ExcutionSec]=2.415[s] "
      "[FreqrRnage]=[0,8000] [dBRnage]=[-160.0,0.0] ";
  MemoList list;
  for (int i = 0; i < kMemos; ++i) {
    Memo m;
    m.m_param.m_content = block;
    m.m_param.m_executionSize = 441000;
    // The last memo starts at 9999 * 15000 = 149,985,000, which fits an int and, with its 441,000
    // samples, stays inside the block's TotalLength of 158,760,000.
    m.m_param.m_startPos = i * 15000;
    // Wraps late: memo 8108 gives 299,996 and memo 8109 gives 33.
    m.m_param.m_spanOffset = (i * 37) % 300000;
    m.m_param.m_memoNo = i;
    m.m_marker.m_content = kMarkerText;
    m.m_marker.SetPriority(i % 3);
    // Runs from 0 up to 0.9999, never reaching 1, while m_yRatio cycles through 0, 0.25, 0.5 and
    // 0.75.
    m.m_marker.m_xRatio = float(i) / kMemos;
    m.m_marker.m_yRatio = float(i % 4) * 0.25f;
    m.m_marker.m_memoNo = i;
    // The first text mixes multi-byte UTF-8 with an embedded line break, so the format has to
    // carry both.
    const char* texts[] = {"聞き取れなかった所：「ｗｈａｔ ｄｏ ｙｏｕ ｍｅａｎ」\n二度目は聞こえた", "[EslScript]=12 5 48",
                           "[SoundMemo]=20240105-213344 ", "linking: \"want to\" sounds like \"wanna\""};
    // Four items a memo make 40,000 in the list, at x ratios 0.1, 0.3, 0.5 and 0.7.
    for (int j = 0; j < 4; ++j) {
      CArchMemo item;
      item.m_content = texts[j];
      item.m_memoNo = i;
      item.m_itemNo = j;
      item.m_xRatio = 0.1f + 0.2f * float(j);
      item.m_yRatio = 0.3f;
      item.m_freq = 5600;
      m.m_items.push_back(item);
    }
    list.Append(std::move(m));
  }
  return list;
}

// An unset or empty TMPDIR falls back to /tmp, and the process id keeps simultaneous runs apart.
// The path serves to derive the memo file's name; the benchmark itself writes no sound there.
std::string ScratchSound() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/kivrel-bench-memos-" + std::to_string(getpid()) + ".wav";
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each pass saves, reads back, then copies, in that order, since the later two need the file the
// save left. The three parts have their own clocks, so the counters can split what the benchmark's
// single time lumps together.
void BM_MemoFile10000(benchmark::State& state) {
  MemoList list = ManyMemos();
  const std::string sound = ScratchSound();
  MemoFileNames names;
  MemoFileNamesForSaving(sound, &names);
  ScriptedPrompter prompter;
  double readSeconds = 0, writeSeconds = 0, copySeconds = 0;
  size_t fileBytes = 0;
  for (auto _ : state) {
    const auto writeStart = std::chrono::steady_clock::now();
    // Declared inside the loop because SaveMemoFile takes it by pointer: each save starts from the
    // same kind.
    int kind = kOpenMemoFile;
    if (SaveMemoFile(sound, &kind, list, prompter, nullptr) != SaveOutcome::kSaved)
      state.SkipWithError("save failed");
    writeSeconds += Seconds(writeStart);

    const auto readStart = std::chrono::steady_clock::now();
    MemoList read;
    const MemoReadResult r = ReadMemoFile(sound, kOpenMemoFile, {1000, 100}, read, nullptr);
    // A partial read would look fast, so damage or a differing count is an error.
    if (!r.read || r.damaged || read.Count() != list.Count()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r.markers.data());
    readSeconds += Seconds(readStart);

    // Baseline in the same iteration: the same bytes read, written, synced and renamed.
    state.PauseTiming();
    // Timed by hand while the benchmark's clock is paused: the copy shows up in copy_ms but not in
    // the reported time.
    const auto copyStart = std::chrono::steady_clock::now();
    std::string bytes;
    ReadWholeFile(names.memoFile, &bytes);
    std::string temp;
    WriteTemporaryBeside(names.memoFile, bytes, &temp);
    // Puts identical bytes back under the same name, so the next pass saves over a file of
    // unchanged content.
    ReplaceFile(temp, names.memoFile);
    copySeconds += Seconds(copyStart);
    fileBytes = bytes.size();
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["read_ms"] = 1000 * readSeconds / n;
  state.counters["write_ms"] = 1000 * writeSeconds / n;
  state.counters["copy_ms"] = 1000 * copySeconds / n;
  // All three sums cover the same passes, so this equals the ratio of the means: 30 ms read and 50
  // ms written against a 20 ms copy give 4.
  state.counters["ratio_to_copy"] = (readSeconds + writeSeconds) / copySeconds;
  state.counters["file_MB"] = double(fileBytes) / 1e6;
  // Judges the mean pass, not the slowest: 1 when the target is met, else 0.
  state.counters["under_1s"] = (readSeconds + writeSeconds) / n < 1.0 ? 1 : 0;
  RemoveFile(names.memoFile);
}
BENCHMARK(BM_MemoFile10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The format alone, without the disk: serialising and parsing the bytes.
void BM_MemoFormat10000(benchmark::State& state) {
  const MemoList list = ManyMemos();
  for (auto _ : state) {
    const std::string bytes = SerializeMemoFile(list);
    // A new list each pass, so parsing starts from empty; destroying it counts in the time too.
    MemoList read;
    ParseMemoFile(bytes, &read);
    benchmark::DoNotOptimize(read.Count());
  }
}
BENCHMARK(BM_MemoFormat10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
