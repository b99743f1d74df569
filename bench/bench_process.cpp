// Whole processes, as a batch user runs them, measured side by side in one run
// on a 441,000-sample block (10 s at 44.1 kHz, 16-bit mono):
//
// PitchCsvVsPraat: `kivrel-cli analyze SOUND --pitch-csv OUT` (normal mode,
//   both spectra, dB, alignment, pitch) against Praat's To Spectrogram (window
//   of N samples, Hamming, time step = hop, up to the Nyquist frequency,
//   frequency step = one bin) plus To Pitch with its default settings, of the
//   same file (`praat --run`). Target: at most half Praat's time.
// DumpVsStraightforward: `kivrel-cli analyze SOUND --dump OUT` against the
//   straightforward analysis of tests/reference run as a whole program that
//   writes the same dump (straightforward_analyze). Target: 12 times faster.
//   The two dumps are compared value by value after the timed runs.
//
// Each iteration runs one process of each side, alternately, so a shared
// machine's load falls on both. Wall time is the time from spawning to
// reaping; CPU time is the child's user plus system time (wait4). The
// benchmark's own time is kivrel-cli's wall time; the counters give the means
// of both sides and their ratios.
//
// The block: the first 441,000 samples the analysis takes from the sound named
// by KIVREL_BENCH_SOUND (a speech recording), else the speech-like test signal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/wav_para.h"
#include "speech_signal.h"

extern char** environ;

namespace {

using namespace kivrel;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr int kBlock = 441000;
constexpr int kN = 4096;
constexpr int kHop = 512;

std::string Dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/kivrel-bench-process-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made);
  }();
  return dir;
}

// Writes the block as a 16-bit mono WAV; empty string when it cannot.
std::string SoundFile(std::string* what) {
  std::vector<double> samples;
  if (const char* given = std::getenv("KIVREL_BENCH_SOUND")) {
    CWavPara wave;
    if (wave.Load(given) != kResultOk || wave.m_sampleRate != kRate || wave.m_executionSize < kBlock) {
      std::fprintf(stderr, "KIVREL_BENCH_SOUND=%s: need a WAV of at least %d samples at %d Hz\n", given, kBlock,
                   kRate);
      return {};
    }
    wave.FillAnalysisInput();
    samples.assign(wave.m_analysisInput.begin(), wave.m_analysisInput.begin() + kBlock);
    *what = given;
  } else {
    reference::SpeechSignalOptions options;
    options.sampleRate = kRate;
    options.samples = kBlock;
    samples = reference::MakeSpeechSignal(options);
    *what = "speech-like test signal";
  }
  std::vector<int16_t> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) pcm[i] = int16_t(std::clamp(samples[i], -32768.0, 32767.0));
  uint8_t header[44];
  FillCanonicalHeader(header, uint32_t(pcm.size() * 2), kRate, 1);
  const std::string path = Dir() + "/block.wav";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size() * 2));
  return out ? path : std::string();
}

const std::string& Sound(std::string* what = nullptr) {
  static std::string description;
  static const std::string path = SoundFile(&description);
  if (what) *what = description;
  return path;
}

std::string PraatScript() {
  const std::string path = Dir() + "/spectrogram-and-pitch.praat";
  std::ofstream out(path);
  out << "form Analyse\n  sentence file block.wav\nendform\n"
      << "sound = Read from file: file$\n"
      << "spectrogram = To Spectrogram: " << kN << " / " << kRate << ", " << kRate / 2 << ", " << kHop << " / "
      << kRate << ", " << kRate << " / " << kN << ", \"Hamming (raised sine-squared)\"\n"
      << "selectObject: sound\n"
      << "pitch = To Pitch: 0, 75, 600\n";
  return path;
}

struct Run {
  bool ok = false;
  double wall = 0, cpu = 0;
  long minorFaults = 0;
};

// Spawns argv with stdout and stderr on /dev/null and waits for it.
Run Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Run run;
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.wall = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  run.minorFaults = usage.ru_minflt;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

struct Side {
  double wall = 0, cpu = 0, bestWall = HUGE_VAL, bestCpu = HUGE_VAL;
  long faults = 0;
  int runs = 0;
  void Add(const Run& r) {
    wall += r.wall;
    cpu += r.cpu;
    bestWall = std::min(bestWall, r.wall);
    bestCpu = std::min(bestCpu, r.cpu);
    faults += r.minorFaults;
    ++runs;
  }
  double MeanWall() const { return wall / runs; }
  double MeanCpu() const { return cpu / runs; }
};

