// Cutting script pages: time grows with the page, however its lines are laid out.
#include <benchmark/benchmark.h>

#include <string>

#include "scripts/script_cutting.h"

using namespace kivrel;

namespace {

// A story page of `bytes` bytes: the body start marker, then paragraphs with
// links and spans, on one line or on lines of about 200 bytes.
std::string StoryPage(size_t bytes, bool oneLine) {
  std::string page = "<html><body><div class='story'>";
  const std::string paragraph =
      "<p>Zoe met <span class=\"name\">Beyonce</span> at a <a href=\"/cafe\">cafe</a>; &ldquo;hello&rdquo;, "
      "she said &mdash; and they talked about the weather for an hour.</p><br>";
  while (page.size() < bytes) {
    page += paragraph;
    if (!oneLine) page += '\n';
  }
  page += "<h4>end</h4></body></html>\n";
  return page;
}

void BM_CutStoryPage(benchmark::State& state) {
  const std::string page = StoryPage(size_t(state.range(0)) << 20, state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(CutScriptPage(ScriptSite::kStorynory, page));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}

}  // namespace

// Megabytes, one line (1) or many (0).
BENCHMARK(BM_CutStoryPage)->Args({1, 1})->Args({10, 1})->Args({25, 1})->Args({50, 1})->Args({50, 0})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
