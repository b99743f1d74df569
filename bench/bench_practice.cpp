// Practice feedback: slowing ten seconds of the model, and scoring a take
// against a ten-second model.
#include <benchmark/benchmark.h>

#include "practice/take_comparison.h"
#include "practice/time_stretch.h"
#include "tests/practice/speech_like.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// About ten seconds of speech-like sound: the test sentence four times over.
std::vector<float> TenSeconds(int rate, double pitchScale, double lengthScale) {
  std::vector<Vowel> vowels;
  for (int i = 0; i < 4; ++i)
    for (const Vowel& v : Sentence(pitchScale, lengthScale)) vowels.push_back(v);
  std::vector<float> s = Speak(vowels, rate);
  s.resize(size_t(10 * rate), 0.0f);
  return s;
}

void BM_SlowTenSeconds(benchmark::State& state) {
  const double speed = double(state.range(0)) / 100;
  const std::vector<float> model = TenSeconds(44100, 1.0, 1.0);
  for (auto _ : state) benchmark::DoNotOptimize(ChangeSpeed(model, 1, 44100, speed));
  state.SetLabel("10 s mono 44.1 kHz");
}
BENCHMARK(BM_SlowTenSeconds)->Arg(75)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompareTenSeconds(benchmark::State& state) {
  const std::vector<float> model = TenSeconds(44100, 1.0, 1.0);
  const std::vector<float> take = TenSeconds(44100, 1.6, 0.9);
  for (auto _ : state) benchmark::DoNotOptimize(CompareTakeSamples(model, 44100, take, 44100));
  state.SetLabel("10 s model, 10 s take, 44.1 kHz");
}
BENCHMARK(BM_CompareTenSeconds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
