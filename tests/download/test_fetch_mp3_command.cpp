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

struct Output {
  int status;
  std::string out;
};

Output FetchMp3(const std::vector<std::string>& args, const std::string& path) {
  std::vector<std::string> argv = {"/usr/bin/env", "PATH=" + path, std::string(KIVREL_BINARY_DIR) + "/cli/kivrel-cli",
                                   "fetch-mp3"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ChildRun run = RunChildToEnd(argv);
  EXPECT_TRUE(run.started) << run.startError;
  Output o{run.status, ""};
  for (const std::string& line : run.output) o.out += line + "\n";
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
  ASSERT_TRUE(WriteFileBytes(sounds.Path("ep 4-Mp3Url.txt"), "[Mp3]=" + server.Url("ep.mp3") + "\n"));
  const std::string path = std::string(KIVREL_BINARY_DIR) + "/tools/clipfetch:/usr/bin:/bin";

  const Output declined = FetchMp3({sound}, path);
  EXPECT_EQ(declined.status, 1);
  EXPECT_EQ(declined.out, "wav file, not exist\nmp3 file, not exist\nmp3音源をダウンロードしません\n");

  const Output fetched = FetchMp3({sound, "--yes"}, path);
  EXPECT_EQ(fetched.status, 0);
  // clipfetch says nothing when no terminal watches it.
  EXPECT_EQ(fetched.out,
            "wav file, not exist\nmp3 file, not exist\n"
            "mp3音源をダウンロードします。データ量によっては時間がかかります\nProcess launched.\n"
            "mp3download terminated \nerror code = downloaded.\n"
                "mp3音源をデコードします。データ量によっては時間がかかります\nProcess launched.\n"
                "mp3decode terminated \nerror code = decoded.\n");
  CWavPara wave;
  EXPECT_EQ(wave.Load(sound.c_str()), 0);

  const Output again = FetchMp3({sound}, path);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "wav file, exist\n");

  // Without clipfetch on PATH nothing is offered. The PATH holds lame alone:
  // an installed Kivrel puts its own clipfetch into /usr/bin.
  ScratchFolder bin("bin");
  ASSERT_EQ(::symlink(lame.c_str(), bin.Path("lame").c_str()), 0);
  const std::string other = sounds.Path("ep 5.wav");
  const Output noDownloader = FetchMp3({other, "--yes"}, bin.Root());
  EXPECT_EQ(noDownloader.status, 1);
  EXPECT_NE(noDownloader.out.find("clipfetch.exe, not exist\n"), std::string::npos);
}
