// Writing a file through a temporary: the permissions a new or replaced file
// gets, symlinks, and what RemoveStaleTemporaries may take away.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <utime.h>

#include "platform/temp_file.h"
#include "support/loopback_server.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

int ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Restores the umask a test changed.
struct UmaskScope {
  explicit UmaskScope(mode_t mask) : previous(::umask(mask)) {}
  ~UmaskScope() { ::umask(previous); }
  mode_t previous;
};

// A process number that belongs to no process: a child that has been reaped.
pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace

TEST(WriteFileAtomically, NewFilesTakeTheUmaskAndReplacedFilesKeepTheirMode) {
  ScratchFolder dir("atomic");
  const struct {
    mode_t umask;
    int existing;  // -1: no file there before
    int expected;
  } cases[] = {{022, -1, 0644}, {077, -1, 0600}, {002, -1, 0664}, {022, 0600, 0600}, {077, 0644, 0644},
               {0, 0640, 0640}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = dir.Path("file" + std::to_string(n++) + ".wmo");
    if (c.existing >= 0) {
      ASSERT_TRUE(WriteFileBytes(path, "old"));
      ASSERT_EQ(::chmod(path.c_str(), mode_t(c.existing)), 0);
    }
    UmaskScope scope(c.umask);
    std::string reason;
    ASSERT_TRUE(WriteFileAtomically(path, "new", Placement::kReplace, &reason)) << reason;
    EXPECT_EQ(ModeOf(path), c.expected) << "umask " << c.umask << ", existing " << c.existing;
    EXPECT_EQ(ReadFileBytes(path), "new");
  }
}

TEST(WriteFileAtomically, ALinkStaysALinkAndItsFileIsReplacedInItsOwnFolder) {
  ScratchFolder dir("atomic"), elsewhere("synced");
  const std::string target = elsewhere.Path("talk.wmo"), link = dir.Path("talk.wmo");
  ASSERT_TRUE(WriteFileBytes(target, "old"));
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // A relative link through a second link.
  ASSERT_EQ(::symlink("talk.wmo", dir.Path("again.wmo").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomically(dir.Path("again.wmo"), "new"));
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat(dir.Path("again.wmo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(target), "new");
  EXPECT_EQ(ModeOf(target), 0600);
  EXPECT_EQ(WriteTargetOf(dir.Path("again.wmo")), target);

  // A dangling link makes its file; kKeepExisting never replaces one.
  ASSERT_EQ(::symlink(elsewhere.Path("new.wmo").c_str(), dir.Path("dangling.wmo").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomically(dir.Path("dangling.wmo"), "made", Placement::kKeepExisting));
  EXPECT_EQ(ReadFileBytes(elsewhere.Path("new.wmo")), "made");
  std::string reason;
  EXPECT_FALSE(WriteFileAtomically(link, "again", Placement::kKeepExisting, &reason));
  EXPECT_EQ(ReadFileBytes(target), "new");
  EXPECT_NE(reason.find("File exists"), std::string::npos) << reason;

  // Nothing but the files themselves is left in either folder.
  EXPECT_EQ(RemoveStaleTemporaries(dir.Root(), 0), 0);
  EXPECT_EQ(RemoveStaleTemporaries(elsewhere.Root(), 0), 0);
}

TEST(WriteFileAtomically, AFailureLeavesTheFileAsItWasAndNoTemporary) {
  ScratchFolder dir("atomic");
  // A folder where the file should be: the rename over it fails.
  ASSERT_EQ(::mkdir(dir.Path("taken.wmo").c_str(), 0700), 0);
  std::string reason;
  EXPECT_FALSE(WriteFileAtomically(dir.Path("taken.wmo"), "new", Placement::kReplace, &reason));
  EXPECT_EQ(reason.rfind("cannot replace it: ", 0), 0u) << reason;
  EXPECT_FALSE(WriteFileAtomically(dir.Path("none/x.wmo"), "new", Placement::kReplace, &reason));
  EXPECT_EQ(reason, "cannot create a file beside it: No such file or directory");
  EXPECT_EQ(RemoveStaleTemporaries(dir.Root(), 0), 0);
}

// A temporary is removed when its process is gone or it is old; a live
// process's fresh temporary, a look-alike of the learner's, a link and a
// folder are left alone.
TEST(RemoveStaleTemporaries, DeadOrOldGoLiveAndForeignStay) {
  ScratchFolder dir("stale");
  const std::string live = std::to_string(long(::getppid())), dead = std::to_string(long(DeadPid()));
  const struct {
    std::string name;
    bool old;
    bool removed;
  } cases[] = {
      {".talk.wmo.tmp-" + dead + "-Ab12Cd", false, true},
      {".ep.mp3.part-" + dead, false, true},
      {".talk.wmo.tmp-" + live + "-Ab12Cd", false, false},
      {".talk.wmo.tmp-" + live + "-Zz99Yy", true, true},
      {".ep.mp3.part-" + live, false, false},
      {".talk.wmo.Ab12Cd", false, false},  // before the process number: only when old
      {".talk.wmo.Ef34Gh", true, true},
      {".notes.doc.Ab12Cd", true, false},  // not a file Kivrel writes
      {".talk.wmo.tmp-" + dead + "-toolong", false, false},
      {"talk.wmo.tmp-" + dead + "-Ab12Cd", false, false},  // not hidden
      {".talk.wmo", true, false},
  };
  const time_t longAgo = std::time(nullptr) - 2 * kStaleTemporaryAge_seconds;
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteFileBytes(dir.Path(c.name), "x"));
    if (c.old) {
      const utimbuf times{longAgo, longAgo};
      ASSERT_EQ(::utime(dir.Path(c.name).c_str(), &times), 0);
    }
  }
  // Never a folder or a link, even with one of our names.
  ASSERT_EQ(::mkdir(dir.Path(".a.wmo.tmp-" + dead + "-Ab12Cd").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("/etc/hostname", dir.Path(".b.wmo.tmp-" + dead + "-Ab12Cd").c_str()), 0);

  int expected = 0;
  for (const auto& c : cases) expected += c.removed;
  EXPECT_EQ(RemoveStaleTemporaries(dir.Root()), expected);
  for (const auto& c : cases) EXPECT_EQ(FileExists(dir.Path(c.name)), !c.removed) << c.name;
  EXPECT_TRUE(FileExists(dir.Path(".a.wmo.tmp-" + dead + "-Ab12Cd")));
  struct stat st;
  EXPECT_EQ(::lstat(dir.Path(".b.wmo.tmp-" + dead + "-Ab12Cd").c_str(), &st), 0);
  ::rmdir(dir.Path(".a.wmo.tmp-" + dead + "-Ab12Cd").c_str());
}