// Runs ours and theirs alternately, one of each per iteration, and reports
// both sides' means and their ratios. False (the benchmark skipped) when a
// process fails.
bool SideBySide(benchmark::State& state, const char* oursName, const std::vector<std::string>& oursArgs,
                const char* theirsName, const std::vector<std::string>& theirsArgs, Side* ours, Side* theirs) {
  for (auto _ : state) {
    const Run a = Spawn(oursArgs);
    const Run b = Spawn(theirsArgs);
    if (!a.ok || !b.ok) {
      state.SkipWithError((std::string(a.ok ? theirsName : oursName) + " failed").c_str());
      return false;
    }
    state.SetIterationTime(a.wall);
    ours->Add(a);
    theirs->Add(b);
  }
  const std::string o(oursName), t(theirsName);
  state.counters[o + "_wall_s"] = ours->MeanWall();
  state.counters[o + "_cpu_s"] = ours->MeanCpu();
  state.counters[o + "_minflt"] = double(ours->faults) / ours->runs;
  state.counters[t + "_wall_s"] = theirs->MeanWall();
  state.counters[t + "_cpu_s"] = theirs->MeanCpu();
  state.counters["ratio_wall"] = ours->MeanWall() / theirs->MeanWall();
  state.counters["ratio_cpu"] = ours->MeanCpu() / theirs->MeanCpu();
  state.counters["ratio_best_wall"] = ours->bestWall / theirs->bestWall;
  state.counters["ratio_best_cpu"] = ours->bestCpu / theirs->bestCpu;
  return true;
}

void PitchCsvVsPraat(benchmark::State& state) {
  std::string what;
  const std::string& sound = Sound(&what);
  if (sound.empty()) return state.SkipWithError("no sound to analyse");
  const std::string script = PraatScript(), csv = Dir() + "/pitch.csv";
  const std::vector<std::string> kivrel = {KIVREL_CLI, "analyze", sound, "--pitch-csv", csv};
  const std::vector<std::string> praat = {"praat", "--run", script, sound};
  if (!Spawn(praat).ok) return state.SkipWithError("praat --run failed (is praat installed?)");
  Side ours, theirs;
  if (!SideBySide(state, "kivrel", kivrel, "praat", praat, &ours, &theirs)) return;
  state.counters["target_ratio"] = 0.5;
  state.SetLabel("normal mode, " + what);
}
BENCHMARK(PitchCsvVsPraat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Largest difference between two dumps' dB values; NaN when their shapes or
// pitch tracks differ.
double DumpDifference(const std::string& a, const std::string& b) {
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  const std::vector<char> x = read(a), y = read(b);
  if (x.size() != y.size() || x.size() < 16 || std::memcmp(x.data(), y.data(), 16) != 0) return NAN;
  int32_t F = 0, B = 0;
  std::memcpy(&F, x.data() + 8, 4);
  std::memcpy(&B, x.data() + 12, 4);
  const size_t dbValues = size_t(F) * size_t(B) * 2, all = (x.size() - 16) / 8;
  if (all != dbValues + size_t(F) * 4) return NAN;
  double worst = 0;
  for (size_t i = 0; i < all; ++i) {
    double u, v;
    std::memcpy(&u, x.data() + 16 + 8 * i, 8);
    std::memcpy(&v, y.data() + 16 + 8 * i, 8);
    if (i < dbValues)
      worst = std::max(worst, std::fabs(u - v));
    else if (i < dbValues + size_t(F) && u != v)
      return NAN;  // the pitch track itself must be the same
  }
  return worst;
}

void DumpVsStraightforward(benchmark::State& state) {
  std::string what;
  const std::string& sound = Sound(&what);
  if (sound.empty()) return state.SkipWithError("no sound to analyse");
  const std::string fast = Dir() + "/kivrel.kvdump", plain = Dir() + "/straightforward.kvdump";
  const std::vector<std::string> kivrel = {KIVREL_CLI, "analyze", sound, "--dump", fast};
  const std::vector<std::string> straightforward = {STRAIGHTFORWARD_ANALYZE, sound, plain};
  Side ours, theirs;
  if (!SideBySide(state, "kivrel", kivrel, "straightforward", straightforward, &ours, &theirs)) return;
  state.counters["speedup_wall"] = theirs.MeanWall() / ours.MeanWall();
  state.counters["speedup_cpu"] = theirs.MeanCpu() / ours.MeanCpu();
  state.counters["target_speedup"] = 12;
  state.counters["max_db_difference"] = DumpDifference(fast, plain);
  state.SetLabel("normal mode, " + what);
}
BENCHMARK(DumpVsStraightforward)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The scratch directory and what the processes wrote into it.
  for (const char* name : {"block.wav", "spectrogram-and-pitch.praat", "pitch.csv", "kivrel.kvdump",
                           "straightforward.kvdump"})
    std::remove((Dir() + "/" + name).c_str());
  rmdir(Dir().c_str());
  return 0;
}
