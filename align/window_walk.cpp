#include "align/window_walk.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace kivrel {

int FindAnchor(const std::vector<DecodedWord>& decoded, long long tailStart, const std::function<bool(int)>& endsLine) {
  int anchor = -1, lineAnchor = -1;
  for (size_t d = decoded.size(); d-- > 2 && lineAnchor < 0;) {
    if (decoded[d].endFrame >= tailStart) continue;
    if (decoded[d].index == decoded[d - 1].index + 1 && decoded[d - 1].index == decoded[d - 2].index + 1) {
      if (anchor < 0) anchor = static_cast<int>(d);
      if (endsLine(decoded[d].index)) lineAnchor = static_cast<int>(d);
    }
  }
  return lineAnchor >= 0 ? lineAnchor : anchor;
}

namespace {

// Where the walk goes on after a window that held nothing, most often because
// it starts inside a line read otherwise than written (figures, dashes) or
// inside speech the script lacks. The rest of a line begun is given up
// (reported, not timed) and the next line looked for from the next pause; at
// a line's start the sound moves on to its next pause, and after a few such
// moves without a hold that line too is given up.
void MoveOn(const AlignWork& work, size_t wordFrom, size_t wordTo, size_t& nextWord, long long& startFrame,
            int& failures) {
  const int line = work.Line(nextWord);
  const bool midLine = nextWord > wordFrom && work.Line(nextWord - 1) == line;
  if (midLine || ++failures > kMovesToGiveUp) {
    while (nextWord < wordTo && work.Line(nextWord) == line) ++nextWord;
    failures = 0;
    if (midLine) startFrame = work.kept.NextPause(startFrame);
  } else {
    startFrame = work.kept.NextPause(startFrame + kAlignFramesPerSecond);
  }
}

}  // namespace

bool AlignWindows(AlignWork& work, AlignPart& part, size_t wordFrom, size_t wordTo, long long frameFrom,
                  long long frameTo, const std::function<bool()>& report) {
  long long startFrame = frameFrom;
  size_t nextWord = wordFrom;  // into the heard words
  int failures = 0;            // windows in a row that placed nothing
  bool relaxed = false;        // this window's end takes garbage as cheaply as a line start
  while (nextWord < wordTo && startFrame < frameTo) {
    part.framesDone = startFrame - frameFrom;
    if (work.cancel || (report && !report())) {
      work.cancel = true;
      return false;
    }
    const long long endFrame = std::min(frameTo, startFrame + work.windowFrames);
    const bool lastWindow = endFrame >= frameTo;
    // Words enough for a fast speaker over the whole window, to the end of a line.
    size_t last = std::min(wordTo, nextWord + static_cast<size_t>(work.windowSeconds * 6));
    while (last < wordTo && work.Line(last) == work.Line(last - 1)) ++last;
    const int n = static_cast<int>(last - nextWord);

    bool reachedEnd = false;
    StretchOptions options;
    options.relaxedEnd = relaxed;
    const std::vector<DecodedWord> decoded =
        work.DecodeStretch(part, nextWord, n, startFrame, endFrame, options, reachedEnd);
    if (part.refused) return false;
    const int anchor = FindAnchor(decoded, endFrame - startFrame - work.tailFrames, [&](int index) {
      const size_t word = nextWord + static_cast<size_t>(index);
      return word + 1 >= wordTo || work.Line(word) != work.Line(word + 1);
    });
    // The last window ends the work when its path held the script to its
    // end; one that stopped short goes on from its anchor.
    const bool lastHeld = lastWindow && reachedEnd && decoded.size() >= 3 && decoded.back().index == n - 1;
    const int keepUpTo = lastHeld ? static_cast<int>(decoded.size()) - 1 : anchor;
    for (int d = 0; d <= keepUpTo; ++d) work.Place(nextWord + decoded[d].index, startFrame, decoded[d]);
    if (work.log) {
      char text[160];
      std::snprintf(text, sizeof text, "window %.2f-%.2f s%s: words %zu to %zu, %zu heard, %s",
                    static_cast<double>(work.kept.Original(startFrame)) / kAlignFramesPerSecond,
                    static_cast<double>(work.kept.Original(endFrame - 1) + 1) / kAlignFramesPerSecond,
                    relaxed ? " (again)" : "", nextWord, nextWord + static_cast<size_t>(n), decoded.size(),
                    anchor >= 0 ? ("held to word " + std::to_string(nextWord + decoded[anchor].index)).c_str()
                                : "nothing held");
      part.Log(work.log, text);
    }
    if (lastHeld) break;
    if (anchor < 0 && !relaxed) {  // once more with a cheaper end
      relaxed = true;
      continue;
    }
    relaxed = false;
    if (anchor >= 0) {
      failures = 0;
      startFrame += decoded[anchor].endFrame + 1;
      nextWord += decoded[anchor].index + 1;
    } else {
      MoveOn(work, wordFrom, wordTo, nextWord, startFrame, failures);
    }
  }
  part.framesDone = frameTo - frameFrom;
  return true;
}

}  // namespace kivrel
