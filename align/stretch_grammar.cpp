#include "align/stretch_grammar.h"

#include <algorithm>
#include <cmath>

namespace kivrel {

StretchGrammar BuildStretchGrammar(const std::vector<StretchWord>& words, const StretchOptions& options) {
  StretchGrammar grammar;
  const int n = static_cast<int>(words.size());
  grammar.states = n + 1;
  auto arc = [&grammar](int from, int to, const std::string& word, double prob) {
    grammar.arcs.push_back({from, to, word, prob});
  };
  std::vector<int>& lineStarts = grammar.lineStarts;
  for (int i = 0; i < n; ++i) {
    const StretchWord& w = words[static_cast<size_t>(i)];
    if (i == 0 || w.line != words[static_cast<size_t>(i) - 1].line) lineStarts.push_back(i);
    arc(i, i + 1, w.word, 1);
    const bool lineEnds = i + 1 < n && words[static_cast<size_t>(i) + 1].line != w.line;
    if (i + 1 < n && (!options.Forced() || lineEnds)) arc(i, n, w.word, 1);
  }
  lineStarts.push_back(n);
  // A line the sound lacks is passed over by entering a later line's first
  // word; from any line start, so a path that lost its place finds it again.
  for (size_t k = options.freeEntry ? 1 : 0; k + 2 < lineStarts.size(); ++k)
    for (size_t m = k + 1; m + 1 < lineStarts.size() && m <= k + kMaxSkip; ++m) {
      const int next = lineStarts[m];
      arc(lineStarts[k], next + 1, words[static_cast<size_t>(next)].word, std::pow(kSkipLineProb, double(m - k)));
    }
  if (options.freeEntry)
    for (size_t m = 1; m + 1 < lineStarts.size(); ++m)
      arc(0, lineStarts[m] + 1, words[static_cast<size_t>(lineStarts[m])].word, kSkipLineProb);
  // Garbage before each line (speech the script lacks) and in place of a
  // word the dictionary lacks; at the end, where the window cuts a word
  // short, dearer, or the path would end the window early.
  std::vector<int> garbageStates(lineStarts.begin(), lineStarts.end());
  for (int i = 0; i < n; ++i)
    if (words[static_cast<size_t>(i)].afterGap && !std::binary_search(lineStarts.begin(), lineStarts.end(), i))
      garbageStates.push_back(i);
  for (int state : garbageStates)
    for (const char* phone : kGarbagePhones)
      arc(state, state, std::string(kGarbagePrefix) + phone,
          state == n && !options.relaxedEnd ? kEndGarbageProb : options.garbageProb);
  return grammar;
}

std::vector<DecodedWord> MatchPath(const std::vector<PathSegment>& path, const std::vector<StretchWord>& words,
                                   const std::vector<int>& lineStarts) {
  std::vector<DecodedWord> decoded;
  const int n = static_cast<int>(words.size());
  int cursor = 0;
  for (const PathSegment& seg : path) {
    const bool gapAllowed = std::binary_search(lineStarts.begin(), lineStarts.end(), cursor);
    for (int i = cursor; i < n; ++i)
      if (words[static_cast<size_t>(i)].word == seg.word &&
          (i == cursor || (gapAllowed && std::binary_search(lineStarts.begin(), lineStarts.end(), i)))) {
        decoded.push_back({i, seg.startFrame, seg.endFrame, seg.acoustic});
        cursor = i + 1;
        break;
      }
  }
  return decoded;
}

}  // namespace kivrel
