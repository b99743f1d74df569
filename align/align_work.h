// What the aligner's stages share: the script's words and those of them the
// decoder hears, the sound and its kept frames, and the decode of a stretch
// of both.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "align/align_decoder.h"
#include "align/frame_energy.h"
#include "align/kept_frames.h"
#include "align/script_aligner.h"
#include "align/stretch_grammar.h"

namespace kivrel {

// How a stage ended, when it did not simply finish.
enum class StageEnd { kDone, kCancelled, kRefused, kFailed };

// One stretch of the script and sound aligned on its own decoder: the first
// on the calling thread, any others alongside it.
struct AlignPart {
  AlignDecoder* decoder = nullptr;
  std::vector<int16_t> windowSamples;
  bool refused = false;
  bool failed = false;  // the part's thread stopped on an exception
  bool direct = false;  // logs as it goes, else keeps its lines for later
  std::vector<std::string> logLines;
  std::vector<PathSegment> lastPath;  // of the last stretch decoded, garbage included
  std::atomic<long long> framesDone{0};
  void Log(const std::function<void(const std::string&)>& sink, const std::string& text);
};

struct AlignWork {
  AlignWork(std::vector<AlignedWord>& scriptWords, const std::vector<int16_t>& sound);

  std::vector<AlignedWord>& words;  // every script word
  std::vector<int> grammar;         // indexes into `words` that the decoder hears
  std::vector<bool> afterGap;       // a word left out comes just before this one
  std::set<std::string> guessed;    // pronounced by rule
  const std::vector<int16_t>& samples;  // 16 kHz
  const FrameEnergy energy;
  const KeptFrames kept;  // window frames count the kept frames only
  double windowSeconds = 60;
  int windowFrames = 0, tailFrames = 0;
  std::function<void(const std::string&)> log;
  std::atomic<bool> cancel{false};

  // The g-th word the decoder hears.
  AlignedWord& Word(size_t g) { return words[static_cast<size_t>(grammar[g])]; }
  int Line(size_t g) const { return words[static_cast<size_t>(grammar[g])].line; }

  // Decodes the kept frames [fromFrame, toFrame) against `n` heard words
  // from `first`: the words heard, in order, with frames from fromFrame.
  std::vector<DecodedWord> DecodeStretch(AlignPart& part, size_t first, int n, long long fromFrame, long long toFrame,
                                         const StretchOptions& options, bool& reachedEnd);
  // Places the g-th heard word where `d`, decoded from kept frame
  // `fromFrame`, was heard, trimmed to where it sounds.
  void Place(size_t g, long long fromFrame, const DecodedWord& d);
};

}  // namespace kivrel
