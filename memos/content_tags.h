// Tags inside memo texts that make an item something other than plain text: a
// recorded take, a picture, or a piece of the episode's script.
#pragma once

#include <optional>
#include <string>

namespace kivrel {

inline constexpr const char* kSoundMemoTag = "[SoundMemo]=";
inline constexpr const char* kImageMemoTag = "[ImageMemo]=";
inline constexpr const char* kEslScriptTag = "[EslScript]=";

// Titles of memos that the program makes to hold a first take or picture.
inline constexpr const char* kSoundMemoTitle = "Create by Kivrel for SoundMemo";
inline constexpr const char* kImageMemoTitle = "Create by Kivrel for ImageMemo";

enum class MemoContentKind { kText, kSound, kImage, kScript };

bool BeginsWithTag(const std::string& text, const char* tag);
bool ContainsTag(const std::string& text, const char* tag);

// What an item shows: a take when the text begins with "[SoundMemo]=", a
// picture when it contains "[ImageMemo]=" (the picture wins over a script tag),
// a script piece when it contains "[EslScript]=", else plain text.
MemoContentKind ContentKind(const std::string& text);

// The text after the first occurrence of the tag, trailing white space
// removed: the take name or the picture name. Empty when the tag is absent.
std::string TagValue(const std::string& text, const char* tag);

// Side files of a memo: base path + "-" + name (a take's WAV, a PNG picture).
std::string MemoSideFilePath(const std::string& basePath, const std::string& name);

// Picture size limits in pixels, both ends included.
inline constexpr int kImageMinWidth = 20, kImageMaxWidth = 200;
inline constexpr int kImageMinHeight = 20, kImageMaxHeight = 100;
bool ImageSizeAcceptable(int width, int height);

// "[EslScript]=" followed by exactly three space-separated decimal numbers,
// all counted from 1: the script line, the first and the last character of the
// piece. Nothing when they are missing or not numbers; whether they lie inside
// the script is for the caller, who has the script.
struct ScriptPieceRef {
  long line = 0, first = 0, last = 0;
};
std::optional<ScriptPieceRef> ParseScriptPieceRef(const std::string& text);

}  // namespace kivrel
