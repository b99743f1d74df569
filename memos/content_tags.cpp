/*
 * Classifies a memo text by the tags in it and reads what follows a tag: a name through TagValue,
 * or a script position through ParseScriptPieceRef. The functions keep no state and work on the
 * text alone.
 */
#include "content_tags.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kivrel {

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The whole word must be a number that fits a long: "12a" and overflow fail. An empty word is
// refused first, since strtol would stop at its end as if it had succeeded. A sign is accepted.
bool ParseDecimal(const std::string& word, long* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it.
  errno = 0;
  *value = std::strtol(word.c_str(), &end, 10);
  return *end == '\0' && errno != ERANGE && !IsWhite(word[0]);
}

}  // namespace

bool BeginsWithTag(const std::string& text, const char* tag) { return text.compare(0, std::strlen(tag), tag) == 0; }

bool ContainsTag(const std::string& text, const char* tag) { return text.find(tag) != std::string::npos; }

MemoContentKind ContentKind(const std::string& text) {
  if (BeginsWithTag(text, kSoundMemoTag)) return MemoContentKind::kSound;
  if (ContainsTag(text, kImageMemoTag)) return MemoContentKind::kImage;
  if (ContainsTag(text, kEslScriptTag)) return MemoContentKind::kScript;
  return MemoContentKind::kText;
}

std::string TagValue(const std::string& text, const char* tag) {
  const size_t at = text.find(tag);
  if (at == std::string::npos) return {};
  std::string value = text.substr(at + std::strlen(tag));
  while (!value.empty() && IsWhite(value.back())) value.pop_back();
  return value;
}

std::string MemoSideFilePath(const std::string& basePath, const std::string& name) { return basePath + "-" + name; }

bool ImageSizeAcceptable(int width, int height) {
  return width >= kImageMinWidth && width <= kImageMaxWidth && height >= kImageMinHeight &&
         height <= kImageMaxHeight;
}

std::optional<ScriptPieceRef> ParseScriptPieceRef(const std::string& text) {
  const size_t at = text.find(kEslScriptTag);
  if (at == std::string::npos) return std::nullopt;
  std::vector<std::string> words;
  std::string word;
  for (size_t i = at + std::strlen(kEslScriptTag); i <= text.size(); ++i) {
    if (i == text.size() || IsWhite(text[i])) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += text[i];
    }
  }
  ScriptPieceRef ref;
  if (words.size() != 3 || !ParseDecimal(words[0], &ref.line) || !ParseDecimal(words[1], &ref.first) ||
      !ParseDecimal(words[2], &ref.last))
    return std::nullopt;
  return ref;
}

}  // namespace kivrel
