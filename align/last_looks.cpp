#include "align/last_looks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace kivrel {

std::vector<bool> InRunsOfThree(const std::vector<DecodedWord>& decoded) {
  std::vector<bool> inRun(decoded.size(), false);
  auto follows = [&decoded](size_t d) { return decoded[d].index == decoded[d - 1].index + 1; };
  for (size_t d = 0; d < decoded.size(); ++d) {
    const bool before = d > 0 && follows(d);
    const bool after = d + 1 < decoded.size() && follows(d + 1);
    inRun[d] = (before && (after || (d > 1 && follows(d - 1)))) || (after && d + 2 < decoded.size() && follows(d + 2));
  }
  return inRun;
}

double BetterThanPhones(const std::vector<DecodedWord>& path, size_t d, size_t e, const std::vector<PathSegment>& loop,
                        const std::function<bool(int)>& weighed) {
  double words = 0, phones = 0, frames = 0;
  for (size_t k = d; k <= e; ++k) {
    if (!weighed(path[k].index)) continue;
    const int sf = path[k].startFrame, ef = path[k].endFrame;
    words += path[k].acoustic;
    frames += ef - sf + 1;
    for (const PathSegment& seg : loop) {
      const int overlap = std::min(ef, seg.endFrame) - std::max(sf, seg.startFrame) + 1;
      if (overlap > 0) phones += seg.acoustic * double(overlap) / double(seg.endFrame - seg.startFrame + 1);
    }
  }
  return frames > 0 ? (words - phones) / frames : 0.0;
}

