// Saving memos onto a disk that is full or mounted read-only: the learner's
// memo file stays exactly as it was, the failure is said, and once the disk
// has room again the same memos save. As root the disk is a real small tmpfs;
// elsewhere the file layer is made to refuse in the same way.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

#include "memo_test_util.h"
#include "memos/memo_file.h"
#include "memos/memo_messages.h"
#include "memos/open_kind.h"
#include "platform/file_util.h"
#include "small_filesystem.h"

using namespace kivrel;
using namespace kivrel_test;
namespace msg = kivrel::memo_messages;

namespace {

// Enough memos that their file is larger than any leftover block of the disk.
MemoList ManyMemos() {
  MemoList list;
  for (int n = 0; n < 60; ++n) {
    Memo m;
    m.m_param.m_content = "    ///// wave file parameter /////     \n[SampleFreq]=44100 ";
    m.m_param.m_executionSize = 441000;
    m.m_param.m_memoNo = n;
    m.m_marker.m_content = kMarkerText;
    m.m_marker.m_memoNo = n;
    for (int i = 0; i < 4; ++i) {
      CArchMemo item;
      item.m_content = "item " + std::to_string(i) + " of memo " + std::to_string(n) + std::string(120, 'x');
      item.m_memoNo = n;
      item.m_itemNo = i;
      m.m_items.push_back(item);
    }
    list.Append(m);
  }
  return list;
}

enum class Trouble { kDiskFull, kReadOnly };

struct Case {
  const char* name;
  Trouble trouble;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class MemoSaveFaults : public ::testing::TestWithParam<Case> {};

TEST_P(MemoSaveFaults, OldFileStaysTheMessageIsLoggedAndALaterSaveWorks) {
  const Case& c = GetParam();
  SmallFilesystem disk(256 * 1024, "memosave");
  ASSERT_TRUE(disk.Usable());
  const std::string sound = disk.Path("talk.wav");
  const std::string wmo = disk.Path("talk.wmo");
  const std::string tempPrefix = TemporaryPrefixFor(wmo);
  const std::string old = ReadBytes(Fixture("talk.wmo"));
  ASSERT_FALSE(old.empty());
  ASSERT_TRUE(WriteBytes(wmo, old));
  MemoList list = ManyMemos();

  std::unique_ptr<ScopedFileFault> injected;
  if (disk.Mounted()) {
    std::cout << "[ faults   ] " << c.name << " on a real tmpfs\n";
    ASSERT_TRUE(c.trouble == Trouble::kDiskFull ? disk.Fill() : disk.MakeReadOnly());
  } else {
    std::cout << "[ faults   ] " << c.name << " injected in the file layer (cannot mount here)\n";
    // What the system says on each disk: a full one takes the new file's name
    // but not its bytes; a read-only one takes neither.
    const Trouble trouble = c.trouble;
    injected = std::make_unique<ScopedFileFault>([=](FileOp op, const std::string& path) {
      const bool temp = path.rfind(tempPrefix, 0) == 0;
      if (trouble == Trouble::kDiskFull) return op == FileOp::kWrite && temp;
      return (op == FileOp::kCreate && temp) || (op == FileOp::kWrite && path == wmo) || op == FileOp::kReplace ||
             op == FileOp::kRemove;
    });
  }

  CollectedLog log;
  ScriptedPrompter prompter;
  int kind = kOpenMemoFile;
  EXPECT_EQ(SaveMemoFile(sound, &kind, list, prompter, log.Sink()), SaveOutcome::kFailed);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{msg::kCannotSave});
  EXPECT_EQ(ReadBytes(wmo), old);
  // No half-written copy is left to be taken for the memos later.
  EXPECT_TRUE(PathsStartingWith(tempPrefix).empty());
  EXPECT_TRUE(prompter.Asked().empty());

  // Room again: the very same save goes through.
  injected.reset();
  if (disk.Mounted()) {
    if (c.trouble == Trouble::kDiskFull)
      disk.Free();
    else
      ASSERT_TRUE(disk.MakeWritable());
  }
  log.lines.clear();
  EXPECT_EQ(SaveMemoFile(sound, &kind, list, prompter, log.Sink()), SaveOutcome::kSaved);
  EXPECT_EQ(ReadBytes(wmo), SerializeMemoFile(list));
  EXPECT_TRUE(PathsStartingWith(tempPrefix).empty());
}

INSTANTIATE_TEST_SUITE_P(Disks, MemoSaveFaults,
                         ::testing::Values(Case{"full disk", Trouble::kDiskFull},
                                           Case{"read-only disk", Trouble::kReadOnly}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.trouble == Trouble::kDiskFull ? std::string("DiskFull")
                                                                           : std::string("ReadOnly");
                         });

}  // namespace
