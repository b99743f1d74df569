// Where the window keeps the recording file. The program's own folder comes
// first, as on a learner's desktop where the program lives in a folder of its
// own; once installed system-wide that folder is read-only, and recording
// must still work, so the learner's cache folder takes its place.
#pragma once

#include <optional>
#include <string>

namespace kivrel {

// The first folder of these that can be written into: `programFolder`, then
// `cacheHome`/kivrel, then `home`/.cache/kivrel (the last two are created when
// missing; empty inputs are skipped). Nothing when none can be written, and
// the recording file then goes to the current folder as "safe.wav".
std::optional<std::string> WritableRecordFolder(const std::optional<std::string>& programFolder,
                                                const std::string& cacheHome, const std::string& home);

// The same for this process: its own folder, $XDG_CACHE_HOME and $HOME.
std::optional<std::string> RecordFolderOfThisProgram();

}  // namespace kivrel
