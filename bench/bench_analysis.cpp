// The analysis engine on a 10-second speech-like block (441,000 samples at
// 44.1 kHz, N 4096, hop 512, 853 frames), against the straightforward
// single-threaded version of the same steps measured in the same run.
//
// WholeCalculation: every frame on two threads (each with its own
// FrameAnalyser, frames taken from an atomic counter, as the calculation
// thread does), then dB conversion and alignment. Its counters give the
// straightforward time and speedup = straightforward / optimised, both the
// best of several runs (the machines are shared; the best run is the one
// least disturbed). The straightforward frame loop is timed on a subset of
// frames and scaled to all 853 (counter straightforward_frames says how
// many); its conversion and alignment are timed in full.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "analysis/engine.h"
#include "analysis/pitch.h"
#include "analysis/restoration.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "reference_engine.h"
#include "speech_signal.h"
#include "work_setup.h"

namespace {

using namespace kivrel;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr int kBlock = 441000;
constexpr int kN = 4096;
constexpr int kHop = 512;
constexpr int kFrames = (kBlock - kN - 1) / kHop;  // 853
constexpr int kThreads = 2;

const std::vector<double>& Block() {
  static const std::vector<double> block = [] {
    reference::SpeechSignalOptions options;
    options.sampleRate = kRate;
    options.samples = kBlock;
    return reference::MakeSpeechSignal(options);
  }();
  return block;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::unique_ptr<CWorkMemory> BlockWork(int mode) {
  auto work = reference::WorkOver(Block(), kN, mode, kHop, kFrames);
  if (!work) std::abort();
  return work;
}

// What the calculation does: two threads, each with its own scratch, taking
// frames in order from a shared counter; then conversion and alignment.
void OptimisedCalculation(CWorkMemory& work, const CWavPara& wave) {
  std::atomic<int> next{0};
  auto worker = [&] {
    FrameAnalyser scratch;
    for (int f; (f = next.fetch_add(1)) < work.m_frameCount;) AnalyseFrame(work, wave, f, scratch);
  };
  std::vector<std::thread> others;
  for (int t = 1; t < kThreads; ++t) others.emplace_back(worker);
  worker();
  for (std::thread& t : others) t.join();
  ResultsToDb(work.m_standardDb.data(), work.m_standardDb.data(), work.m_restoredDb.data(),
              work.m_restoredDb.data(), work.m_frameCount * work.BinCount());
  AlignRestoredLevels(work.m_standardDb.data(), work.m_restoredDb.data(), work.m_frameCount, work.BinCount(),
                      work.m_senseMode != 0);
}

struct Straightforward {
  double seconds = 0;  // estimated for all frames, best of kRuns
  int framesTimed = 0;
};

constexpr int kRuns = 3;

// Timed once per mode: the frame loop on the first framesTimed frames, scaled,
// plus conversion and alignment of a full result.
Straightforward StraightforwardCalculation(int mode) {
  static std::map<int, Straightforward> measured;
  auto found = measured.find(mode);
  if (found != measured.end()) return found->second;
  CWavPara wave;
  Straightforward s;
  s.framesTimed = mode ? 40 : 200;
  s.seconds = HUGE_VAL;
  for (int run = 0; run < kRuns; ++run) {
    auto work = BlockWork(mode);
    // Timed frames spread over the block, so speech and pauses both count.
    const int stride = kFrames / s.framesTimed;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < s.framesTimed; ++i) reference::AnalyseFrame(*work, wave, i * stride);
    const double frameLoop = Seconds(start) * kFrames / s.framesTimed;
    // The conversion costs the same whatever the values: fill the untimed rows.
    const size_t B = size_t(work->BinCount());
    for (int f = 0; f < kFrames; ++f) {
      const size_t from = size_t(std::min(f / stride, s.framesTimed - 1) * stride) * B, to = size_t(f) * B;
      if (from == to) continue;
      std::copy_n(work->m_standardDb.begin() + from, B, work->m_standardDb.begin() + to);
      std::copy_n(work->m_restoredDb.begin() + from, B, work->m_restoredDb.begin() + to);
    }
    const Clock::time_point finish = Clock::now();
    reference::FinishResults(*work);
    s.seconds = std::min(s.seconds, frameLoop + Seconds(finish));
  }
  measured[mode] = s;
  return s;
}

void WholeCalculation(benchmark::State& state) {
  const int mode = int(state.range(0));
  const Straightforward reference = StraightforwardCalculation(mode);
  CWavPara wave;
  auto work = BlockWork(mode);
  double best = HUGE_VAL, total = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    OptimisedCalculation(*work, wave);
    const double seconds = Seconds(start);
    best = std::min(best, seconds);
    total += seconds;
  }
  state.counters["straightforward_s"] = reference.seconds;
  state.counters["straightforward_frames"] = reference.framesTimed;
  state.counters["optimised_s"] = best;
  state.counters["speedup"] = reference.seconds / best;
  state.counters["speedup_mean"] = reference.seconds / (total / double(state.iterations()));
  state.counters["target"] = mode ? 25 : 12;
  state.SetLabel(std::string(mode ? "fine" : "normal") + ", " + std::to_string(kFrames) + " frames, " +
                 std::to_string(kThreads) + " threads, kernel " + EngineKernelName(ActiveEngineKernel()) +
                 "; straightforward: " + std::to_string(reference.framesTimed) + " frames timed, scaled to " +
                 std::to_string(kFrames));
}
BENCHMARK(WholeCalculation)
    ->ArgName("fine")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// One thread, one frame at a time: the frame step alone.
void FrameStep(benchmark::State& state) {
  const int mode = int(state.range(0));
  CWavPara wave;
  auto work = BlockWork(mode);
  FrameAnalyser scratch;
  int f = 0;
  for (auto _ : state) {
    AnalyseFrame(*work, wave, f, scratch);
    f = (f + 1) % kFrames;
  }
  state.SetLabel(std::string(mode ? "fine" : "normal") + ", kernel " + EngineKernelName(ActiveEngineKernel()));
}
BENCHMARK(FrameStep)->ArgName("fine")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// What opening a file or moving the slider costs (target below 1 ms).
void SingleFrameAnalysis(benchmark::State& state) {
  CWavPara wave;
  auto work = BlockWork(0);
  int start = 0;
  for (auto _ : state) {
    AnalyseSingleFrame(*work, wave, start, false);
    start = (start + 4410) % (work->m_spanLength - kN);
  }
  state.SetLabel("normal, N 4096");
}
BENCHMARK(SingleFrameAnalysis)->Unit(benchmark::kMicrosecond);

void PitchExtraction(benchmark::State& state) {
  CWavPara wave;
  auto work = BlockWork(0);
  OptimisedCalculation(*work, wave);
  for (auto _ : state) ExtractPitch(*work, kRate, true);
  state.SetLabel(std::to_string(kFrames) + " frames");
}
BENCHMARK(PitchExtraction)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
