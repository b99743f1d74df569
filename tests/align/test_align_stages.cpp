// The aligner's stages that decide something without the decoder: the
// grammar of a stretch, the path matched back to the script, the anchor of a
// window, the line a part begins after, the runs a last look keeps, the
// frames kept of the sound and the words' times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "align/kept_frames.h"
#include "align/last_looks.h"
#include "align/part_split.h"
#include "align/stretch_grammar.h"
#include "align/window_walk.h"
#include "align/word_times.h"

namespace kivrel {
namespace {

// Words of the given lines, "a b c|d e" style: '|' starts a new line, '^'
// before a word marks a word left out just before it.
std::vector<StretchWord> Words(const std::string& text) {
  std::vector<StretchWord> words;
  int line = 0;
  std::string word;
  bool afterGap = false;
  auto flush = [&] {
    if (!word.empty()) words.push_back({word, line, afterGap});
    word.clear();
    afterGap = false;
  };
  for (char c : text) {
    if (c == ' ' || c == '|') {
      flush();
      if (c == '|') ++line;
    } else if (c == '^') {
      afterGap = true;
    } else {
      word += c;
    }
  }
  flush();
  return words;
}

std::vector<DecodedWord> Decoded(const std::vector<std::vector<int>>& wordsAndFrames) {
  std::vector<DecodedWord> out;
  for (const auto& w : wordsAndFrames) out.push_back({w[0], w[1], w[2], w.size() > 3 ? w[3] : 0});
  return out;
}

bool IsGarbage(const GrammarArc& arc) { return arc.word.rfind(kGarbagePrefix, 0) == 0; }

TEST(StretchGrammar, WaysThroughTheScript) {
  const struct {
    const char* what;
    const char* words;
    StretchOptions options;
    std::vector<int> endsFrom;        // states a word arc leaves for the final state from
    std::vector<int> garbageStates;   // states looping on garbage
    std::vector<std::pair<int, int>> entries;  // arcs that jump into a later line: from, to
    double endGarbage;
  } cases[] = {
      {"the usual window may end after any word", "a b c|d e", {}, {0, 1, 2, 3, 4}, {0, 3, 5}, {{0, 4}}, kEndGarbageProb},
      {"a forced look ends only at a line's end", "a b c|d e", {false, false, kForcedGarbageProb}, {2, 4}, {0, 3, 5},
       {{0, 4}}, kEndGarbageProb},
      {"a relaxed end takes garbage at the usual price", "a b|c", {true, false, kGarbageProb}, {0, 1, 2}, {0, 2, 3},
       {{0, 3}}, kGarbageProb},
      {"garbage in place of a word left out", "a ^b c|d", {}, {0, 1, 2, 3}, {0, 1, 3, 4}, {{0, 4}}, kEndGarbageProb},
      {"a free entry may begin at any line", "a|b|c", {false, true, kGarbageProb}, {0, 1, 2}, {0, 1, 2, 3},
       {{0, 2}, {0, 3}, {1, 3}}, kEndGarbageProb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<StretchWord> words = Words(c.words);
    const StretchGrammar grammar = BuildStretchGrammar(words, c.options);
    const int final = static_cast<int>(words.size());
    EXPECT_EQ(grammar.states, final + 1);
    std::vector<int> endsFrom, garbageStates;
    std::vector<std::pair<int, int>> entries;
    for (const GrammarArc& arc : grammar.arcs) {
      if (IsGarbage(arc)) {
        EXPECT_EQ(arc.from, arc.to);
        if (garbageStates.empty() || garbageStates.back() != arc.from) garbageStates.push_back(arc.from);
        if (arc.from == final) {
          EXPECT_EQ(arc.prob, c.endGarbage);
        } else {
          EXPECT_EQ(arc.prob, c.options.garbageProb);
        }
      } else if (arc.prob < 1) {  // into a later line, past the lines between
        entries.emplace_back(arc.from, arc.to);
        EXPECT_EQ(arc.word, words[static_cast<size_t>(arc.to - 1)].word);
      } else {
        EXPECT_EQ(arc.word, words[static_cast<size_t>(arc.from)].word);
        if (arc.to == final) {
          endsFrom.push_back(arc.from);
        } else {
          EXPECT_EQ(arc.to, arc.from + 1);
        }
      }
    }
    std::sort(endsFrom.begin(), endsFrom.end());
    endsFrom.erase(std::unique(endsFrom.begin(), endsFrom.end()), endsFrom.end());
    std::sort(garbageStates.begin(), garbageStates.end());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(endsFrom, c.endsFrom);
    EXPECT_EQ(garbageStates, c.garbageStates);
    EXPECT_EQ(entries, c.entries);
  }
}

TEST(StretchGrammar, AJumpPassesOverAtMostEightLinesAtAPriceALine) {
  const StretchGrammar grammar = BuildStretchGrammar(Words("a|b|c|d|e|f|g|h|i|j|k|l"), {});
  int longest = 0;
  for (const GrammarArc& arc : grammar.arcs) {
    if (IsGarbage(arc) || arc.to == arc.from + 1 || arc.to == 12) continue;
    const int passed = arc.to - 1 - arc.from;
    longest = std::max(longest, passed);
    EXPECT_DOUBLE_EQ(arc.prob, std::pow(kSkipLineProb, passed)) << arc.from << " to " << arc.to;
  }
  EXPECT_EQ(longest, static_cast<int>(kMaxSkip));
}

TEST(StretchGrammar, PathIsMatchedBackToTheScriptInOrder) {
  const std::vector<StretchWord> words = Words("the cat sat|on the mat|it purred");
  const StretchGrammar grammar = BuildStretchGrammar(words, {});
  const struct {
    const char* what;
    std::vector<std::string> path;
    std::vector<int> matched;
  } cases[] = {
      {"every word, garbage between", {"the", "kivrel_garbage_AH", "cat", "sat", "on", "the", "mat"}, {0, 1, 2, 3, 4, 5}},
      {"a line passed over", {"the", "cat", "sat", "it", "purred"}, {0, 1, 2, 6, 7}},
      {"a word heard out of place inside a line is dropped", {"the", "mat", "cat", "sat"}, {0, 1, 2}},
      {"a jump only from a line's start", {"the", "cat", "it", "purred"}, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PathSegment> path;
    for (size_t i = 0; i < c.path.size(); ++i)
      path.push_back({c.path[i], static_cast<int>(10 * i), static_cast<int>(10 * i + 9), -static_cast<int>(i)});
    std::vector<int> matched;
    for (const DecodedWord& d : MatchPath(path, words, grammar.lineStarts)) matched.push_back(d.index);
    EXPECT_EQ(matched, c.matched);
  }
}

TEST(WindowWalk, AnchorIsTheLastRunOfThreeBeforeTheTailAtALinesEndIfAny) {
  // Words 0-5 are lines of three: 2 and 5 end lines.
  auto endsLine = [](int index) { return index % 3 == 2; };
  const struct {
    const char* what;
    std::vector<std::vector<int>> decoded;  // index, first frame, last frame
    int anchor;
  } cases[] = {
      {"a line's end", {{0, 0, 9}, {1, 10, 19}, {2, 20, 29}, {3, 30, 39}, {4, 40, 49}}, 2},
      {"the last run when no line ends in one", {{1, 0, 9}, {2, 10, 19}, {3, 20, 29}, {4, 30, 39}}, 3},
      {"nothing in the tail", {{0, 0, 9}, {1, 10, 19}, {2, 20, 29}, {3, 30, 39}, {4, 40, 49}, {5, 90, 99}}, 2},
      {"a gap breaks a run", {{0, 0, 9}, {2, 10, 19}, {3, 20, 29}, {5, 30, 39}}, -1},
      {"too few words", {{0, 0, 9}, {1, 10, 19}}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindAnchor(Decoded(c.decoded), 80, endsLine), c.anchor);
  }
}

TEST(PartSplit, APartBeginsAfterTheLastWholeLineHeardBeforeTheTail) {
  // Heard words 0-11 in lines of four; the look began at word 4.
  auto lineOf = [](size_t word) { return static_cast<int>(word / 4); };
  const struct {
    const char* what;
    std::vector<std::vector<int>> decoded;  // index from word 4, first frame, last frame
    int held;
  } cases[] = {
      {"the line the look entered", {{0, 0, 9}, {1, 10, 19}, {2, 20, 29}, {3, 30, 39}}, 3},
      {"a word missing", {{0, 0, 9}, {1, 10, 19}, {3, 20, 29}}, -1},
      {"a line ending in the tail is passed over",
       {{0, 0, 9}, {1, 10, 19}, {2, 20, 29}, {3, 30, 39}, {4, 40, 49}, {5, 50, 59}, {6, 60, 69}, {7, 90, 99}}, 3},
      {"the script's last line", {{4, 0, 9}, {5, 10, 19}, {6, 20, 29}, {7, 30, 39}}, 3},
      {"a line entered after its start", {{5, 0, 9}, {6, 10, 19}, {7, 20, 29}}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LastWholeLine(Decoded(c.decoded), 4, 80, lineOf, 12), c.held);
  }
}

TEST(LastLooks, RunsOfThreeAndHowWellTheyFit) {
  const struct {
    std::vector<int> indexes;
    std::vector<bool> inRun;
  } runs[] = {
      {{0, 1, 2}, {true, true, true}},
      {{0, 1, 3, 4, 5, 7}, {false, false, true, true, true, false}},
      {{0, 2, 4}, {false, false, false}},
      {{5, 6, 7, 8}, {true, true, true, true}},
  };
  for (const auto& r : runs) {
    std::vector<std::vector<int>> decoded;
    for (int i : r.indexes) decoded.push_back({i, 0, 0});
    EXPECT_EQ(InRunsOfThree(Decoded(decoded)), r.inRun);
  }
  // Words over frames 0-9 and 10-19 scoring -100 each, against phones over
  // 0-19 scoring -300 in all: 100 log units better over 20 frames.
  const std::vector<DecodedWord> path = Decoded({{0, 0, 9, -100}, {1, 10, 19, -100}});
  const std::vector<PathSegment> loop = {{"kivrel_garbage_AH", 0, 19, -300}};
  EXPECT_DOUBLE_EQ(BetterThanPhones(path, 0, 1, loop, [](int) { return true; }), 5.0);
  // A word not weighed counts for neither.
  EXPECT_DOUBLE_EQ(BetterThanPhones(path, 0, 1, loop, [](int index) { return index == 0; }), 5.0);
  EXPECT_DOUBLE_EQ(BetterThanPhones(path, 0, 1, loop, [](int) { return false; }), 0.0);
}

FrameEnergy Levels(const std::vector<std::pair<float, int>>& runs) {
  FrameEnergy energy;
  energy.threshold = 25;
  for (const auto& [dB, count] : runs) energy.dB.insert(energy.dB.end(), static_cast<size_t>(count), dB);
  return energy;
}

TEST(KeptFrames, LongPausesAreCutAndTimesMapBack) {
  // 5 sounding, a pause of 50 (long: 10 kept either side), 5 sounding, a
  // pause of 25 (kept whole), 5 sounding.
  const FrameEnergy energy = Levels({{70, 5}, {1, 50}, {70, 5}, {1, 25}, {70, 5}});
  const KeptFrames kept(energy);
  EXPECT_EQ(kept.Count(), 5 + 20 + 5 + 25 + 5);
  EXPECT_EQ(kept.Original(14), 14);
  EXPECT_EQ(kept.Original(15), 45);
  EXPECT_EQ(kept.Original(-3), 0);
  EXPECT_EQ(kept.Original(1000), 89);
  EXPECT_EQ(kept.FirstFrom(30), 15);  // inside the cut, the first kept after it
  EXPECT_EQ(kept.FirstFrom(90), kept.Count());
  EXPECT_TRUE(kept.Sounds(25));
  EXPECT_FALSE(kept.Sounds(24));
  EXPECT_EQ(kept.NextPause(0), 24);  // the twentieth quiet frame
  EXPECT_EQ(kept.NextPause(25), 49);
  EXPECT_EQ(kept.NextPause(56), kept.Count());
}

TEST(WordTimes, OverlappingWordsBeginAtTheNextSoundAndLinesSpanTheirWords) {
  // Sound over frames 0-39 and 60-99.
  const FrameEnergy energy = Levels({{70, 40}, {1, 20}, {70, 40}});
  std::vector<AlignedWord> words = {
      {"one", 0, true, 0.0, 0.5},   {"two", 0, true, 0.1, 0.4},  // inside the one before
      {"three", 1, true, 0.3, 0.8}, {"four", 1, false, 0, 0},    {"five", 2, false, 0, 0},
  };
  SeparateOverlaps(words, energy);
  EXPECT_DOUBLE_EQ(words[0].start_s, 0.0);
  EXPECT_GE(words[1].start_s, 0.6);  // past "one", at the next sound
  EXPECT_GE(words[2].start_s, words[1].end_s);
  const std::vector<AlignedLine> lines = LinesOf(words);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].placed);
  EXPECT_DOUBLE_EQ(lines[0].end_s, words[1].end_s);
  EXPECT_EQ(lines[1].wordCount, 2);
  EXPECT_EQ(lines[1].placedWords, 1);
  EXPECT_FALSE(lines[2].placed);
}

}  // namespace
}  // namespace kivrel
