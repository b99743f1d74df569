// The window when the world outside fails: a disk that is full or read-only
// under the memo save, a download cut off, a decoder that crashes, the sound
// file deleted while it is open, a recording device that goes away. Each time
// the learner reads why, nothing already saved is lost, and the next command
// works.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "analysis/wav_para.h"
#include "app/frame_sound.h"
#include "app/ui_text.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"
#include "memo_fixture.h"
#include "memos/memo_file.h"
#include "memos/memo_messages.h"
#include "memos/small_filesystem.h"
#include "platform/file_util.h"
#include "sound/sound_test_support.h"
#include "support/loopback_server.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

const char kCannotSave[] = "メモ を保存できません。";
const char kLoadFailed[] = "ファイルの読み込みに失敗しました。";

std::string Slurp(const std::string& path) { return ReadFileBytes(path); }

// The temporary files that saves left beside `target`.
std::vector<std::string> TemporaryFilesOf(const std::string& target) {
  const std::string prefix = TemporaryPrefixFor(target);
  const size_t slash = prefix.find_last_of('/');
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(prefix.substr(0, slash), ignored))
    if (entry.path().string().rfind(prefix, 0) == 0) found.push_back(entry.path().string());
  return found;
}

// Puts a sound system in place for one test and always takes it out again.
class UseSoundSystem {
 public:
  explicit UseSoundSystem(SoundSystem* system) { SetDefaultSoundSystem(system); }
  ~UseSoundSystem() { SetDefaultSoundSystem(nullptr); }
};

class FaultWindow : public FrameTest {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    // Our stand-in programs first, then clipfetch as an installed Kivrel has
    // it beside lame, then the system.
    ::setenv("PATH",
             (programs.path() + ":" + std::string(KIVREL_BINARY_DIR) + "/tools/clipfetch:" + oldPath).c_str(), 1);
    FrameTest::SetUp();
  }
  void TearDown() override {
    FrameTest::TearDown();
    ::setenv("PATH", oldPath.c_str(), 1);
  }

  std::string WriteMemoFile(const std::string& path, const std::vector<Memo>& memos) {
    MemoList list;
    for (const Memo& m : memos) list.Append(m);
    const std::string bytes = SerializeMemoFile(list);
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return bytes;
  }
  bool LoggedSince(size_t from, const std::string& text) const {
    for (const std::string& line : LogSince(from))
      if (line == text) return true;
    return false;
  }
  bool Mp3ChainIdle() const { return !frame->Mp3ChainRunning(); }
  // The window still opens and shows a sound.
  void ExpectTheWindowWorks() {
    Open(SamplePath());
    EXPECT_TRUE(frame->SoundReady());
    Button(kIdStepRight);
    EXPECT_TRUE(frame->SoundReady());
  }

  std::string oldPath;
  TempDir dir{"faultwin"};
  TempDir programs{"fakeprog"};
};

