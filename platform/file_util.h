// Small file operations with the guarantees the memo files need: a complete
// read, a write that is on the disk before it counts, and a replacement that
// never leaves the learner without either the old or the new file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kivrel {

enum class FileOp { kRead, kCreate, kWrite, kReplace, kRemove };

// Fault injection for tests: while a hook is set, an operation for which it
// returns true fails as if the system had refused it.
using FileFaultHook = std::function<bool(FileOp, const std::string& path)>;
void SetFileFaultHook(FileFaultHook hook);
// True when the hook makes `op` on `path` fail (for the writers in temp_file).
bool FileFaultInjected(FileOp op, const std::string& path);

class ScopedFileFault {
 public:
  explicit ScopedFileFault(FileFaultHook hook) { SetFileFaultHook(std::move(hook)); }
  ~ScopedFileFault() { SetFileFaultHook(nullptr); }
  ScopedFileFault(const ScopedFileFault&) = delete;
  ScopedFileFault& operator=(const ScopedFileFault&) = delete;
};

// Anything by that name, even a dangling link.
bool PathExists(const std::string& path);
// A regular file (after links) that could be opened for reading.
bool CanOpenForReading(const std::string& path);

// Every file Kivrel reads from the learner's folders is opened through these:
// they open regular files only, so a FIFO named like a memo file or a sound
// neither blocks the program nor feeds it without end, and a device is never
// read. -1 (or null) with errno set otherwise (EINVAL for a file that is not
// regular).
int OpenRegularFileForReading(const std::string& path);
std::FILE* FopenRegularForReading(const std::string& path);
// An existing regular file that could be opened for update (not read-only).
bool CanOpenForWriting(const std::string& path);

// False when the file is not a regular file or cannot be read to its end.
bool ReadWholeFile(const std::string& path, std::string* bytes);

enum class WriteResult { kOk, kCreateFailed, kWriteFailed };

// The start of the names of the temporary files written for `target`: its
// folder, then "." + its name + "." (the rest is the tag, the process number
// and six random characters; see temp_file.h).
// Such a name is hidden and cannot be the name of a sound, a memo file or
// any other file Kivrel derives from a sound's name.
std::string TemporaryPrefixFor(const std::string& target);

// The first half of WriteFileAtomically (temp_file.h), for a writer that
// checks something between the two: writes `bytes` to a new temporary file
// beside `target` (see TemporaryPrefixFor and CreateTemporaryBeside) and
// flushes it to the disk. Its path goes to *tempPath (also after kWriteFailed, when it holds
// an unknown part of the bytes).
WriteResult WriteTemporaryBeside(const std::string& target, std::string_view bytes, std::string* tempPath);

// Its second half: puts `from` in the place of `to` in one step (rename,
// through a symlink to its target): `to` is at every moment either the old
// file or the complete new one.
bool ReplaceFile(const std::string& from, const std::string& to);

bool RemoveFile(const std::string& path);

}  // namespace kivrel
