// Which kind of file the learner opened, decided by its name, and the sound
// that goes with it.
#pragma once

#include <string>

namespace kivrel {

// m_openKind: what the memo list came from, and so what reading and saving do.
enum OpenKind : int { kOpenSound = 0, kOpenMemoFile = 1, kOpenOldMemo = 2, kOpenTranscript = 3 };

struct OpenTarget {
  int kind = kOpenSound;
  std::string soundPath;  // the WAV path
};

// The last occurrence anywhere in the path, case-sensitive, of ".wmo" (memo
// file), else ".txt" (old memo text), else ".trn" (transcript); the sound is
// the path before it + ".wav" (the session looks for it in another case when
// that one is not there). Any other path is itself the sound.
OpenTarget DecideOpenTarget(const std::string& path);

// The base path: the sound path before its last ".wav" in any case; false
// (and the whole path) when there is none.
bool BasePathOf(const std::string& soundPath, std::string* basePath);

}  // namespace kivrel
