// The chain that turns an MP3 address into an opened WAV: its questions, its
// messages and its two child processes, with the real clipfetch and lame.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "analysis/wav_para.h"
#include "download/http_download.h"
#include "download/mp3_chain.h"
#include "platform/child_process.h"
#include "support/loopback_server.h"
#include "support/wav_fixture.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// Drives Mp3Chain as a window would: PrepareMp3Source looks for files, asks its question and
// starts a child, then timer calls poll that child until the chain is idle. A recording view, a
// scripted prompter and a collected log keep what the chain did, and the tests compare these with
// exact lists. Answers have to be queued before the call that asks. A true result lets the open go
// on at once; after a false one, a finished decode reports "reopen" and the caller calls again.
const std::string kClipfetch = std::string(KIVREL_BINARY_DIR) + "/tools/clipfetch/clipfetch";
const char kDownloadAnnounce[] = "mp3音源をダウンロードします。データ量によっては時間がかかります\n";
const char kDecodeAnnounce[] = "mp3音源をデコードします。データ量によっては時間がかかります\n";

// Puts the calls of both stages into one list, so a test can check their order across stages, such
// as "hide download" coming before "show decode".
class RecordingView : public Mp3ChainView {
 public:
  void ShowMp3Progress(Mp3Stage stage, const std::string& message) override {
    events.push_back(std::string(stage == Mp3Stage::kDownload ? "show download: " : "show decode: ") + message);
  }
  void HideMp3Progress(Mp3Stage stage) override {
    events.push_back(stage == Mp3Stage::kDownload ? "hide download" : "hide decode");
  }
  void ReopenAfterDecode() override { events.push_back("reopen"); }
  std::vector<std::string> events;
};

const std::string kShowDownload = std::string("show download: ") + kMp3DownloadProgressMessage;
const std::string kShowDecode = std::string("show decode: ") + kMp3DecodeProgressMessage;

// A failed ASSERT returns from this helper only; the calling test records the failure but runs on.
void Link(const std::string& target, const std::string& link) { ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0); }

// Ticks the running stage quickly until the chain is idle; `cancel` decides
// on each download tick whether the learner has pressed Cancel.
void RunToEnd(Mp3Chain& chain, const std::function<bool()>& cancel = nullptr) {
  // At most 3000 rounds of 10 ms, about 30 seconds, so a child that hangs fails the test and does
  // not block it.
  for (int i = 0; i < 3000 && chain.Busy(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A download pid other than 0 means the download stage is running; otherwise a busy chain must
    // be decoding. A chain can pass from one to the other between two rounds, so this is asked
    // afresh each time.
    if (chain.DownloadPid() != 0)
      chain.OnMp3DownloadTimer(cancel && cancel());
    else
      chain.OnMp3DecodeTimer(false);
  }
  ASSERT_FALSE(chain.Busy());
}

class Mp3Chain_ : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_server.Running());
    const std::string lame = ProgramSearch{}.Find("lame");
    ASSERT_FALSE(lame.empty()) << "lame is needed";
    Link(kClipfetch, m_programs.Path("clipfetch"));
    Link(lame, m_programs.Path("lame"));
    // The chain finds its programs through these links, so a test can take one away or put a
    // script in its place without touching the installed one.
    m_search.folders = {m_programs.Root()};
    m_search.path = "";
    m_base = m_episodes.Path("my episode");  // blanks: still two arguments for clipfetch
  }

  // A one-second tone, encoded by lame, served as ep.mp3.
  void ServeMp3() {
    const std::string wav = m_web.Path("tone.wav");
    ASSERT_TRUE(WriteFile(wav, MakeWavBytes(WavSpec{}, HarmonicTone(44100, 44100, 220))));
    const ChildRun run = RunChildToEnd({ProgramSearch{}.Find("lame"), "--quiet", wav, m_web.Path("ep.mp3")});
    ASSERT_EQ(run.status, 0);
  }

  // Chains made here share the fixture's view, prompter and log. A second chain in the same test
  // adds to the same lists, so clear them or look only at their end.
  Mp3Chain MakeChain() { return Mp3Chain(m_view, m_prompter, m_log.Sink(), m_search); }

  // m_web has to come before m_server, which is built from its path. A chain local to a test body
  // is destroyed before all of these, so it can still report to the view and the log while it
  // shuts down.
  ScratchFolder m_web{"web"}, m_episodes{"episodes"}, m_programs{"programs"};
  LoopbackServer m_server{m_web.Root()};
  ProgramSearch m_search;
  std::string m_base;
  RecordingView m_view;
  ScriptedPrompter m_prompter;
  CollectedLog m_log;
};

}  // namespace