namespace {

using SavedWords = std::vector<std::pair<size_t, AlignedWord>>;  // heard words and their earlier places

// One stretch of heard words [g, h) between placed ones, in the kept frames
// [fromFrame, toFrame).
struct Stretch {
  size_t g, h;
  long long fromFrame, toFrame;
  std::function<bool(int)> weighed;
  std::vector<PathSegment> loop;  // the stretch heard as free phones
  size_t placed = 0;
};

// Whether a line of the heard words [g, h) is still wholly unplaced.
bool LineLeft(AlignWork& work, size_t g, size_t h) {
  bool lineLeft = false;
  for (size_t k = g; k < h && !lineLeft; ++k)
    lineLeft = (k == g || work.Line(k) != work.Line(k - 1)) && !work.Word(k).placed;
  return lineLeft;
}

// Runs of one line, one after the other, checked and kept together.
void KeepHeardRuns(AlignWork& work, Stretch& s, const std::vector<DecodedWord>& decoded) {
  const std::vector<bool> inRun = InRunsOfThree(decoded);
  for (size_t d = 0; d < decoded.size();) {
    if (!inRun[d]) {
      ++d;
      continue;
    }
    const int line = work.Line(s.g + static_cast<size_t>(decoded[d].index));
    size_t e = d;
    while (e + 1 < decoded.size() && inRun[e + 1] && decoded[e + 1].index == decoded[e].index + 1 &&
           work.Line(s.g + static_cast<size_t>(decoded[e + 1].index)) == line)
      ++e;
    const double better = BetterThanPhones(decoded, d, e, s.loop, s.weighed);
    if (better >= kBetterThanPhonesHeard) {
      for (size_t k = d; k <= e; ++k) work.Place(s.g + static_cast<size_t>(decoded[k].index), s.fromFrame, decoded[k]);
      s.placed += e - d + 1;
    } else if (work.log) {
      work.log("line " + std::to_string(line + 1) + ": words heard fit " + std::to_string(better) +
               " a frame better than free phones, not kept");
    }
    d = e + 1;
  }
}

// Lines still wholly unplaced: the stretch is decoded once more with garbage
// so dear that the script's words take the sound, and a line heard whole
// there is kept only when its words fit clearly better than free phones. (A
// voice the model hears poorly loses to garbage at the usual price.)
StageEnd ForcedLook(AlignWork& work, AlignPart& part, Stretch& s) {
  // From the first sounding frame to the last, or the first word would take
  // the pause before it.
  long long soundFrom = s.fromFrame, soundTo = s.toFrame;
  while (soundFrom + 1 < soundTo && !work.kept.Sounds(soundFrom)) ++soundFrom;
  while (soundTo - 1 > soundFrom && !work.kept.Sounds(soundTo - 1)) --soundTo;
  bool forcedEnd = false;
  StretchOptions options;
  options.garbageProb = kForcedGarbageProb;
  std::vector<DecodedWord> forced =
      work.DecodeStretch(part, s.g, static_cast<int>(s.h - s.g), soundFrom, soundTo, options, forcedEnd);
  for (DecodedWord& d : forced) {  // frames from the stretch's start, like the free phones'
    d.startFrame += static_cast<int>(soundFrom - s.fromFrame);
    d.endFrame += static_cast<int>(soundFrom - s.fromFrame);
  }
  if (part.refused) return StageEnd::kRefused;
  const size_t count = work.grammar.size();
  for (size_t d = 0; d < forced.size();) {
    const size_t word = s.g + static_cast<size_t>(forced[d].index);
    const int line = work.Line(word);
    size_t e = d;
    while (e + 1 < forced.size() && forced[e + 1].index == forced[e].index + 1 &&
           work.Line(s.g + static_cast<size_t>(forced[e + 1].index)) == line)
      ++e;
    const size_t lastWord = s.g + static_cast<size_t>(forced[e].index);
    const bool whole = (word == 0 || work.Line(word - 1) != line) && (lastWord + 1 >= count || work.Line(lastWord + 1) != line);
    bool unplaced = true;
    for (size_t k = word; k <= lastWord; ++k) unplaced = unplaced && !work.Word(k).placed;
    if (whole && unplaced && e >= d + 2) {
      const double better = BetterThanPhones(forced, d, e, s.loop, s.weighed);
      const bool fits = better >= kBetterThanPhonesForced;
      if (fits) {
        for (size_t k = d; k <= e; ++k) work.Place(s.g + static_cast<size_t>(forced[k].index), s.fromFrame, forced[k]);
        s.placed += e - d + 1;
      }
      if (work.log)
        work.log("line " + std::to_string(line + 1) + " heard whole when forced, fits " + std::to_string(better) +
                 " a frame better than free phones: " + (fits ? "kept" : "not kept"));
    }
    d = e + 1;
  }
  return StageEnd::kDone;
}

// Decodes the stretch among garbage, keeps the runs that fit better than
// free phones, and forces the lines still missing onto the sound.
StageEnd LookAt(AlignWork& work, AlignPart& part, Stretch& s) {
  bool reachedEnd = false;
  const std::vector<DecodedWord> decoded =
      work.DecodeStretch(part, s.g, static_cast<int>(s.h - s.g), s.fromFrame, s.toFrame, {}, reachedEnd);
  if (part.refused) return StageEnd::kRefused;
  // The same stretch heard as free phones, against which each line's words
  // must fit clearly better before they are kept: speech the script lacks
  // fits a line's words worse than free phones, a line heard fits them
  // better (its phones in their context).
  bool loopEnd = false;
  StretchOptions phones;
  phones.relaxedEnd = true;
  work.DecodeStretch(part, s.g, 0, s.fromFrame, s.toFrame, phones, loopEnd);
  s.loop = part.lastPath;
  s.weighed = [&work, g = s.g](int index) { return !work.guessed.count(work.Word(g + static_cast<size_t>(index)).word); };
  KeepHeardRuns(work, s, decoded);
  if (LineLeft(work, s.g, s.h)) return ForcedLook(work, part, s);
  return StageEnd::kDone;
}

// Takes back the lines after the stretch [g, h) that were most likely placed
// early, into the speech of the words missing: up to two when the stretch is
// far too short for its words; one when `again`, the stretch's first look
// having left a line unplaced (the line after it may sit on the missing
// line's last words). Moves h past them.
void TakeBack(AlignWork& work, size_t g, size_t& h, double from_s, double& to_s, bool again, SavedWords& takenBack) {
  const size_t count = work.grammar.size();
  for (int taken = 0;
       taken < 2 && h < count && ((g > 0 && to_s - from_s < kLeastSecondsPerWord * double(h - g)) || (again && taken == 0));
       ++taken) {
    const int line = work.Line(h);
    while (h < count && (work.Line(h) == line || !work.Word(h).placed)) {
      if (work.Word(h).placed) takenBack.emplace_back(h, work.Word(h));
      work.Word(h).placed = false;
      ++h;
    }
    to_s = h < count ? work.Word(h).start_s : 1e300;
  }
}

// Lines taken back and not found again keep their earlier place.
void RestoreLinesNotFound(AlignWork& work, const SavedWords& takenBack) {
  for (size_t k = 0; k < takenBack.size();) {
    const int line = work.Line(takenBack[k].first);
    size_t e = k;
    bool found = false;
    for (; e < takenBack.size() && work.Line(takenBack[e].first) == line; ++e)
      if (work.Word(takenBack[e].first).placed) found = true;
    if (!found)
      for (; k < e; ++k) work.Word(takenBack[k].first) = takenBack[k].second;
    k = e;
  }
}

}  // namespace

