// How Kivrel writes a file of the learner's: under a temporary name beside it
// (same folder, so the rename is one step), flushed to the disk, then renamed
// over it. Every writer goes through here, so that they all keep the same
// promises:
//  - the file is at every moment either as it was or complete; a failure
//    (full disk, read-only folder, a signal) never truncates it;
//  - a new file gets 0666 less the umask, as any program's would; a
//    replaced file keeps the permissions the learner gave it;
//  - a symlink stays a symlink: the file it names is replaced, in its own
//    folder (a memo file kept in a synced folder and linked beside the sound
//    stays in that folder);
//  - the temporary's name carries our process number, so that what a killed
//    process left behind is recognised and removed later
//    (RemoveStaleTemporaries).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace kivrel {

// The file that a write to `path` changes: through any symlinks to the path
// they finally name (also when that does not exist yet); `path` itself when
// it is no link.
std::string WriteTargetOf(const std::string& path);

// Creates ".NAME.TAG-PID-XXXXXX" beside WriteTargetOf(path), exclusively and
// without following a link, with the permissions described above. Returns its
// descriptor with the name in *tempPath; -1 with errno set when it cannot be
// made.
int CreateTemporaryBeside(const std::string& path, const std::string& tag, std::string* tempPath);

enum class Placement { kReplace, kKeepExisting };

// Gives the finished file `temp` the name WriteTargetOf(path). kKeepExisting
// never replaces a file that is there (a hard link fails where a rename would
// replace; a plain rename on file systems without links, after a check). The
// folder is synced so that the new name itself survives a crash. False with
// errno set otherwise; `temp` is then left for the caller.
bool PlaceTemporary(const std::string& temp, const std::string& path, Placement placement);

// The one call for a file written in one piece: `bytes` through a temporary to
// `path`. False with errno set on any failure (no temporary left, `path` as it
// was); *reason then says why in words when given.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         Placement placement = Placement::kReplace, std::string* reason = nullptr);

// The same for a file written piece by piece (a CSV, a picture, a dump): a
// stream on the temporary, placed by Commit. An object that goes away
// without a Commit removes its temporary and leaves `path` as it was.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter() { Abort(); }
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // False with errno set when the temporary cannot be made.
  bool Open(const std::string& path, const std::string& tag = "tmp", Placement placement = Placement::kReplace);
  std::FILE* Stream() const { return m_stream; }
  const std::string& TemporaryPath() const { return m_temp; }
  // Flushes, syncs and closes the stream, then places the file. False with
  // errno set (and the temporary removed) when anything failed, a write
  // before it included.
  bool Commit();
  void Abort();

 private:
  std::string m_path, m_temp;
  Placement m_placement = Placement::kReplace;
  std::FILE* m_stream = nullptr;
};

// The old names, kept for their callers.
inline bool WriteThroughTemporary(const std::string& path, std::string_view bytes) {
  return WriteFileAtomically(path, bytes);
}
inline bool PlaceWithoutReplacing(const std::string& temp, const std::string& path) {
  return PlaceTemporary(temp, path, Placement::kKeepExisting);
}

// Temporaries that a process of ours left in `folder` when it was killed:
// ".NAME.TAG-PID-XXXXXX" and downloads' ".NAME.part-PID" whose process is
// gone, and any of our temporaries older than `safeAge_seconds` (names from
// before the process number was in them included). Only regular files of
// ours are removed; a live process's temporary is never touched. Returns how
// many were removed. Call it when an episode is opened or a command is about
// to write into a folder.
constexpr long kStaleTemporaryAge_seconds = 12 * 3600;
int RemoveStaleTemporaries(const std::string& folder, long safeAge_seconds = kStaleTemporaryAge_seconds);
// The same for the folder that holds `file`.
int RemoveStaleTemporariesBeside(const std::string& file);

// True when `name` (a file name without folder) is one of our temporaries;
// *pid is its process number, 0 when its name has none.
bool IsOurTemporaryName(const std::string& name, pid_t* pid);

}  // namespace kivrel