TEST_F(Mp3Chain_, AnExistingWavLetsTheOpenGoOn) {
  ASSERT_TRUE(WriteFile(m_base + ".wav", MakeWavBytes(WavSpec{}, HarmonicTone(100, 44100, 220))));
  Mp3Chain chain(m_view, m_prompter, m_log.Sink(), m_search);
  EXPECT_TRUE(chain.PrepareMp3Source(""));
  // The first call logs nothing, so the single line expected below comes from the second call
  // alone.
  EXPECT_TRUE(m_log.lines.empty());
  EXPECT_TRUE(chain.PrepareMp3Source(m_base));
  EXPECT_EQ(m_log.Texts(), std::vector<std::string>{"wav file, exist"});
  EXPECT_TRUE(m_prompter.Asked().empty());
}

TEST_F(Mp3Chain_, BothProgramsAreRequiredBeforeAnythingIsOffered) {
  // With the MP3 already here no download would be needed, yet a missing clipfetch still stops the
  // chain. The expected logs show that the programs are checked before the MP3 is looked for.
  ASSERT_TRUE(WriteFileBytes(m_base + ".mp3", "mp3"));
  struct Case {
    bool downloader, decoder;
    std::vector<std::string> log;
  };
  // The % stands for the case's scratch folder, whose path is known only once the folder exists.
  const Case cases[] = {
      {true, false, {"wav file, not exist", "%/lame, not exist", "lame.exe, not exist\n"}},
      {false, true, {"wav file, not exist", "%/clipfetch, not exist", "clipfetch.exe, not exist\n"}},
  };
  for (const Case& c : cases) {
    ScratchFolder folder("programs");
    if (c.downloader) Link(kClipfetch, folder.Path("clipfetch"));
    if (c.decoder) Link(ProgramSearch{}.Find("lame"), folder.Path("lame"));
    ProgramSearch search;
    search.folders = {folder.Root()};
    search.path = "";
    CollectedLog log;
    Mp3Chain chain(m_view, m_prompter, log.Sink(), search);
    EXPECT_FALSE(chain.PrepareMp3Source(m_base));
    std::vector<std::string> expected = c.log;
    // Puts the folder in place of the one character %, so "%/lame" becomes the folder's path
    // followed by "/lame".
    expected[1].replace(0, 1, folder.Root());
    EXPECT_EQ(log.Texts(), expected);
  }
  // Prompter and view are shared by the cases, so one check after the loop covers them both.
  EXPECT_TRUE(m_prompter.Asked().empty());
  EXPECT_TRUE(m_view.events.empty());
}