StageEnd LookBetweenPlaced(AlignWork& work, AlignPart& part, const AlignProgress& progress) {
  const size_t count = work.grammar.size();
  size_t lookAgainAt = count;  // a stretch looked at again, with the line after it
  SavedWords firstLook;        // what its first look placed
  for (size_t g = 0; g < count;) {
    if (work.Word(g).placed) {
      ++g;
      continue;
    }
    const bool again = lookAgainAt == g;
    size_t h = g;
    while (h < count && !work.Word(h).placed) ++h;
    const size_t stretchEnd = h;
    const double from_s = g > 0 ? work.Word(g - 1).end_s : 0.0;
    double to_s = h < count ? work.Word(h).start_s : 1e300;
    // Lines after the stretch that were most likely placed early are looked
    // for with it; a line not found again keeps its place.
    SavedWords takenBack;
    TakeBack(work, g, h, from_s, to_s, again, takenBack);
    const long long fromFrame = work.kept.FirstFrom(std::llround(from_s * kAlignFramesPerSecond));
    const long long toFrame = work.kept.FirstFrom(static_cast<long long>(std::min(to_s * kAlignFramesPerSecond, 9e15)));
    const bool looked = h - g >= 3 && toFrame - fromFrame >= kAlignFramesPerSecond && toFrame - fromFrame <= 2 * work.windowFrames;
    if (looked) {
      if (progress && !progress(1.0)) return StageEnd::kCancelled;
      Stretch stretch{g, h, fromFrame, toFrame, {}, {}, 0};
      const StageEnd end = LookAt(work, part, stretch);
      if (end != StageEnd::kDone) return end;
      if (work.log)
        work.log("between " + std::to_string(from_s) + " and " + (h < count ? std::to_string(to_s) : "the end") +
                 " s: words " + std::to_string(g) + " to " + std::to_string(h) + ", " + std::to_string(stretch.placed) +
                 " placed");
    }
    if (looked && LineLeft(work, g, stretchEnd) && !again && takenBack.empty() && h < count) {
      // Looked at again from the start, the line after the stretch taken back.
      firstLook.clear();
      for (size_t k = g; k < h; ++k)
        if (work.Word(k).placed) {
          firstLook.emplace_back(k, work.Word(k));
          work.Word(k).placed = false;
        }
      lookAgainAt = g;
      continue;
    }
    if (again) {
      // What the first look placed and the second did not keeps its place.
      takenBack.insert(takenBack.end(), firstLook.begin(), firstLook.end());
      firstLook.clear();
      lookAgainAt = count;
    }
    RestoreLinesNotFound(work, takenBack);
    g = h;
  }
  return StageEnd::kDone;
}

}  // namespace kivrel