TEST_F(FaultWindow, MemoSaveOnAFullOrReadOnlyDiskKeepsTheFileAndTheWindowGoesOn) {
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "full disk" : "read-only disk");
    SmallFilesystem disk(2 << 20, "memowin");
    ASSERT_TRUE(disk.Usable());
    const std::string wmo = disk.Path("talk.wmo");
    WriteTone(disk.Path("talk.wav"), 220500, 44100);  // 441 KB of the 2 MB
    const std::string old = WriteMemoFile(wmo, {MakeMemo("first", 0.2f, 0), MakeMemo("second", 0.6f, 1)});
    Open(wmo);
    ASSERT_TRUE(frame->SoundReady());
    ASSERT_EQ(frame->Memos().Count(), 2u);
    AddMemoByRequest(300, 60, "third");
    ASSERT_EQ(frame->Memos().Count(), 3u);

    std::unique_ptr<ScopedFileFault> injected;
    if (disk.Mounted()) {
      std::cout << "[ faults   ] memo save on a real tmpfs\n";
      ASSERT_TRUE(full ? disk.Fill() : disk.MakeReadOnly());
    } else {
      std::cout << "[ faults   ] memo save with the refusal injected (cannot mount here)\n";
      const std::string tempPrefix = TemporaryPrefixFor(wmo);
      injected = std::make_unique<ScopedFileFault>([=](FileOp op, const std::string& path) {
        const bool temp = path.rfind(tempPrefix, 0) == 0;
        return full ? op == FileOp::kWrite && temp : op == FileOp::kCreate && temp;
      });
    }
    size_t before = LogCount();
    Button(kIdSave);
    EXPECT_TRUE(LoggedSince(before, kCannotSave));
    EXPECT_EQ(Slurp(wmo), old);
    EXPECT_TRUE(TemporaryFilesOf(wmo).empty());
    // Everything else still answers: the span moves, the memos are all there.
    Button(kIdStepRight);
    EXPECT_TRUE(frame->SoundReady());
    EXPECT_EQ(frame->Memos().Count(), 3u);

    // Room again: the same memos save.
    injected.reset();
    if (disk.Mounted()) {
      if (full)
        disk.Free();
      else
        ASSERT_TRUE(disk.MakeWritable());
    }
    before = LogCount();
    Button(kIdSave);
    EXPECT_TRUE(LoggedSince(before, wmo + " メモ を保存しました。"));
    EXPECT_EQ(Slurp(wmo), SerializeMemoFile(frame->Memos()));
    // Let go of the sound on the small disk before it goes.
    Open(SamplePath());
  }
}

TEST_F(FaultWindow, DownloadCutOffInTheMiddleLeavesNoPieceBehind) {
  TempDir web("faultweb");
  LoopbackServer server(web.path());
  ASSERT_TRUE(server.Running());
  const std::string base = dir.File("ep");
  ASSERT_TRUE(WriteFileBytes(base + "-Mp3Url.txt", "[Mp3]=" + server.Url("truncated/ep.mp3") + "\r\n"));
  const std::string memos = WriteMemoFile(base + ".wmo", {MakeMemo("kept", 0.5f, 0)});
  prompter->questions.AddAnswer(PromptAnswer::kYes);  // download it
  const size_t before = LogCount();
  Open(base + ".wav");
  ASSERT_TRUE(PumpUntil([&] { return Mp3ChainIdle(); }, 60));
  EXPECT_TRUE(LoggedSince(before, "error code = download failed.\n"));
  // A cut MP3 would later pass for a whole one.
  EXPECT_FALSE(FileExists(base + ".mp3"));
  EXPECT_FALSE(FileExists(base + ".wav"));
  EXPECT_EQ(Slurp(base + ".wmo"), memos);
  EXPECT_EQ(prompter->questions.Unexpected(), 0);
  ExpectTheWindowWorks();
}

TEST_F(FaultWindow, DecoderThatCrashesLeavesTheMp3AndNoHalfWav) {
  // A decoder that writes the start of its output and then dies of a signal.
  const std::string lame = programs.File("lame");
  ASSERT_TRUE(WriteFileBytes(lame,
                             "#!/bin/sh\n"
                             "ulimit -c 0\n"
                             ": > \"$0.ran\"\n"
                             "for last; do :; done\n"
                             "printf 'RIFF' > \"$last\"\n"
                             "kill -SEGV $$\n"));
  ASSERT_EQ(::chmod(lame.c_str(), 0755), 0);
  const std::string base = dir.File("ep");
  // An MPEG frame header, so that it is offered to the decoder at all.
  const std::string mp3 = std::string("\xFF\xFB\x90\x64", 4) + std::string(20000, '\xff');
  ASSERT_TRUE(WriteFileBytes(base + ".mp3", mp3));
  const std::string memos = WriteMemoFile(base + ".wmo", {MakeMemo("kept", 0.5f, 0)});
  prompter->questions.AddAnswer(PromptAnswer::kYes);  // decode it
  const size_t before = LogCount();
  Open(base + ".wav");
  ASSERT_TRUE(PumpUntil([&] { return Mp3ChainIdle(); }, 60));
  EXPECT_TRUE(FileExists(lame + ".ran"));  // ours, not the system's
  EXPECT_TRUE(LoggedSince(before, "error code = decode failed.\n"));
  EXPECT_FALSE(FileExists(base + ".wav"));
  EXPECT_EQ(Slurp(base + ".mp3"), mp3);
  EXPECT_EQ(Slurp(base + ".wmo"), memos);
  EXPECT_FALSE(frame->SoundReady());
  EXPECT_EQ(prompter->questions.Unexpected(), 0);
  ExpectTheWindowWorks();
}

