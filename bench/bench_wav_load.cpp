// Loading a one-hour two-channel 44.1 kHz file against just reading its bytes,
// and the peak memory of a load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analysis/wav_para.h"
#include "hour_file.h"

namespace {

using kivrel_bench::HourFile;

// Drops the file's pages from the page cache, as after a reboot.
void DropFromCache(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

double ReadBytesSeconds(const std::string& path) {
  std::vector<uint8_t> buffer(1 << 20);
  const auto began = std::chrono::steady_clock::now();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  size_t total = 0, n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += n;
  std::fclose(f);
  benchmark::DoNotOptimize(total);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

// range(0): 1 = each read and each load starts with the file out of the page
// cache (a learner opening yesterday's episode), 0 = warm cache.
void BM_LoadHourStereo(benchmark::State& state) {
  const std::string& path = HourFile();
  const bool cold = state.range(0) != 0;
  double readSeconds = 0, loadSeconds = 0;
  for (auto _ : state) {
    // The same bytes read plainly, in the same iteration (these machines are noisy).
    state.PauseTiming();
    if (cold) DropFromCache(path);
    readSeconds += ReadBytesSeconds(path);
    if (cold) DropFromCache(path);
    state.ResumeTiming();
    const auto began = std::chrono::steady_clock::now();
    kivrel::CWavPara wave;
    if (wave.Load(path.c_str()) != 0) state.SkipWithError("load failed");
    wave.FillAnalysisInput();
    benchmark::DoNotOptimize(wave.m_maxSample);
    loadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  }
  state.counters["read_bytes_ms"] = 1000 * readSeconds / double(state.iterations());
  state.counters["load_over_read"] = loadSeconds / readSeconds;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_LoadHourStereo)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