TEST_F(Mp3Chain_, AnsweringNoLeavesEverythingAsItWas) {
  ASSERT_TRUE(WriteFileBytes(m_base + "-Mp3Url.txt", "[Mp3]=" + m_server.Url("ep.mp3") + "\r\n"));
  // Answers are used in the order they are queued: No meets the download question, Cancel the
  // decode question. Both must count as a refusal.
  m_prompter.AddAnswer(PromptAnswer::kNo);
  m_prompter.AddAnswer(PromptAnswer::kCancel);
  Mp3Chain chain = MakeChain();
  EXPECT_FALSE(chain.PrepareMp3Source(m_base));
  // This file turns the second call from a download into a decode: the chain now finds an MP3 and
  // asks the other question.
  ASSERT_TRUE(WriteFileBytes(m_base + ".mp3", "mp3"));
  EXPECT_FALSE(chain.PrepareMp3Source(m_base));
  EXPECT_EQ(m_log.Texts(), (std::vector<std::string>{"wav file, not exist", "mp3 file, not exist",
                                                     "mp3音源をダウンロードしません", "wav file, not exist",
                                                     "mp3 file, exist", "mp3音源をデコードしません"}));
  // Stops the test here if a question is missing, since the lines below index both entries.
  ASSERT_EQ(m_prompter.Asked().size(), 2u);
  EXPECT_EQ(m_prompter.Asked()[0].caption, "mp3音源のダウンロード");
  EXPECT_EQ(m_prompter.Asked()[0].message, "mp3音源をダウンロードしますか？");
  EXPECT_EQ(m_prompter.Asked()[1].caption, "mp3音源のデコード");
  EXPECT_EQ(m_prompter.Asked()[1].message, "mp3音源をデコードしますか？");
  EXPECT_TRUE(m_view.events.empty());
  EXPECT_FALSE(chain.Busy());
  EXPECT_EQ(ReadFileBytes(m_base + ".mp3"), "mp3");
}

TEST_F(Mp3Chain_, AddressFileProblems) {
  struct Case {
    const char* content;  // nullptr: no file
    const char* message;
  };
  // An [Mp3] entry does not help when an [EslScript] one stands before it: the last case is
  // refused, not searched for a usable line.
  const Case cases[] = {
      {nullptr, "not exist, url file for script"},
      {"", "internal error"},
      {"[EslScript]=http://127.0.0.1/ep.mp3\n[Mp3]=http://127.0.0.1/ep.mp3\n",
       "Mp3音源以外のダウンロードには対応していません"},
  };
  for (const Case& c : cases) {
    // Makes sure that the nullptr case has no file, wherever it stands in the list.
    std::remove((m_base + "-Mp3Url.txt").c_str());
    if (c.content) {
      ASSERT_TRUE(WriteFileBytes(m_base + "-Mp3Url.txt", c.content));
    }
    CollectedLog log;
    Mp3Chain chain(m_view, m_prompter, log.Sink(), m_search);
    EXPECT_FALSE(chain.PrepareMp3Source(m_base));
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"wav file, not exist", "mp3 file, not exist", c.message}));
  }
  EXPECT_TRUE(m_prompter.Asked().empty());
}

TEST_F(Mp3Chain_, DownloadDecodeAndReopen) {
  ServeMp3();
  // Text before [Mp3]= and the blank, tab and CRLF after the address must not become part of it.
  // The server would have no such page, and the download below would fail.
  ASSERT_TRUE(WriteFileBytes(m_base + "-Mp3Url.txt", "episode 12 [Mp3]=" + m_server.Url("ep.mp3") + " \t\r\n"));
  m_prompter.AddAnswer(PromptAnswer::kYes);
  Mp3Chain chain = MakeChain();
  // False although all is well: there is no WAV to open yet. The download has been started within
  // this call, so its pid is there at once.
  EXPECT_FALSE(chain.PrepareMp3Source(m_base));
  EXPECT_NE(chain.DownloadPid(), 0);
  RunToEnd(chain);

  // One Yes covers both stages, as the single queued answer shows: the decode follows a good
  // download without a second question. Each stage logs its announcement, the launch and a
  // two-part ending.
  EXPECT_EQ(m_log.Texts(), (std::vector<std::string>{"wav file, not exist", "mp3 file, not exist", kDownloadAnnounce,
                                                     "Process launched.\n", "mp3download terminated ",
                                                     "error code = downloaded.\n", kDecodeAnnounce,
                                                     "Process launched.\n", "mp3decode terminated ",
                                                     "error code = decoded.\n"}));
  // The reopen comes after the decode window is hidden, so the caller opens the sound with no
  // progress left on show.
  EXPECT_EQ(m_view.events,
            (std::vector<std::string>{kShowDownload, "hide download", kShowDecode, "hide decode", "reopen"}));
  EXPECT_EQ(ReadFileBytes(m_base + ".mp3"), ReadFileBytes(m_web.Path("ep.mp3")));

  // The reopen finds a WAV that loads.
  CWavPara wave;
  ASSERT_EQ(wave.Load((m_base + ".wav").c_str()), 0);
  EXPECT_EQ(wave.m_sampleRate, 44100);
  // Not an exact match, because MP3 at this rate is made of frames of 1152 samples: 38 frames hold
  // 43776 and 39 hold 44928, so a 44100-sample tone can come back longer.
  EXPECT_GE(wave.m_totalSamples, 44100);
  // The log keeps growing over calls; without this the next comparison would also see the ten
  // lines above.
  m_log.lines.clear();
  EXPECT_TRUE(chain.PrepareMp3Source(m_base));
  EXPECT_EQ(m_log.Texts(), std::vector<std::string>{"wav file, exist"});
}