TEST_F(FaultWindow, SoundFileDeletedWhileOpenStillPlaysCalculatesAndMovesThenRefusesToReopen) {
  FakeSoundSystem system;
  UseSoundSystem use(&system);
  const std::string wav = WriteTone(dir.File("lesson.wav"), 1000000, 44100);
  const std::string memos = WriteMemoFile(dir.File("lesson.wmo"), {MakeMemo("kept", 0.5f, 0)});
  Open(wav);
  ASSERT_TRUE(frame->SoundReady());
  ASSERT_EQ(std::remove(wav.c_str()), 0);

  // What was read stays with the window: a range plays, the image is computed,
  // and the next block comes from the file still open.
  Tick("mute", false);
  Canvas(kStretchCanvas).m_playStart = 1000;
  Canvas(kStretchCanvas).m_playLength = 22050;
  CanvasAsks(WindowCommand::kPlay);
  Playback& playback = frame->Sound().Play();
  ASSERT_TRUE(playback.Sound());
  ASSERT_TRUE(PumpUntil([&] { return !playback.Sound()->IsPlaying(); }, 20));
  EXPECT_GE(system.Played().size(), 22050u);
  CanvasAsks(WindowCommand::kTimeFrequency);
  ASSERT_TRUE(PumpUntil([&] { return !frame->IsCalculationRunning(); }));
  EXPECT_TRUE(frame->ImageIsCurrent());
  Type("jump", "441000");
  Button(kIdJumpRight);
  EXPECT_EQ(frame->SoundAnalysis()->m_startPos, 441000);
  EXPECT_TRUE(frame->SoundReady());

  // Continuous play streams from the file by its name: it is gone.
  size_t before = LogCount();
  Button(kIdContinuousPlay);
  EXPECT_FALSE(playback.ContinuousPlayRunning());
  EXPECT_FALSE(frame->StreamPlayRunning());
  EXPECT_TRUE(LoggedSince(before, kLoadFailed));

  // Opening it again says why it cannot.
  before = LogCount();
  Open(wav);
  EXPECT_TRUE(LoggedSince(before, "wav file, not exist"));
  // The open stops there; what the window had read stays on show.
  EXPECT_TRUE(frame->SoundReady());
  EXPECT_EQ(Slurp(dir.File("lesson.wmo")), memos);
  EXPECT_EQ(prompter->questions.Unexpected(), 0);
  ExpectTheWindowWorks();
}

