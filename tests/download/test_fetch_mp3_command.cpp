// kivrel-cli fetch-mp3 with the real clipfetch and lame, found on PATH.
#include <gtest/gtest.h>
#include <unistd.h>

#include "analysis/wav_para.h"
#include "platform/child_process.h"
#include "support/loopback_server.h"
#include "support/wav_fixture.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// Runs the real kivrel-cli as a child process with a PATH chosen by each call, and compares its
// exit status and both output streams with exact text. One test walks through a single scenario in
// a fixed order: a tone encoded by lame is put on a loopback server, then a refusal, a missing
// address file, a missing page and a working fetch follow. The later steps lean on earlier ones,
// since the second run on the same sound must find the WAV that the first one made.
struct Output {
  int status;
  std::string out, err;
};

Output FetchMp3(const std::vector<std::string>& args, const std::string& path) {
  // env changes PATH for this child alone, so the test process keeps its own. Being named by its
  // full path, env starts even when the PATH passed on does not contain it.
  std::vector<std::string> argv = {"/usr/bin/env", "PATH=" + path, std::string(KIVREL_BINARY_DIR) + "/cli/kivrel-cli",
                                   "fetch-mp3"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ChildRun run = RunChildToEnd(argv);
  EXPECT_TRUE(run.started) << run.startError;
  Output o{run.status, "", ""};
  // The captured lines carry no line ends, so each gets one back: "a" and "b" become "a\nb\n". A
  // last line that lacked its newline would look the same here.
  for (const std::string& line : run.output) o.out += line + "\n";
  for (const std::string& line : run.errors) o.err += line + "\n";
  return o;
}

}  // namespace

TEST(FetchMp3Command, DownloadsAndDecodesWithYes) {
  ScratchFolder web("web"), sounds("sounds");
  const std::string tone = web.Path("tone.wav");
  ASSERT_TRUE(WriteFile(tone, MakeWavBytes(WavSpec{}, HarmonicTone(22050, 44100, 330))));
  const std::string lame = ProgramSearch{}.Find("lame");
  ASSERT_EQ(RunChildToEnd({lame, "--quiet", tone, web.Path("ep.mp3")}).status, 0);
  LoopbackServer server(web.Root());
  ASSERT_TRUE(server.Running());

  const std::string sound = sounds.Path("ep 4.wav");
  // The address file and the MP3 take the WAV's name without its ending: "ep 4.wav" goes with "ep
  // 4-Mp3Url.txt" and "ep 4.mp3".
  ASSERT_TRUE(WriteFileBytes(sounds.Path("ep 4-Mp3Url.txt"), "[Mp3]=" + server.Url("ep.mp3") + "\n"));
  // The build's own folder stands first, so on this PATH its clipfetch is met before one in
  // /usr/bin.
  const std::string path = std::string(KIVREL_BINARY_DIR) + "/tools/clipfetch:/usr/bin:/bin";

  // Quiet when it works; a refusal or a failure names the file and the reason.
  const Output declined = FetchMp3({sound}, path);
  EXPECT_EQ(declined.status, 1);
  EXPECT_EQ(declined.out, "");
  EXPECT_EQ(declined.err, "kivrel-cli fetch-mp3: " + sounds.Path("ep 4.mp3") + ": not downloaded (not asked to)\n");

  const Output noAddress = FetchMp3({sounds.Path("ep2.wav"), "--yes"}, path);
  EXPECT_EQ(noAddress.status, 1);
  EXPECT_EQ(noAddress.out, "");
  EXPECT_EQ(noAddress.err, "kivrel-cli fetch-mp3: " + sounds.Path("ep2-Mp3Url.txt") +
                               ": no such file: nothing to download " + sounds.Path("ep2.mp3") + " from\n");

  ASSERT_TRUE(WriteFileBytes(sounds.Path("ep3-Mp3Url.txt"), "[Mp3]=" + server.Url("gone.mp3") + "\n"));
  const Output notFound = FetchMp3({sounds.Path("ep3.wav"), "--yes"}, path);
  EXPECT_EQ(notFound.status, 1);
  EXPECT_EQ(notFound.out, "");
  // Two programs write here, in this order: clipfetch gives the reason, then kivrel-cli names the
  // file and passes on the exit status.
  EXPECT_EQ(notFound.err, "clipfetch: " + server.Url("gone.mp3") + ": The requested URL returned error: 404\n" +
                              "kivrel-cli fetch-mp3: " + sounds.Path("ep3.mp3") +
                              ": clipfetch could not download it (status 255)\n");

  const Output fetched = FetchMp3({sound, "--yes"}, path);
  EXPECT_EQ(fetched.status, 0);
  // Neither clipfetch nor lame says anything when no terminal watches them.
  EXPECT_EQ(fetched.out + fetched.err, "");
  CWavPara wave;
  EXPECT_EQ(wave.Load(sound.c_str()), 0);

  // No --yes is needed now, because an existing WAV ends the command before any download is
  // considered. --verbose brings out the log line that the quiet runs do not show.
  const Output again = FetchMp3({sound, "--verbose"}, path);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "wav file, exist\n");

  // Without clipfetch on PATH nothing is offered. The PATH holds lame alone:
  // an installed Kivrel puts its own clipfetch into /usr/bin.
  ScratchFolder bin("bin");
  ASSERT_EQ(::symlink(lame.c_str(), bin.Path("lame").c_str()), 0);
  const std::string other = sounds.Path("ep 5.wav");
  const Output noDownloader = FetchMp3({other, "--yes"}, bin.Root());
  EXPECT_EQ(noDownloader.status, 1);
  EXPECT_EQ(noDownloader.err, "kivrel-cli fetch-mp3: clipfetch: no such program beside this one or on PATH\n");
}
