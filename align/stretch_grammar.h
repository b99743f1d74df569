// The grammar a stretch of sound is decoded against, as data, and the
// decoded path matched back to the script's words. No decoder here.
//
// State i lies before word i; the last state is final. The grammar has no
// null transitions and no silence words: with either of them the decoder
// loses its path to the final state. Other ways through are word arcs of
// their own: the stretch may end after any word, lines the sound lacks are
// jumped over by entering a later line's first word, and speech the script
// lacks loops on garbage phones before a line. Pauses were cut out of the
// sound beforehand. The last window too may end early: a script can run on
// past the end of its sound. A forced look (garbage at its dearest) ends
// only at a line's end, or its last word would take the rest of a line it
// could not follow.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kivrel {

inline constexpr const char* kGarbagePrefix = "kivrel_garbage_";
// The context-independent phones of the en-us model, one garbage word each.
inline constexpr std::array<const char*, 39> kGarbagePhones = {
    "AA", "AE", "AH", "AO", "AW", "AY", "B", "CH", "D",  "DH", "EH", "ER", "EY", "F", "G",  "HH", "IH", "IY", "JH", "K",
    "L",  "M",  "N",  "NG", "OW", "OY", "P", "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V", "W", "Y", "Z", "ZH"};

// Grammar weights (probabilities before the language weight).
inline constexpr double kSkipLineProb = 1e-6;       // leaving out a script line the sound lacks
inline constexpr double kGarbageProb = 1e-4;        // one phone of speech the script lacks
inline constexpr double kForcedGarbageProb = 1e-14;  // on a forced look
inline constexpr double kEndGarbageProb = 1e-12;    // one phone after the window's last word
inline constexpr size_t kMaxSkip = 8;               // lines one jump of the path may pass over

struct StretchWord {
  std::string word;
  int line = 0;
  bool afterGap = false;  // a word the dictionary lacks comes just before this one
};

struct StretchOptions {
  bool relaxedEnd = false;  // the end takes garbage as cheaply as a line start
  bool freeEntry = false;   // the path may begin at any line's first word
  double garbageProb = kGarbageProb;
  bool Forced() const { return garbageProb <= kForcedGarbageProb; }
};

struct GrammarArc {
  int from = 0, to = 0;
  std::string word;
  double prob = 1;  // 1: no cost
};

struct StretchGrammar {
  int states = 0;           // the last is final
  std::vector<int> lineStarts;  // the index of each line's first word, then the word count
  std::vector<GrammarArc> arcs;  // in the order they are given to the decoder
};

StretchGrammar BuildStretchGrammar(const std::vector<StretchWord>& words, const StretchOptions& options);

// One word (or garbage phone) of a decoded path.
struct PathSegment {
  std::string word;
  int startFrame = 0, endFrame = 0;
  int acoustic = 0;  // the decoder's acoustic score (log)
};

// A script word found on a decoded path.
struct DecodedWord {
  int index;  // into the stretch's words
  int startFrame, endFrame;
  int acoustic;
};

// The path's script words, in order. The path skips words only as whole
// lines: a match after a gap must begin a line, and the gap too.
std::vector<DecodedWord> MatchPath(const std::vector<PathSegment>& path, const std::vector<StretchWord>& words,
                                   const std::vector<int>& lineStarts);

}  // namespace kivrel
