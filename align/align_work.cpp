/*
 * Decodes a run of heard words against a window of kept frames and places the words found.
 * DecodeStretch gives results relative to `first` and fromFrame, and Place turns them back into
 * frames of the whole sound.
 */
#include "align/align_work.h"

#include "align/sound_input.h"
#include "align/word_times.h"

namespace kivrel {

void AlignPart::Log(const std::function<void(const std::string&)>& sink, const std::string& text) {
  if (!sink) return;
  if (direct)
    sink(text);
  else
    logLines.push_back(text);
}

// `kept` holds a reference to `energy`, so `energy` must stay declared, and thus built, before it.
AlignWork::AlignWork(std::vector<AlignedWord>& scriptWords, const std::vector<int16_t>& sound)
    : words(scriptWords), samples(sound), energy(MeasureFrames(sound)), kept(energy) {}

std::vector<DecodedWord> AlignWork::DecodeStretch(AlignPart& part, size_t first, int n, long long fromFrame,
                                                  long long toFrame, const StretchOptions& options, bool& reachedEnd) {
  std::vector<StretchWord> stretch;
  for (size_t g = first; g < first + static_cast<size_t>(n); ++g) stretch.push_back({Word(g).word, Line(g), afterGap[g]});
  const StretchGrammar grammar = BuildStretchGrammar(stretch, options);
  if (!part.decoder->UseGrammar(grammar, options.Forced())) {
    part.refused = true;
    return {};
  }
  const size_t hop = kAlignRate_Hz / kAlignFramesPerSecond;
  part.windowSamples.clear();
  for (long long f = fromFrame; f < toFrame; ++f) {
    // At 16 kHz a frame is 160 samples: a kept frame that is frame 25 of the sound copies samples
    // 4000 to 4159.
    const auto from = samples.begin() + static_cast<long>(static_cast<size_t>(kept.Original(f)) * hop);
    part.windowSamples.insert(part.windowSamples.end(), from, from + static_cast<long>(hop));
  }
  part.lastPath = part.decoder->Decode(part.windowSamples, reachedEnd);
  return MatchPath(part.lastPath, stretch, grammar.lineStarts);
}

void AlignWork::Place(size_t g, long long fromFrame, const DecodedWord& d) {
  // fromFrame is added before the mapping, as the distance between kept and original frames grows
  // with each pause cut.
  PlaceWord(words, static_cast<size_t>(grammar[g]), energy, kept.Original(fromFrame + d.startFrame),
            kept.Original(fromFrame + d.endFrame));
}

}  // namespace kivrel
