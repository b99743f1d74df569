// Where the window keeps the take being recorded: the learner's cache folder,
// never the program's own folder (which, installed, is not theirs to write).
#pragma once

#include <optional>
#include <string>

namespace kivrel {

// `cacheHome`/kivrel, else `home`/.cache/kivrel (created when missing; empty
// or relative inputs are skipped). Nothing when neither can be written, and
// the recording file then goes to the current folder as "safe.wav".
std::optional<std::string> WritableRecordFolder(const std::string& cacheHome, const std::string& home);

// The same for this process: $XDG_CACHE_HOME and $HOME.
std::optional<std::string> RecordFolderOfThisProgram();

}  // namespace kivrel
