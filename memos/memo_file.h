// Memo files: the memo list of a sound in a plain-text file beside it (base
// path + ".wmo", formerly ".txt"), CP932 with CR LF, one value a line. They
// hold months of a learner's notes, so reading and writing keep every byte of
// a file the Windows program wrote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memos/memo_list.h"
#include "memos/memo_positions.h"
#include "platform/log_sink.h"
#include "platform/prompter.h"

namespace kivrel {

// The first line of every memo file written.
inline constexpr const char* kMemoFileVersionLine = "Ver. 4.00";

struct MemoFileNames {
  std::string basePath;
  std::string memoFile;     // base + ".wmo"
  std::string oldMemoFile;  // base + ".txt"
};
// Reading finds the base path with ".wav" in any case, saving only with
// ".wav" exactly; false when the sound path has no such extension.
bool MemoFileNamesForReading(const std::string& soundPath, MemoFileNames* names);
bool MemoFileNamesForSaving(const std::string& soundPath, MemoFileNames* names);

// The file's bytes for a memo list.
std::string SerializeMemoFile(const MemoList& list);

struct MemoParseResult {
  bool headerOk = false;      // the first line held "Ver." and ended within 19 characters
  bool countOk = false;       // the number of memos stood alone on the next line
  bool complete = false;      // every memo the file announced was read to its end
  int memoExecutionSize = 0;  // execution size of the last parameter record kept (0 when none)
};
// Appends the memos of a memo file's bytes to `list`, numbering memos and
// items by position. A memo that the file ends inside, or whose item count
// cannot be read, is dropped; the ones before it stay. Counts must be plain
// numbers on lines of their own; the other numbers are taken as the C
// library's scanf would take them. Text lines turn the character references
// "&#xD;" (line break), "&#x26;" ('&') and "&#xHEX;" of characters CP932
// cannot hold back into their characters; any other '&' is itself.
// Appends the character reference "&#xHEX;" (upper-case hex digits) of
// `value`: how memo files and transcripts keep what CP932 cannot.
void AppendReference(std::string& out, uint32_t value);

MemoParseResult ParseMemoFile(std::string_view bytes, MemoList* list);

struct MemoReadResult {
  bool read = false;          // a memo file was read (see damaged)
  bool damaged = false;       // it ended early: only the complete memos were kept
  int memoExecutionSize = 0;  // for the CWavPara bound (m_memoExecutionSize); 0 when none
  std::string path;           // the file read
  std::vector<MarkerPlacement> markers;  // one per memo, in list order, for the overview strip
};

// Replaces `list` by the memos of the memo file that belongs to the sound:
// for openKind 0 the ".wmo" or, failing that, the ".txt"; for 1 the ".wmo";
// for 2 the ".txt"; for others none. With an empty sound path nothing
// happens; otherwise the list is emptied first, even when no file is read.
// Markers are placed for an overview strip of `strip` size. When the ".wmo"
// exists but was not read in full, the list remembers it
// (MemoList::UnreadMemoFile) so that saving asks before replacing it.
MemoReadResult ReadMemoFile(const std::string& soundPath, int openKind, CanvasSize strip, MemoList& list,
                            const LogSink& log);

enum class SaveOutcome {
  kNoSound,   // no sound open: nothing done, nothing reported
  kSaved,
  kDeclined,  // the learner kept the existing memo file
  kFailed,    // reported in the log; the memo file is as it was
};

// Writes the list to a new hidden temporary file beside the sound's memo file
// (".BASE.wmo.XXXXXX", a name no sound's file can have), which then takes the
// memo file's place in one step. After an import (openKind 2 or 3) an existing
// memo file is replaced only when the learner agrees; openKind becomes 1 once
// saving may replace it without asking. A memo file the list remembers as
// unread is likewise replaced only when the learner agrees, and is forgotten
// once saved over.
SaveOutcome SaveMemoFile(const std::string& soundPath, int* openKind, MemoList& list, Prompter& prompter,
                         const LogSink& log);

// The copy of memos not saved yet, kept beside the memo file (base path +
// ".wmo~", same format) while the learner works, so that a crash or a power
// cut loses nothing. Empty when the sound path has no ".wav".
std::string RecoveryCopyPath(const std::string& soundPath);
// Writes the list there through a hidden temporary file and a rename. False
// (and *error set) when it could not be written; the old copy then stays.
bool WriteRecoveryCopy(const std::string& soundPath, const MemoList& list, std::string* error);
// The recovery copy of the sound when one exists that is newer than its memo
// file (or there is no memo file); empty otherwise.
std::string NewerRecoveryCopy(const std::string& soundPath);
// Replaces `list` by the memos of a recovery copy, only when the copy could be
// read (header and count); the unread memo file the list remembers stays.
MemoReadResult ReadRecoveryCopy(const std::string& path, CanvasSize strip, MemoList& list, const LogSink& log);

}  // namespace kivrel
