// Small file operations with the guarantees the memo files need: a complete
// read, a write that is on the disk before it counts, and a replacement that
// never leaves the learner without either the old or the new file.
#pragma once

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

class ScopedFileFault {
 public:
  explicit ScopedFileFault(FileFaultHook hook) { SetFileFaultHook(std::move(hook)); }
  ~ScopedFileFault() { SetFileFaultHook(nullptr); }
  ScopedFileFault(const ScopedFileFault&) = delete;
  ScopedFileFault& operator=(const ScopedFileFault&) = delete;
};

// Anything by that name, even a dangling link.
bool PathExists(const std::string& path);
bool CanOpenForReading(const std::string& path);
// An existing regular file that could be opened for update (not read-only).
bool CanOpenForWriting(const std::string& path);

// False when the file cannot be opened or read to its end.
bool ReadWholeFile(const std::string& path, std::string* bytes);

enum class WriteResult { kOk, kCreateFailed, kWriteFailed };
// Creates or truncates `path`, writes `bytes` and flushes them to the disk.
// After kWriteFailed the file holds an unknown part of the bytes.
WriteResult WriteFileDurably(const std::string& path, std::string_view bytes);

// Puts `from` in the place of `to` in one step (rename): `to` is at every
// moment either the old file or the complete new one.
bool ReplaceFile(const std::string& from, const std::string& to);

bool RemoveFile(const std::string& path);

}  // namespace kivrel