TEST_F(Mp3Chain_, CancelKillsTheDownloadAndRemovesThePartialFile) {
  ASSERT_TRUE(WriteFileBytes(m_base + "-Mp3Url.txt", "[Mp3]=" + m_server.Url("slow/ep.mp3")));
  m_prompter.AddAnswer(PromptAnswer::kYes);
  Mp3Chain chain = MakeChain();
  EXPECT_FALSE(chain.PrepareMp3Source(m_base));
  // clipfetch writes beside the episode under a name of its own; the episode's
  // name appears only for a complete download.
  const std::string partial = PartialDownloadPath(m_base + ".mp3", chain.DownloadPid());
  // Cancel once part of the episode has arrived.
  RunToEnd(chain, [&] { return FileSize(partial) > 0; });

  const std::vector<std::string> log = m_log.Texts();
  // Enough entries for both looks at the log below. The exact count is left open, because the
  // cancel function goes on answering true for as long as the partial file exists.
  ASSERT_GE(log.size(), 7u);
  // Entries 0 to 3 belong to the start, the last of them being "Process launched.", so the kill is
  // the first thing logged after it.
  EXPECT_EQ(log[4], "Process killed with wxSIGKILL.\n");
  // SIGKILL gives clipfetch no chance to tidy up, unlike the signals it handles itself. The chain
  // therefore has to remove the partial file, and can do so because its name follows from the
  // target and the child's pid.
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{partial + " removed.\n", "mp3download terminated ",
                                      "error code = download failed.\n"}));
  EXPECT_FALSE(FileExists(partial));
  EXPECT_FALSE(FileExists(m_base + ".mp3"));
  EXPECT_FALSE(FileExists(m_base + ".wav"));
  EXPECT_EQ(m_view.events, (std::vector<std::string>{kShowDownload, "hide download"}));

  // Closing the window in the middle of a download.
  m_prompter.AddAnswer(PromptAnswer::kYes);
  // Declared outside the block so that the path can still be checked once the chain is gone.
  std::string closingPartial;
  {
    Mp3Chain closing = MakeChain();
    closing.PrepareMp3Source(m_base);
    closingPartial = PartialDownloadPath(m_base + ".mp3", closing.DownloadPid());
    // Waits up to 5 seconds for the first bytes. Without them the check after the block would pass
    // even if nothing had been cleaned up.
    for (int i = 0; i < 500 && FileSize(closingPartial) <= 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(FileSize(closingPartial), 0);
  }
  // Leaving the block destroyed the chain in mid-download; its destructor has to stop the child
  // and remove the file before it returns.
  EXPECT_FALSE(FileExists(closingPartial));
  EXPECT_FALSE(FileExists(m_base + ".mp3"));

  CollectedLog idle;
  Mp3Chain other(m_view, m_prompter, idle.Sink(), m_search);
  // With no child running, either call just logs a line, so a caller need not ask first which
  // stage is active.
  other.KillMp3Download();
  other.KillMp3Decode();
  EXPECT_EQ(idle.Texts(), (std::vector<std::string>{"proc is not running\n", "proc is not running\n"}));
}

