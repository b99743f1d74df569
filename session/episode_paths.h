// Where the open episode's files are: decided once, when the episode opens,
// from the file as the learner named it. Every side file (memos, transcript,
// scripts, takes, the recovery copy) is found from here, so that an episode
// named "Up.WAV" keeps its own case everywhere.
#pragma once

#include <optional>
#include <string>

namespace kivrel {

struct EpisodePaths {
  std::string sound;  // the WAV as it is named on the disk
  std::string base;   // the sound's path without its ".wav" (of any case)

  bool Empty() const { return sound.empty(); }
  // A side file: the base and `suffix` (".wmo", ".trn", "-EditedScript.txt").
  std::string Side(const std::string& suffix) const { return base + suffix; }
};

// The paths of the episode whose sound is `soundPath`; nothing when the name
// has no ".wav" of any case.
std::optional<EpisodePaths> EpisodePathsFor(const std::string& soundPath);

// The sound that goes with a memo file or transcript whose base is `base`:
// "base.wav" when it is there, else the one file beside it named base + ".wav"
// in another case ("B.WAV"), else "base.wav" (which may be downloaded).
std::string SoundBeside(const std::string& base);

}  // namespace kivrel