TEST_F(FaultWindow, RecordingDeviceThatGoesAwayKeepsTheEarlierTakesAndSaysSo) {
  FakeSoundSystem system;
  UseSoundSystem use(&system);
  WavSpec spec;
  ASSERT_TRUE(WriteFile(dir.File("lesson.wav"), MakeWavBytes(spec, Signature(50000))));
  WriteMemoFile(dir.File("lesson.wmo"), {MakeMemo("kept", 0.5f, 0)});
  Open(dir.File("lesson.wav"));
  ASSERT_TRUE(frame->SoundReady());
  Choose("method", kOverlapping);
  Recorder& recorder = frame->Sound().Record();
  auto record = [&] {
    Button(kIdRec);
    ASSERT_TRUE(recorder.SoundFile());
    ASSERT_TRUE(PumpUntil([&] { return recorder.SoundFile()->IsStopped(); }, 20));
    recorder.OnRecordStreamTimer();
    EXPECT_FALSE(Busy(kBusyRecording));
  };

  record();
  ASSERT_EQ(Control<wxChoice>("takes").GetCount(), 1u);
  const std::string first = dir.File("lesson-" + Utf8(Control<wxChoice>("takes").GetString(0)));
  const std::vector<uint8_t> firstBytes = ReadBytes(first);
  ASSERT_GT(firstBytes.size(), 44u);
  // Takes are named to the second.
  const std::string firstName = Utf8(Control<wxChoice>("takes").GetString(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));

  // The device stops answering a little way into the next take.
  system.shared->failAfterFrames = 30000;
  const size_t before = LogCount();
  record();
  EXPECT_TRUE(LoggedSince(before, "record device lost, take cut short."));
  EXPECT_EQ(ReadBytes(first), firstBytes);
  ASSERT_EQ(Control<wxChoice>("takes").GetCount(), 2u);
  std::string second;
  for (unsigned i = 0; i < 2; ++i)
    if (Utf8(Control<wxChoice>("takes").GetString(i)) != firstName) second = Utf8(Control<wxChoice>("takes").GetString(i));
  ASSERT_FALSE(second.empty());
  const std::vector<uint8_t> cut = ReadBytes(dir.File("lesson-" + second));
  EXPECT_GT(cut.size(), 44u);
  EXPECT_LT(cut.size(), 44u + 30000u * 4);
  // Both takes are noted in the saved memo file.
  const std::string saved = Slurp(dir.File("lesson.wmo"));
  EXPECT_NE(saved.find(firstName), std::string::npos);
  EXPECT_NE(saved.find(second), std::string::npos);

  // The device is back: the window records again.
  system.shared->failAfterFrames = -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  record();
  EXPECT_EQ(Control<wxChoice>("takes").GetCount(), 3u);
  ExpectTheWindowWorks();
}

// A memo file whose count Kivrel cannot read: opening it says so, and neither
// the save after a take nor the save command empties it without asking.
TEST_F(FaultWindow, AMemoFileThatCouldNotBeReadIsNotEmptiedByTheNextSave) {
  FakeSoundSystem system;
  UseSoundSystem use(&system);
  WavSpec spec;
  ASSERT_TRUE(WriteFile(dir.File("lesson.wav"), MakeWavBytes(spec, Signature(50000))));
  const std::string wmo = dir.File("lesson.wmo");
  MemoList kept;
  kept.Append(MakeMemo("kept", 0.5f, 0));
  std::string damaged = SerializeMemoFile(kept);
  damaged.replace(damaged.find("\r\n1\r\n"), 5, "\r\none\r\n");
  ASSERT_TRUE(WriteFileBytes(wmo, damaged));

  size_t before = LogCount();
  Open(dir.File("lesson.wav"));
  ASSERT_TRUE(frame->SoundReady());
  EXPECT_TRUE(LoggedSince(before, "メモ の内容が不正です。"));
  EXPECT_FALSE(LoggedSince(before, wmo + " : メモ を読み込みました。"));

  // A take saves the memos by itself: the learner is asked, and No keeps the file.
  Choose("method", kOverlapping);
  prompter->questions.AddAnswer(PromptAnswer::kNo);
  Button(kIdRec);
  Recorder& recorder = frame->Sound().Record();
  ASSERT_TRUE(recorder.SoundFile());
  ASSERT_TRUE(PumpUntil([&] { return recorder.SoundFile()->IsStopped(); }, 20));
  recorder.OnRecordStreamTimer();
  ASSERT_EQ(Control<wxChoice>("takes").GetCount(), 1u);
  ASSERT_EQ(prompter->questions.Asked().size(), 1u);
  EXPECT_EQ(prompter->questions.Asked()[0].message, wmo + memo_messages::kUnreadOverwriteQuestion);
  EXPECT_EQ(Slurp(wmo), damaged);

  // The save command asks again; Yes saves what the window holds, and later saves do not ask.
  prompter->questions.AddAnswer(PromptAnswer::kYes);
  before = LogCount();
  Button(kIdSave);
  EXPECT_TRUE(LoggedSince(before, wmo + " メモ を保存しました。"));
  EXPECT_EQ(Slurp(wmo), SerializeMemoFile(frame->Memos()));
  EXPECT_NE(Slurp(wmo).find(Utf8(Control<wxChoice>("takes").GetString(0))), std::string::npos);
  Button(kIdSave);
  EXPECT_EQ(prompter->questions.Asked().size(), 2u);
  EXPECT_EQ(prompter->questions.Unexpected(), 0);
  ExpectTheWindowWorks();
}

}  // namespace

