/*
 * Turns a sound's name into the base its side files share, and a base back into the sound on the
 * disk, preferring an exact ".wav" and otherwise scanning the folder for a single match in another
 * case.
 */
#include "session/episode_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <strings.h>

#include "memos/open_kind.h"

namespace kivrel {

std::optional<EpisodePaths> EpisodePathsFor(const std::string& soundPath) {
  EpisodePaths paths;
  if (soundPath.empty() || !BasePathOf(soundPath, &paths.base)) return std::nullopt;
  paths.sound = soundPath;
  return paths;
}

std::string SoundBeside(const std::string& base) {
  const std::string exact = base + ".wav";
  struct stat info {};
  if (::stat(exact.c_str(), &info) == 0) return exact;
  const size_t slash = base.find_last_of('/');
  // For "/B" the slash is at 0 and the folder has to be "/", because cutting before the slash
  // would leave an empty name.
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : base.substr(0, slash));
  const std::string stem = slash == std::string::npos ? base : base.substr(slash + 1);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return exact;
  std::string found;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // The stem must match exactly, case included, and only the four characters after it may vary:
    // "Up" takes "Up.WAV" but not "up.WAV".
    if (name.size() != stem.size() + 4 || name.compare(0, stem.size(), stem) != 0) continue;
    if (::strcasecmp(name.c_str() + stem.size(), ".wav") != 0) continue;
    found = (slash == std::string::npos ? name : base.substr(0, slash + 1) + name);
    ++matches;
  }
  ::closedir(dir);
  // Two sounds that differ only in the case of ".wav" are two episodes: the
  // exact name (to be fetched) is the one meant.
  return matches == 1 ? found : exact;
}

}  // namespace kivrel
