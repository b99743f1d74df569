#include "dictation.h"

#include <initializer_list>

#include "memos/memo_messages.h"

namespace kivrel {

namespace {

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

}  // namespace

std::string NormaliseDictationWord(const std::string& word) {
  std::string w = LowerAscii(word);
  ReplaceAll(w, "&amp;", "and");
  RemoveAll(w, {"&quot;", ".", ",", "?", "!", "\""});
  RemoveAll(w, {"\u201C", "\u201D"});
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
    int match = -1;
    for (size_t i = 0; i < typed.size(); ++i)
      if (typed[i] == r) match = int(i);
    result.push_back(match);
  }
  return result;
}

std::string RevealedScriptText(const std::string& piece, const std::vector<int>& result, size_t firstWord) {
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
  return RevealedScriptText(piece, std::vector<int>(SplitDictationWords(piece).size(), -1), 0);
}

std::vector<std::string> RevealScriptWords(const std::vector<int>& result, const std::vector<std::string>& pieces) {
  std::vector<std::string> texts;
  texts.reserve(pieces.size());
  size_t k = 0;
  for (const std::string& piece : pieces) {
    texts.push_back(RevealedScriptText(piece, result, k));
    k += SplitDictationWords(piece).size();
  }
  return texts;
}

void Dictation::AppendScriptPiece(const std::string& piece) {
  m_dictationScript += piece;
  m_dictationScript += ' ';
}

std::optional<std::vector<int>> Dictation::OnDictationCheck(const std::string* field,
                                                            const DictationContext& context) {
  if (field) m_latestWords = *field;
  return DictationCheck(field ? *field : std::string(), context);
}

std::optional<std::vector<int>> Dictation::DictationCheck(const std::string& typed, const DictationContext& context) {
  if (context.tourRunning || context.recording || context.currentMemo < 0 || context.memoListEmpty ||
      m_dictationScript.empty())
    return std::nullopt;
  m_dictationScript = LineBreaksToSpaces(m_dictationScript);
  std::vector<std::string> reference = SplitDictationWords(m_dictationScript);
  if (reference.empty()) return std::nullopt;
  for (std::string& w : reference) w = LowerAscii(w);
  std::vector<std::string> words = SplitDictationWords(LineBreaksToSpaces(typed));
  for (std::string& w : words) w = LowerAscii(w);
  return MatchDictationWords(reference, words);
}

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

PriorityStep LowerMemoPriority(const MemoList& memos, int currentMemo, bool busy) {
  PriorityStep step;
  if (busy || currentMemo < 0 || memos.Empty()) return step;
  const int position = memos.FindMarker(currentMemo);
  if (position == MemoList::kNotFound) {
    step.message = memo_messages::kNotFound;
    return step;
  }
  const int priority = memos.At(size_t(position)).Priority();
  if (priority >= kPriorityLow) return step;
  step.change = true;
  step.memoNumber = currentMemo;
  step.priority = priority + 1;
  return step;
}

}  // namespace kivrel