namespace {

// Found by the long runs: both ended in a crash or a wrong picture.
class WindowRegressions : public FaultWindow {};

// Memo files of earlier versions can hold a take as a memo's title: deleting
// that take deletes its memo, once, and the memo file no longer names it.
TEST_F(WindowRegressions, TakeThatIsItsMemosTitleIsDeletedWithTheMemo) {
  WavSpec spec;
  ASSERT_TRUE(WriteFile(dir.File("lesson.wav"), MakeWavBytes(spec, Signature(50000))));
  const std::string name = "20240105-213344.wav";
  ASSERT_TRUE(WriteFile(dir.File("lesson-" + name), MakeWavBytes(spec, Signature(30000))));
  Memo memo = MakeMemo("", 0.1f, 0);
  memo.m_items[0].m_content = "[SoundMemo]=" + name + " ";
  WriteMemoFile(dir.File("lesson.wmo"), {memo});
  Open(dir.File("lesson.wav"));
  ASSERT_TRUE(frame->SoundReady());
  ShowMemoByRequest(0);
  ASSERT_EQ(Control<wxChoice>("takes").GetCount(), 1u);

  prompter->questions.AddAnswer(PromptAnswer::kYes);  // "録音データ ... を消去しますか？"
  Button(kIdRecDel);
  EXPECT_TRUE(Logged(dir.File("lesson-" + name) + " removed."));
  EXPECT_FALSE(FileExists(dir.File("lesson-" + name)));
  EXPECT_EQ(frame->Memos().Count(), 0u);
  EXPECT_EQ(Control<wxChoice>("takes").GetCount(), 0u);
  EXPECT_EQ(Slurp(dir.File("lesson.wmo")).find(name), std::string::npos);
  ExpectTheWindowWorks();
}

TEST_F(WindowRegressions, CancelledRerunLeavesNoHalfResultToSwitchTo) {
  Open(SamplePath());
  CanvasAsks(WindowCommand::kTimeFrequency);
  ASSERT_TRUE(PumpUntil([&] { return !frame->IsCalculationRunning(); }));
  ASSERT_TRUE(frame->ImageIsCurrent());
  CanvasAsks(WindowCommand::kTimeFrequency);
  ASSERT_NE(frame->ProgressDialog(), nullptr);
  ASSERT_NO_FATAL_FAILURE(PressProgressCancel());
  ASSERT_TRUE(PumpUntil([&] { return !frame->IsCalculationRunning(); }));
  ASSERT_TRUE(Logged("時間-周波数表示処理を中断しました。"));
  // The work memory holds a run cut short: neither view may be drawn from it.
  EXPECT_FALSE(frame->ImageIsCurrent());
  CanvasAsks(WindowCommand::kShowStandard);
  EXPECT_EQ(Canvas(kImageCanvas).m_tfData, nullptr);
  CanvasAsks(WindowCommand::kPitch);
  EXPECT_EQ(Canvas(kImageCanvas).m_pitchHz, nullptr);
}

}  // namespace