// Names in the episodes' folder: nothing half-made may stay there.
static std::vector<std::string> FolderNames(const std::string& folder) {
  // Stays empty if the folder cannot be opened, which a comparison with expected names then
  // reports.
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(dir);
  }
  // readdir gives names in no fixed order. Sorting lets tests compare whole lists, and puts a name
  // with a leading dot before "my episode".
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Mp3Chain_, FailedStagesStopTheChain) {
  // The server has no such episode: clipfetch fails and nothing was written.
  ASSERT_TRUE(WriteFileBytes(m_base + "-Mp3Url.txt", "[Mp3]=" + m_server.Url("none.mp3")));
  m_prompter.AddAnswer(PromptAnswer::kYes);
  // One chain goes through all four failures, so each must leave it ready for the next
  // PrepareMp3Source.
  Mp3Chain chain = MakeChain();
  chain.PrepareMp3Source(m_base);
  RunToEnd(chain);
  std::vector<std::string> log = m_log.Texts();
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"mp3download terminated ", "error code = download failed.\n"}));
  EXPECT_EQ(m_view.events, (std::vector<std::string>{kShowDownload, "hide download"}));
  // The full listing catches more than a check for the .mp3 would: a partial file under any name
  // would show up as well.
  EXPECT_EQ(FolderNames(m_episodes.Root()), std::vector<std::string>{"my episode-Mp3Url.txt"});

  // A page served with status 200 in place of the episode is not kept.
  ASSERT_TRUE(WriteFileBytes(m_web.Path("moved.mp3"), "<html><body>This episode has moved</body></html>"));
  ASSERT_TRUE(WriteFileBytes(m_base + "-Mp3Url.txt", "[Mp3]=" + m_server.Url("moved.mp3")));
  m_prompter.AddAnswer(PromptAnswer::kYes);
  m_log.lines.clear();
  chain.PrepareMp3Source(m_base);
  RunToEnd(chain);
  EXPECT_EQ(m_log.Texts().back(), "error code = download failed.\n");
  EXPECT_EQ(FolderNames(m_episodes.Root()), std::vector<std::string>{"my episode-Mp3Url.txt"});

  // The learner's own ".mp3" that is no MP3 is not decoded, and is kept.
  ASSERT_TRUE(WriteFileBytes(m_base + ".mp3", std::string(5000, 'j')));
  m_prompter.AddAnswer(PromptAnswer::kYes);
  m_log.lines.clear();
  m_view.events.clear();
  chain.PrepareMp3Source(m_base);
  // The refusal comes within the call itself and no decoder is started, so there is nothing to
  // tick.
  EXPECT_FALSE(chain.Busy());
  log = m_log.Texts();
  ASSERT_FALSE(log.empty());
  // Only the start of the message is compared; what follows "not an MP3 file" is left free.
  EXPECT_EQ(log.back().rfind(m_base + ".mp3 はmp3音源ではありません。デコードしません (not an MP3 file", 0), 0u)
      << log.back();
  EXPECT_TRUE(m_view.events.empty());
  EXPECT_EQ(ReadFileBytes(m_base + ".mp3"), std::string(5000, 'j'));

  // An MP3 that starts like one but holds nothing: the decoder's output goes.
  ASSERT_TRUE(WriteFileBytes(m_base + ".mp3", std::string("ID3\x04\0\0\0\0\0\0", 10) + std::string(5000, 'j')));
  m_prompter.AddAnswer(PromptAnswer::kYes);
  m_log.lines.clear();
  m_view.events.clear();
  chain.PrepareMp3Source(m_base);
  RunToEnd(chain);
  EXPECT_EQ(m_log.Texts().back(), "error code = decode failed.\n");
  EXPECT_EQ(m_view.events, (std::vector<std::string>{kShowDecode, "hide decode"}));
  // Only the decoder's output is removed; the MP3 it was given stays, even though it could not be
  // decoded.
  EXPECT_EQ(FolderNames(m_episodes.Root()), (std::vector<std::string>{"my episode-Mp3Url.txt", "my episode.mp3"}));
}

