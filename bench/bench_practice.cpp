// Practice feedback: slowing ten seconds of the model, scoring a take against
// a ten-second model, and reading a five-second model out of a long episode
// (against reading the whole episode, as compare once did).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "practice/sound_data.h"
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

// A 20-minute 44.1 kHz stereo episode (212 MB), written once.
const std::string& LongEpisode() {
  static const std::string path = [] {
    const std::string p = "/tmp/kivrel-bench-episode-" + std::to_string(::getpid()) + ".wav";
    SoundData sound;
    sound.sampleRate = 44100;
    sound.channels = 2;
    const std::vector<float> speech = TenSeconds(44100, 1.0, 1.0);
    for (int block = 0; block < 120; ++block)
      for (float v : speech) sound.samples.insert(sound.samples.end(), {v, v});
    std::string error;
    WriteWav16(p, sound, &error);
    std::atexit([] { std::remove(("/tmp/kivrel-bench-episode-" + std::to_string(::getpid()) + ".wav").c_str()); });
    return p;
  }();
  return path;
}

// Arg 1: five seconds from the middle; arg 0: the whole file, then cut.
void BM_ReadModelStretch(benchmark::State& state) {
  const std::string& path = LongEpisode();
  const long long middle = 10LL * 60 * 44100, five = 5LL * 44100;
  for (auto _ : state) {
    SoundData sound;
    std::string error;
    if (state.range(0)) {
      ReadSoundStretch(path, middle, five, &sound, &error);
    } else {
      ReadSoundFile(path, &sound, &error);
      sound = CutSound(sound, 600.0, 605.0);
    }
    benchmark::DoNotOptimize(sound.samples.data());
  }
  state.SetLabel(state.range(0) ? "5 s of a 20-min episode, seeking" : "the whole 20-min episode, then cut");
}
BENCHMARK(BM_ReadModelStretch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
