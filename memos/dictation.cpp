/*
 * Compares what a learner typed with the words of a memo's script and builds the texts that show
 * the words found and dash out the rest. Dictation gathers the script piece by piece; a check
 * splits script and typed text into words, cuts these into parts, matches the parts in order and
 * returns one entry per script word. RevealScriptWords turns these entries into one text per
 * piece, counting words through the pieces, so the pieces must be the appended ones in the same
 * order. LowerMemoPriority is separate and only proposes a change for the caller to make.
 */
#include "dictation.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "memos/memo_messages.h"

namespace kivrel {

namespace {

// The search goes on after the inserted text, so a replacement is never replaced again. `from`
// must not be empty, as an empty string is found at every position.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

void RemoveAll(std::string& text, std::initializer_list<const char*> pieces) {
  for (const char* piece : pieces) ReplaceAll(text, piece, "");
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// Characters, not bytes: a learner sees one dash per letter they have to find.
size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "café" is five bytes but
  // counts as four.
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// Line breaks of a multi-line field count as spaces between words.
std::string LineBreaksToSpaces(std::string text) {
  ReplaceAll(text, "\r\n", " ");
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// Letters, digits and anything beyond ASCII count; ASCII punctuation does not.
bool Counts(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A reference or typed word cut into parts, each part knowing its word.
struct Parts {
  std::vector<std::string> text;
  std::vector<size_t> word;
};

// Both lists grow together: text[k] came from words[word[k]]. A word without parts adds nothing,
// so its index is missing from `word`.
Parts AllParts(const std::vector<std::string>& words) {
  Parts parts;
  for (size_t i = 0; i < words.size(); ++i)
    for (std::string& p : DictationWordParts(words[i])) {
      parts.text.push_back(std::move(p));
      parts.word.push_back(i);
    }
  return parts;
}

// Which typed part each reference part matched (or -1): a longest common
// subsequence, taking the earliest reference part of equal choices. Beyond a
// table of kMostCells (a pasted page, never a line typed by hand) the typed
// parts are matched greedily in order instead.
constexpr size_t kMostCells = size_t(1) << 18;
std::vector<long> MatchParts(const std::vector<std::string>& ref, const std::vector<std::string>& typed) {
  std::vector<long> match(ref.size(), -1);
  const size_t n = ref.size(), m = typed.size();
  // With 511 parts on each side the table has 512 * 512 = 262144 cells, exactly the limit, and is
  // still built.
  if ((n + 1) * (m + 1) > kMostCells) {
    size_t i = 0;
    for (size_t j = 0; j < m && i < n; ++j) {
      size_t k = i;
      while (k < n && ref[k] != typed[j]) ++k;
      // A typed part not found from i onwards is passed over. One that is found moves i behind its
      // match, so the reference parts skipped on the way stay at -1.
      if (k < n) match[k] = long(j), i = k + 1;
    }
    return match;
  }
  // rest[i][j]: the longest common subsequence of ref[i..] and typed[j..].
  std::vector<uint32_t> rest((n + 1) * (m + 1), 0);
  auto at = [m](size_t i, size_t j) { return i * (m + 1) + j; };
  // Filled from the end, because each cell needs its neighbours at i + 1 and j + 1. The extra last
  // row and column stay 0: nothing matches an empty rest.
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      rest[at(i, j)] = ref[i] == typed[j] ? rest[at(i + 1, j + 1)] + 1
                                          : std::max(rest[at(i + 1, j)], rest[at(i, j + 1)]);
  // Walks the table from the start. With reference {the, cat, sat} and typed {the, sat}, "the"
  // matches, "cat" is passed over because rest stays 1 without it, and "sat" matches: {0, -1, 1}.
  // When passing over the reference part would lose length, the typed part is passed over instead.
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (ref[i] == typed[j] && rest[at(i, j)] == rest[at(i + 1, j + 1)] + 1) {
      match[i++] = long(j++);
    } else if (rest[at(i + 1, j)] == rest[at(i, j)]) {
      ++i;
    } else {
      ++j;
    }
  }
  return match;
}

// Whether `inner` appears in `outer` as a run.
bool HoldsRun(const std::vector<std::string>& outer, const std::vector<std::string>& inner) {
  // The test for an empty `inner` is needed because std::search finds an empty run at once; a memo
  // without script words would otherwise seem to be given away.
  return !inner.empty() && std::search(outer.begin(), outer.end(), inner.begin(), inner.end()) != outer.end();
}

}  // namespace

std::string NormaliseDictationWord(const std::string& word) {
  std::string w = LowerAscii(word);
  // Entities go before the semicolons are removed below, or "&amp;" would no longer be recognised.
  // Lower-casing first lets "&AMP;" match too.
  ReplaceAll(w, "&amp;", "and");
  RemoveAll(w, {"&quot;", ".", ",", "?", "!", "\""});
  RemoveAll(w, {"\u201C", "\u201D"});
  // Made straight rather than left alone because Counts keeps each byte beyond ASCII: a curly
  // apostrophe would stay inside a part, while a straight one is dropped and "don't" gives "dont"
  // either way.
  ReplaceAll(w, "\u2019", "'");
  RemoveAll(w, {":", ";", "(", ")"});
  return w;
}

std::vector<std::string> SplitDictationWords(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(' ', at);
    const size_t stop = end == std::string::npos ? text.size() : end;
    if (stop > at) words.push_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  return words;
}

std::vector<int> MatchDictationWords(const std::vector<std::string>& referenceWords,
                                     const std::vector<std::string>& typedWords) {
  std::vector<std::string> typed;
  typed.reserve(typedWords.size());
  for (const std::string& w : typedWords) typed.push_back(NormaliseDictationWord(w));
  std::vector<int> result;
  result.reserve(referenceWords.size());
  for (const std::string& reference : referenceWords) {
    const std::string r = NormaliseDictationWord(reference);
    // The loop does not stop at a match, so a later equal word overwrites an earlier one.
    int match = -1;
    for (size_t i = 0; i < typed.size(); ++i)
      if (typed[i] == r) match = int(i);
    result.push_back(match);
  }
  return result;
}

std::vector<std::string> DictationWordParts(const std::string& word) {
  std::string w = NormaliseDictationWord(word);
  // Dashes of every kind join or separate words as hyphens do.
  for (const char* dash : {"\u2010", "\u2011", "\u2012", "\u2013", "\u2014", "\u2015", "\u2212"}) ReplaceAll(w, dash, "-");
  // There is a last part to append to throughout, and a new one starts only when that is not
  // empty. Doubled or leading hyphens thus make no empty parts, and the check after the loop
  // removes the one a trailing hyphen leaves.
  std::vector<std::string> parts(1);
  for (const char c : w) {
    if (c == '-' || c == '/') {
      if (!parts.back().empty()) parts.emplace_back();
    } else if (Counts(c)) {
      parts.back() += c;
    }
  }
  if (parts.back().empty()) parts.pop_back();
  return parts;
}

std::vector<int> MatchDictationWordsInOrder(const std::vector<std::string>& referenceWords,
                                            const std::vector<std::string>& typedWords) {
  const Parts ref = AllParts(referenceWords);
  const Parts typed = AllParts(typedWords);
  const std::vector<long> match = MatchParts(ref.text, typed.text);
  // A word is shown when every part of it was matched.
  std::vector<int> result(referenceWords.size(), kNothingToType);
  for (size_t k = 0; k < match.size(); ++k) {
    // A word without parts keeps kNothingToType. Once a part is missing, -1 stays: "cold-hearted"
    // against a typed "cold" goes from 0 to -1, and a later matched part would not bring the word
    // back.
    int& entry = result[ref.word[k]];
    if (match[k] < 0)
      entry = -1;
    else if (entry != -1)
      entry = int(typed.word[size_t(match[k])]);
  }
  return result;
}

bool TitleGivesScriptAway(const std::string& title, const std::vector<std::string>& pieces) {
  std::vector<std::string> script;
  for (const std::string& piece : pieces)
    for (const std::string& word : SplitDictationWords(LineBreaksToSpaces(piece)))
      for (std::string& p : DictationWordParts(word)) script.push_back(std::move(p));
  std::vector<std::string> heading;
  for (const std::string& word : SplitDictationWords(LineBreaksToSpaces(title)))
    for (std::string& p : DictationWordParts(word)) heading.push_back(std::move(p));
  // The minimum of three counts parts, not words, so "well-known fact" reaches it. Shorter titles
  // could turn up in a script by chance.
  return HoldsRun(heading, script) || (heading.size() >= 3 && HoldsRun(script, heading));
}

std::string RevealedScriptText(const std::string& piece, const std::vector<int>& result, size_t firstWord) {
  // For "to be or" with the entries {0, -1, 2} the text becomes " to -- or ".
  std::string text = " ";
  size_t index = firstWord;
  for (const std::string& word : SplitDictationWords(piece)) {
    if (index >= result.size()) break;
    text += result[index] != -1 ? word : std::string(CharacterCount(word), '-');
    text += ' ';
    ++index;
  }
  return text;
}

std::string HiddenScriptText(const std::string& piece) {
  // A result of -1 for each word, split in the same way, hides the whole piece.
  return RevealedScriptText(piece, std::vector<int>(SplitDictationWords(piece).size(), -1), 0);
}

std::vector<std::string> RevealScriptWords(const std::vector<int>& result, const std::vector<std::string>& pieces) {
  std::vector<std::string> texts;
  texts.reserve(pieces.size());
  size_t k = 0;
  for (const std::string& piece : pieces) {
    // k is the number of words in the pieces before this one: with "to be" and "or not", the
    // second piece reads its entries from 2 on.
    texts.push_back(RevealedScriptText(piece, result, k));
    k += SplitDictationWords(piece).size();
  }
  return texts;
}

void Dictation::AppendScriptPiece(const std::string& piece) {
  m_dictationScript += piece;
  // The space keeps the last word of this piece apart from the first word of the next.
  m_dictationScript += ' ';
}

std::optional<std::vector<int>> Dictation::OnDictationCheck(const std::string* field,
                                                            const DictationContext& context) {
  // Kept before the check, so the text can be restored even when the check gives no result.
  // Without a field the earlier text stays and an empty one is checked.
  if (field) m_latestWords = *field;
  return DictationCheck(field ? *field : std::string(), context);
}

std::optional<std::vector<int>> Dictation::DictationCheck(const std::string& typed, const DictationContext& context) {
  if (context.tourRunning || context.recording || context.currentMemo < 0 || context.memoListEmpty ||
      m_dictationScript.empty())
    return std::nullopt;
  // The stored script itself is changed, so DictationScript returns it without line breaks from
  // then on.
  m_dictationScript = LineBreaksToSpaces(m_dictationScript);
  std::vector<std::string> reference = SplitDictationWords(m_dictationScript);
  // A script can be non-empty and still hold no word: appending an empty piece leaves a single
  // space.
  if (reference.empty()) return std::nullopt;
  for (std::string& w : reference) w = LowerAscii(w);
  std::vector<std::string> words = SplitDictationWords(LineBreaksToSpaces(typed));
  for (std::string& w : words) w = LowerAscii(w);
  return MatchDictationWordsInOrder(reference, words);
}

// Changes nothing in the state, so the same text can be restored again. The kept text is empty
// both before the first check and after a check of an empty field.
DictationRestore Dictation::OnRestoreDictation(const std::string* field) const {
  DictationRestore restore;
  if (!field)
    restore.message = dictation_messages::kFieldMissing;
  else if (m_latestWords.empty())
    restore.message = dictation_messages::kNothingKept;
  else if (!field->empty())
    restore.message = dictation_messages::kFieldNotEmpty;
  else
    restore.fieldText = m_latestWords;
  return restore;
}

// Works out the step without touching the list. Busy, no memo shown, an empty list and a memo
// already low all return quietly with change = false; only a memo number missing from the list
// gives a message.
PriorityStep LowerMemoPriority(const MemoList& memos, int currentMemo, bool busy) {
  PriorityStep step;
  if (busy || currentMemo < 0 || memos.Empty()) return step;
  const int position = memos.FindMarker(currentMemo);
  if (position == MemoList::kNotFound) {
    step.message = memo_messages::kNotFound;
    return step;
  }
  // Larger numbers mean lower priority, so one step down adds 1, and kPriorityLow is where it
  // stops.
  const int priority = memos.At(size_t(position)).Priority();
  if (priority >= kPriorityLow) return step;
  step.change = true;
  step.memoNumber = currentMemo;
  step.priority = priority + 1;
  return step;
}

}  // namespace kivrel
