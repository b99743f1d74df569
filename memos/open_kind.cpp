/*
 * Sorts an opened path into a kind by the suffixes found in it and derives the sound path, and
 * strips ".wav" from a sound path.
 */
#include "open_kind.h"

namespace kivrel {

OpenTarget DecideOpenTarget(const std::string& path) {
  static const struct {
    const char* suffix;
    int kind;
  } kSuffixes[] = {{".wmo", kOpenMemoFile}, {".txt", kOpenOldMemo}, {".trn", kOpenTranscript}};
  // The first suffix found wins: "a.txt.wmo" is a memo file with sound "a.txt.wav".
  for (const auto& s : kSuffixes) {
    const size_t at = path.rfind(s.suffix);
    if (at != std::string::npos) return {s.kind, path.substr(0, at) + ".wav"};
  }
  return {kOpenSound, path};
}

bool BasePathOf(const std::string& soundPath, std::string* basePath) {
  std::string lower = soundPath;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  const size_t at = lower.rfind(".wav");
  *basePath = at == std::string::npos ? soundPath : soundPath.substr(0, at);
  return at != std::string::npos;
}

}  // namespace kivrel
