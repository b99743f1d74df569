/*
 * Divides the sound among several decoders and aligns the parts side by side. FindCuts decodes one
 * window near each equal share of the sound, on the first part's decoder, and lets LastWholeLine
 * pick the line after which the next part begins. RunParts then gives each stretch between
 * neighbouring cuts to a thread, keeping the first for the calling thread. The threads share one
 * AlignWork, whose `cancel` stops them all, while each has its own AlignPart and decoder.
 */
#include "align/part_split.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "align/window_walk.h"

namespace kivrel {

// Walks back from the end of the path. At each word that closes a line it follows consecutive
// indices back through that line, and accepts the run if it reaches the line's first word and
// holds at least three words (d - e >= 2). Shorter lines are passed over, being too easily heard
// by chance.
int LastWholeLine(const std::vector<DecodedWord>& decoded, size_t from, long long tailStart,
                  const std::function<int(size_t)>& lineOf, size_t count) {
  for (size_t d = decoded.size(); d-- > 0;) {
    const size_t word = from + static_cast<size_t>(decoded[d].index);
    if (decoded[d].endFrame >= tailStart) continue;
    if (word + 1 < count && lineOf(word + 1) == lineOf(word)) continue;
    size_t e = d;
    while (e > 0 && decoded[e - 1].index + 1 == decoded[e].index &&
           lineOf(from + static_cast<size_t>(decoded[e - 1].index)) == lineOf(word))
      --e;
    const size_t lineFirst = from + static_cast<size_t>(decoded[e].index);
    const bool whole = lineFirst == from || lineOf(lineFirst - 1) != lineOf(word);
    if (whole && d - e >= 2) return static_cast<int>(d);
  }
  return -1;
}

// A share without a usable cut is skipped, so the part before simply runs on. Words and frames
// both rise from cut to cut. When `end` is not kDone the closing entry is missing, and the cuts
// must not be given to RunParts.
std::vector<PartCut> FindCuts(AlignWork& work, AlignPart& first, long long partCount, const AlignProgress& progress,
                              StageEnd& end) {
  end = StageEnd::kDone;
  std::vector<PartCut> cuts{{0, 0}};
  const long long totalFrames = work.kept.Count();
  const size_t count = work.grammar.size();
  // Running sums, one entry more than there are frames: frames that sound, pause, sound give 0, 1,
  // 1, 2. The last entry is the total.
  std::vector<long long> sounding(static_cast<size_t>(totalFrames) + 1, 0);  // sounding frames before each
  for (long long f = 0; f < totalFrames; ++f)
    sounding[static_cast<size_t>(f) + 1] = sounding[static_cast<size_t>(f)] + work.kept.Sounds(f);
  const size_t reach = static_cast<size_t>(work.windowSeconds * 4);  // words either side of the guess
  for (long long k = 1; k < partCount; ++k) {
    if (progress && !progress(0.0)) {
      end = StageEnd::kCancelled;
      return cuts;
    }
    // A window whose path may enter the script at any line near the share
    // of its words.
    const long long at = work.kept.NextPause(totalFrames * k / partCount);
    if (at + work.windowFrames >= totalFrames) break;
    // Guessed from sounding frames, so that pauses do not count as script: with 1000 words and 30%
    // of the sounding frames before `at`, the guess is word 300.
    const size_t guess = static_cast<size_t>(static_cast<double>(count) *
                                             static_cast<double>(sounding[static_cast<size_t>(at)]) /
                                             static_cast<double>(std::max(1LL, sounding.back())));
    // The comparison keeps the unsigned subtraction from wrapping. The start then moves back to
    // the beginning of its line, since LastWholeLine takes a line starting at `from` as whole.
    size_t from = std::max(cuts.back().word, guess > reach ? guess - reach : 0);
    while (from > cuts.back().word && work.Line(from) == work.Line(from - 1)) --from;
    const size_t to = std::min(count, guess + reach);
    if (to <= from + 3) break;
    const long long endFrame = std::min(totalFrames, at + work.windowFrames);
    bool reachedEnd = false;
    StretchOptions options;
    options.freeEntry = true;
    const std::vector<DecodedWord> decoded =
        work.DecodeStretch(first, from, static_cast<int>(to - from), at, endFrame, options, reachedEnd);
    if (first.refused) {
      end = StageEnd::kRefused;
      return cuts;
    }
    // Frames in the path count from `at`, so the limit is given the same way; lines ending in the
    // window's tail are not used.
    const int held = LastWholeLine(decoded, from, endFrame - at - work.tailFrames,
                                   [&work](size_t g) { return work.Line(g); }, count);
    if (work.log) {
      char text[160];
      std::snprintf(text, sizeof text, "part %lld looked for at %.2f s among words %zu to %zu: %s", k + 1,
                    static_cast<double>(work.kept.Original(at)) / kAlignFramesPerSecond, from, to,
                    held >= 0 ? ("begins after word " + std::to_string(from + decoded[held].index)).c_str()
                              : "no whole line heard, the part before runs on");
      work.log(text);
    }
    if (held < 0) continue;
    const PartCut cut{from + static_cast<size_t>(decoded[held].index) + 1, at + decoded[held].endFrame + 1};
    const double wordShare = static_cast<double>(cut.word) / static_cast<double>(count);
    const double soundShare =
        static_cast<double>(sounding[static_cast<size_t>(std::min(cut.frame, totalFrames))]) /
        static_cast<double>(std::max(1LL, sounding.back()));
    if (std::fabs(wordShare - soundShare) > kMostSharesApart) {
      if (work.log)
        work.log("part " + std::to_string(k + 1) + ": its line ends " + std::to_string(std::lround(100 * wordShare)) +
                 "% through the script but " + std::to_string(std::lround(100 * soundShare)) +
                 "% through the sound, the part before runs on");
      continue;
    }
    // Leaves the part before more than a window of sound, and keeps both words and frames rising.
    if (cut.word > cuts.back().word && cut.frame > cuts.back().frame + work.windowFrames) cuts.push_back(cut);
  }
  cuts.push_back({count, totalFrames});
  return cuts;
}

// Needs a helper for each part after the first, and cuts that end with the closing entry.
StageEnd RunParts(AlignWork& work, AlignPart& first, AlignDecoder& main, const std::vector<AlignDecoder*>& helpers,
                  const std::vector<PartCut>& cuts, const AlignProgress& progress) {
  std::vector<std::unique_ptr<AlignPart>> parts;
  std::vector<std::thread> running;
  std::atomic<int> finished{0};
  // All words are added before any thread starts, while `main`, which may also be the first part's
  // decoder, is not yet decoding.
  for (size_t k = 1; k + 1 < cuts.size(); ++k) {
    auto part = std::make_unique<AlignPart>();
    part->decoder = helpers[k - 1];
    for (size_t g = 0; g < work.grammar.size(); ++g)
      if (!part->decoder->Knows(work.Word(g).word)) part->decoder->AddWord(work.Word(g).word, main.Phones(work.Word(g).word));
    parts.push_back(std::move(part));
  }
  for (size_t k = 1; k + 1 < cuts.size(); ++k) {
    AlignPart* part = parts[k - 1].get();
    const PartCut from = cuts[k], to = cuts[k + 1];
    running.emplace_back([&work, &finished, part, from, to] {
      // An exception leaving a thread's function would end the whole program.
      try {
        AlignWindows(work, *part, from.word, to.word, from.frame, to.frame, {});
      } catch (const std::exception&) {
        part->failed = true;  // out of memory: reported like a refused grammar, never a crash
      }
      // Counted after a failure too, or the wait below would not end.
      ++finished;
    });
  }
  const long long totalFrames = work.kept.Count();
  auto report = [&] {
    if (!progress) return true;
    long long done = first.framesDone;
    for (const auto& part : parts) done += part->framesDone;
    return progress(static_cast<double>(done) / static_cast<double>(std::max(1LL, totalFrames)));
  };
  try {
    AlignWindows(work, first, cuts[0].word, cuts[1].word, cuts[0].frame, cuts[1].frame, report);
  } catch (const std::exception&) {
    // Caught here so that the joins below are still reached: destroying a thread not yet joined
    // ends the program.
    first.failed = true;
    work.cancel = true;  // the other parts stop too
  }
  // The first part may finish early; until the others do, this thread goes on reporting and can
  // still be told to cancel.
  while (finished < static_cast<int>(running.size())) {
    if (!work.cancel && !report()) work.cancel = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (std::thread& t : running) t.join();
  bool failed = first.failed, refused = first.refused;
  for (const auto& part : parts) {
    for (const std::string& line : part->logLines) work.log(line);
    refused = refused || part->refused;
    failed = failed || part->failed;
  }
  // Failure comes first because a failure of the first part also sets `cancel`, and would
  // otherwise be reported as a cancellation.
  if (failed) return StageEnd::kFailed;
  if (work.cancel) return StageEnd::kCancelled;
  return refused ? StageEnd::kRefused : StageEnd::kDone;
}

}  // namespace kivrel
