// Files that take their real name only when complete: written under a
// temporary name beside the target (same folder, so the rename is one step)
// and renamed at the end.
#pragma once

#include <string>
#include <string_view>

namespace kivrel {

// Creates a new file beside `path` named ".NAME.TAG-XXXXXX" (exclusively,
// mode 0644) and returns its descriptor with the name in `tempPath`; -1 with
// errno set when it cannot be made.
int CreateTemporaryBeside(const std::string& path, const std::string& tag, std::string* tempPath);

// Writes `bytes` to such a file, flushes it to the disk and renames it to
// `path`: `path` is then either as it was or complete. False (and no
// temporary file left) on any failure.
bool WriteThroughTemporary(const std::string& path, std::string_view bytes);

// Gives the finished file `temp` the name `path` only if that name is free (a
// hard link cannot replace a file where a rename would; a plain rename where
// the file system has no links). False with errno set otherwise; `temp` is
// removed either way once placed.
bool PlaceWithoutReplacing(const std::string& temp, const std::string& path);

}  // namespace kivrel