// A decode cut off half-way (Cancel, or the window closing) never leaves a
// WAV that a later open would take for the whole episode.
TEST_F(Mp3Chain_, ACutDecodeLeavesNoWav) {
  // Has to run while the real lame is still needed for encoding, before the chain's link is
  // replaced below.
  ServeMp3();
  ASSERT_TRUE(WriteFileBytes(m_base + ".mp3", ReadFileBytes(m_web.Path("ep.mp3"))));
  // A decoder that writes a WAV header and then takes its time.
  std::remove(m_programs.Path("lame").c_str());
  // The link is removed first, as writing through it could reach the real lame. The loop leaves
  // the last argument in out, which is the output path. exec puts sleep in the shell's place under
  // the same pid, so a kill of that pid ends the sleep too and leaves no process behind.
  ASSERT_TRUE(WriteFileBytes(m_programs.Path("lame"), "#!/bin/sh\nfor a; do out=$a; done\nhead -c 60000 /dev/zero > \"$out\"\nexec sleep 30\n"));
  ::chmod(m_programs.Path("lame").c_str(), 0755);
  // The first round cancels through the timer; the second does nothing and lets the end of the
  // block destroy a chain that is still decoding.
  for (const bool closeWindow : {false, true}) {
    m_prompter.AddAnswer(PromptAnswer::kYes);
    {
      Mp3Chain chain = MakeChain();
      chain.PrepareMp3Source(m_base);
      ASSERT_NE(chain.DecodePid(), 0);
      const std::vector<std::string> names = FolderNames(m_episodes.Root());
      // The MP3 and the temporary file, which must already exist when PrepareMp3Source returns.
      // Its leading dot sorts it first, so names[0] below is the temporary one.
      ASSERT_EQ(names.size(), 2u);
      const std::string temp = m_episodes.Path(names[0]);
      EXPECT_EQ(names[0].rfind(".my episode.wav.decode-", 0), 0u) << names[0];
      for (int i = 0; i < 500 && FileSize(temp) < 60000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // All 60000 bytes are there, so the script has reached its sleep and the decode is surely
      // cut while it runs.
      ASSERT_EQ(FileSize(temp), 60000);
      if (!closeWindow) {
        for (int i = 0; i < 3000 && chain.Busy(); ++i) {
          // One tick need not be enough: the chain stays busy until it has seen the child end, so
          // Cancel is repeated until then.
          chain.OnMp3DecodeTimer(true);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(m_log.Texts().back(), "error code = decode failed.\n");
      }
    }
    // Checked after the block, when the chain is gone in both rounds. Neither the temporary file
    // nor "my episode.wav" may remain.
    EXPECT_EQ(FolderNames(m_episodes.Root()), std::vector<std::string>{"my episode.mp3"}) << closeWindow;
  }
}

TEST_F(Mp3Chain_, ADownloaderThatCannotStartIsCleanedUp) {
  ScratchFolder folder("programs");
  // Marked executable below, so the search accepts it, but the system cannot run it. The failure
  // thus comes at the launch, later than that of a missing program.
  ASSERT_TRUE(WriteFileBytes(folder.Path("clipfetch"), "not a program"));
  ::chmod(folder.Path("clipfetch").c_str(), 0755);
  Link(ProgramSearch{}.Find("lame"), folder.Path("lame"));
  ProgramSearch search;
  search.folders = {folder.Root()};
  search.path = "";
  ASSERT_TRUE(WriteFileBytes(m_base + "-Mp3Url.txt", "[Mp3]=" + m_server.Url("ep.mp3")));
  m_prompter.AddAnswer(PromptAnswer::kYes);
  Mp3Chain chain(m_view, m_prompter, m_log.Sink(), search);
  EXPECT_FALSE(chain.PrepareMp3Source(m_base));
  EXPECT_EQ(m_log.Texts().back(), "Execution failed.\n");
  EXPECT_FALSE(chain.Busy());
  // The progress is shown before the launch is tried, so a failed launch has to hide it again; no
  // timer call will follow to do it.
  EXPECT_EQ(m_view.events, (std::vector<std::string>{kShowDownload, "hide download"}));
}
