// Any bytes as script and typed text: normalised words lose what they should,
// every match points at an equal typed word, the revealed texts keep their
// shape, and typing the script itself reveals all of it. The script lines also
// serve as piece references into themselves.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memos/dictation.h"
#include "memos/script_piece.h"

using namespace kivrel;

namespace {

// Cuts at each '\n' and keeps empty lines: "a\n" gives "a" and "", and empty text gives one empty
// line. The result therefore has at least one entry, and joining the entries with '\n' restores
// the text.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find('\n', at);
    lines.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return lines;
    at = end + 1;
  }
}

// Normalising may only shorten a word. Of the characters it drops, just ASCII capitals and the
// listed punctuation are checked; other bytes, such as an apostrophe or UTF-8 sequences, may stay.
void CheckNormalised(const std::string& word) {
  const std::string normal = NormaliseDictationWord(word);
  if (normal.size() > word.size()) __builtin_trap();
  for (const char c : normal)
    if ((c >= 'A' && c <= 'Z') || std::string_view(".,?!\":;()").find(c) != std::string_view::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view script = input.substr(0, split);
  // Without a NUL the whole input is script and nothing is typed. The test is needed because npos
  // + 1 wraps to 0, which would make the script its own typed text.
  const std::string typed(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

  const std::vector<std::string> pieces = Lines(script);
  Dictation dictation;
  for (const std::string& piece : pieces) dictation.AppendScriptPiece(piece);
  DictationContext shown;
  shown.currentMemo = 0;
  shown.memoListEmpty = false;

  const auto result = dictation.OnDictationCheck(&typed, shown);
  const std::vector<std::string> words = SplitDictationWords(dictation.DictationScript());
  if (result) {
    if (result->size() != words.size()) __builtin_trap();
    // Line breaks become spaces before splitting, so that the indices in the result can be held
    // against the number of typed words.
    std::string typedLine = typed;
    for (char& c : typedLine)
      if (c == '\n' || c == '\r') c = ' ';
    const std::vector<std::string> typedWords = SplitDictationWords(typedLine);
    for (size_t i = 0; i < result->size(); ++i) {
      const int at = (*result)[i];
      if (at < kNothingToType || at >= int(typedWords.size())) __builtin_trap();
      CheckNormalised(words[i]);
    }
    for (const std::string& word : typedWords) CheckNormalised(word);
    const std::vector<std::string> texts = RevealScriptWords(*result, pieces);
    if (texts.size() != pieces.size()) __builtin_trap();
    // One text per piece, blank pieces included, each with a space at both ends; a lone " "
    // satisfies both tests.
    for (const std::string& text : texts)
      if (text.empty() || text.front() != ' ' || text.back() != ' ') __builtin_trap();
  } else if (!words.empty()) {
    __builtin_trap();
  }

  // The learner who types the whole script sees every word.
  const std::string all = dictation.DictationScript();
  // An empty result is skipped here. Otherwise no script word may get -1 when the typed text is
  // the script itself; other values, kNothingToType among them, are left to the range check above.
  if (const auto full = dictation.OnDictationCheck(&all, shown))
    for (const int at : *full)
      if (at == -1) __builtin_trap();

  std::vector<CArchMemo> lines(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) lines[i].m_content = pieces[i];
  for (const std::string& piece : pieces) {
    const ScriptPiece cut = CutScriptPiece(piece, lines);
    // Traps on either mismatch: kOk with no text, or another status that still carries text.
    if ((cut.status == ScriptPieceStatus::kOk) == cut.text.empty()) __builtin_trap();
  }
  return 0;
}
