// Dictation practice on the shown memo's script pieces: the learner's typed
// words are compared with the words of the hidden script, and the words they
// got right are shown again in place of their dashes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "memos/memo_list.h"

namespace kivrel {

namespace dictation_messages {
inline constexpr const char* kFieldMissing = "dictation area : not found. something wrong.";
inline constexpr const char* kNothingKept = "latest enterd words : not kept.";
inline constexpr const char* kFieldNotEmpty = "dictation area : not empty.";
}  // namespace dictation_messages

// A word as it is compared: lower case (ASCII letters), "&amp;" read as "and",
// and the punctuation and quotes that typing never matches dropped (curly
// quotes included; a curly apostrophe becomes a straight one).
std::string NormaliseDictationWord(const std::string& word);

// Words between spaces; runs of spaces make no empty words.
std::vector<std::string> SplitDictationWords(const std::string& text);

// One entry per reference word: the position of the last typed word equal to
// it once both are normalised, or -1. Order and repetition do not matter.
std::vector<int> MatchDictationWords(const std::vector<std::string>& referenceWords,
                                     const std::vector<std::string>& typedWords);

// The pieces of a word that typing has to match: the normalised word without
// any punctuation left (apostrophes included), cut at hyphens and dashes, so
// that "cold hearted" and "Cold-Hearted!" both give {"cold", "hearted"}.
// Empty for a word of punctuation alone.
std::vector<std::string> DictationWordParts(const std::string& word);

// Entry of a reference word with nothing to type (punctuation alone): shown.
inline constexpr int kNothingToType = -2;

// Dictation by word: the typed words reveal the reference words they spell
// out in order, each typed word one reference word at one place. The most
// words in order are revealed, and of equal choices the earliest ("to be"
// typed once against "to be or not to be" reveals the first two). A reference
// word joined by hyphens is revealed when all its parts were typed in order.
// One entry per reference word: the position of the typed word that revealed
// it (of its last part), -1, or kNothingToType.
std::vector<int> MatchDictationWordsInOrder(const std::vector<std::string>& referenceWords,
                                            const std::vector<std::string>& typedWords);

// Whether a memo's title would give the dictation away: it holds the words of
// the memo's script pieces (a memo made from the script is titled by its
// line), or is itself three words or more of them in a row.
bool TitleGivesScriptAway(const std::string& title, const std::vector<std::string>& pieces);

// The text a script shape shows: a leading space, then each word of the piece
// (as written in it) or, when hidden, one "-" per character, each followed by
// a space. Words whose entry in `result` (counted from `firstWord`) is -1 are
// hidden (any other entry shows the word); words beyond the end of `result` are left out.
std::string RevealedScriptText(const std::string& piece, const std::vector<int>& result, size_t firstWord);
// The piece with every word hidden.
std::string HiddenScriptText(const std::string& piece);

// The new texts of the main canvas's script shapes after a check: `pieces`
// are their script pieces in the canvas's order; the words are counted on
// through the pieces, as the reference text strings them together.
std::vector<std::string> RevealScriptWords(const std::vector<int>& result, const std::vector<std::string>& pieces);

// What the check needs to know about the window.
struct DictationContext {
  bool tourRunning = false;
  bool recording = false;
  int currentMemo = -1;  // the shown memo, -1 when none
  bool memoListEmpty = true;
};

// Outcome of the restore command: a log line, or the text to put back.
struct DictationRestore {
  std::string message;
  std::optional<std::string> fieldText;
};

// The dictation state of the window: the reference text of the shown memo and
// the text of the last check.
class Dictation {
 public:
  // Showing a memo empties the reference; making each of its script shapes
  // appends that shape's piece.
  void ClearScript() { m_dictationScript.clear(); }
  void AppendScriptPiece(const std::string& piece);
  const std::string& DictationScript() const { return m_dictationScript; }
  const std::string& LatestWords() const { return m_latestWords; }

  // The check command: keeps the field's text (`field` is null when the window
  // has no dictation field) and checks it. The result, when there is one, goes
  // to RevealScriptWords.
  std::optional<std::vector<int>> OnDictationCheck(const std::string* field, const DictationContext& context);

  // Checks typed text against the reference, word by word in order
  // (MatchDictationWordsInOrder). Nothing while a tour or a recording runs,
  // with no memo shown, no memos, or no script words.
  std::optional<std::vector<int>> DictationCheck(const std::string& typed, const DictationContext& context);

  // The restore command: the text of the last check goes back into an empty
  // field; a field with text in it is left alone.
  DictationRestore OnRestoreDictation(const std::string* field) const;

 private:
  std::string m_latestWords;
  std::string m_dictationScript;
};

// The pass command: the shown memo moves one priority step down (high to
// medium, medium to low); a low memo stays. `change` says whether the window
// should set `priority` on memo `memoNumber`.
struct PriorityStep {
  bool change = false;
  int memoNumber = -1;
  int priority = 0;
  std::string message;  // the log line when the shown memo is not in the list
};
PriorityStep LowerMemoPriority(const MemoList& memos, int currentMemo, bool busy);

}  // namespace kivrel
