#include "align/frame_energy.h"

#include <algorithm>
#include <cmath>

#include "align/sound_input.h"

namespace kivrel {
namespace {

constexpr int kFramesPerSecond = 100;

}  // namespace

FrameEnergy MeasureFrames(const std::vector<int16_t>& samples) {
  FrameEnergy energy;
  const size_t hop = kAlignRate_Hz / kFramesPerSecond;
  for (size_t start = 0; start + hop <= samples.size(); start += hop) {
    double sum = 0;
    for (size_t i = start; i < start + hop; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    energy.dB.push_back(static_cast<float>(10 * std::log10(sum / hop + 1.0)));
  }
  if (energy.dB.empty()) return energy;
  std::vector<float> sorted = energy.dB;
  std::sort(sorted.begin(), sorted.end());
  const float quiet = sorted[sorted.size() / 10], loud = sorted[sorted.size() * 9 / 10];
  energy.threshold = quiet + 0.35f * (loud - quiet);
  return energy;
}

void TrimToSound(const FrameEnergy& energy, bool firstOfLine, bool lastOfLine, long long& first, long long& last) {
  constexpr long long kPauseFrames = 12;  // longer than a stop's closure inside a word
  constexpr long long kEndFrames = 8;     // this much sound across a pause is a neighbour's end,
  constexpr long long kFadeFrames = 15;   // and this much when it is
  constexpr float kFade_dB = 15;          // this much fainter than the word's
  const long long frames = static_cast<long long>(energy.dB.size());
  auto sounding = [&](long long f) { return f >= frames || energy.dB[static_cast<size_t>(f)] >= energy.threshold; };
  auto loudest = [&](long long from, long long to) {  // over [from, to)
    float most = 0;
    for (long long f = std::max(0LL, from); f < std::min(to, frames); ++f) most = std::max(most, energy.dB[static_cast<size_t>(f)]);
    return most;
  };
  // The first and the last pause in the word's frames, after some sound;
  // the last may run on past them, or begin just after them.
  long long pauseFrom = -1, pauseEnd = -1, lastFrom = -1, lastEnd = -1;
  for (long long f = first; f <= last + 1 && f < frames;) {
    if (sounding(f)) {
      ++f;
      continue;
    }
    long long end = f;
    while (end < frames && !sounding(end)) ++end;
    if (end - f >= kPauseFrames && f > first && sounding(first)) {
      if (pauseFrom < 0) pauseFrom = f, pauseEnd = end;
      lastFrom = f, lastEnd = end;
    }
    f = end;
  }
  if (firstOfLine && lastEnd >= 0 && lastEnd < frames && (lastEnd <= last || !lastOfLine) &&
      (lastFrom - first <= kEndFrames ||
       (lastFrom - first <= kFadeFrames && loudest(first, lastFrom) + kFade_dB <= loudest(lastEnd, last + 1)))) {
    // Past the word's frames when it had no sound of its own: it begins
    // where the sound does, on the next word's first frames.
    first = lastEnd;
    last = std::max(last, first + 2);
  } else if (lastOfLine && pauseFrom >= 0 && pauseEnd <= last && pauseFrom - 1 >= first + 2 &&
             (last + 1 - pauseEnd <= kEndFrames ||
              (last + 1 - pauseEnd <= kFadeFrames && loudest(pauseEnd, last + 1) + kFade_dB <= loudest(first, pauseFrom)))) {
    last = pauseFrom - 1;
  }
  while (last - first > 3 && !sounding(first)) ++first;
  while (last - first > 3 && !sounding(last)) --last;
}

}  // namespace kivrel
