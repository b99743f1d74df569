// kivrel-cli feed end to end: a show served on 127.0.0.1 with a spoken MP3
// (espeak-ng, lame) and a WebVTT transcript, listed and then prepared.
#include <gtest/gtest.h>

#include "memos/memo_file.h"
#include "platform/child_process.h"
#include "support/loopback_server.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// Drives the command-line program as a child process and judges it by exit status, captured lines
// and the files it leaves. One helper puts the program and its feed command in front of the
// arguments, the other turns captured lines into one string for searching and for failure
// messages. The test fills a web folder with synthesized speech, cues and a feed, serves it, then
// lists, prepares, prepares again and tries failing calls. That order matters, because the second
// run is compared with the files of the first.
ChildRun Cli(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {KIVREL_CLI, "feed"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunChildToEnd(argv);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace

TEST(FeedCommand, PreparesAnEpisodeWithAMemoPerCueAndListsTheFeed) {
  ScratchFolder web("web"), out("out");
  const std::string espeak = ProgramSearch{}.Find("espeak-ng"), lame = ProgramSearch{}.Find("lame");
  ASSERT_FALSE(espeak.empty() || lame.empty()) << "espeak-ng and lame are needed";
  ASSERT_EQ(RunChildToEnd({espeak, "-v", "en-us", "-w", web.Path("talk.wav"),
                           "Good morning. Today we practise. Listen and repeat."}).status, 0);
  ASSERT_EQ(RunChildToEnd({lame, "--quiet", web.Path("talk.wav"), web.Path("ep1.mp3")}).status, 0);
  // Three cues but two sentences: "Today we" has no full stop, so it is joined with "practise."
  // and the pair must come out as one line and one memo starting at 1.3 s.
  ASSERT_TRUE(WriteFileBytes(web.Path("ep1.vtt"),
                             "WEBVTT\n\n00:00.200 --> 00:01.100\n<v Host>Good morning.\n\n"
                             "00:01.300 --> 00:02.000\nToday we\n\n00:02.000 --> 00:02.600\npractise.\n"));
  // Both addresses in the first item are relative, so the absolute ones expected below show that
  // they were resolved against the feed's address. The second item has no enclosure and serves as
  // the episode without audio.
  ASSERT_TRUE(WriteFileBytes(web.Path("feed.xml"),
                             "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:podcast=\"https://podcastindex.org/namespace/1.0\">"
                             "<channel><title>Morning English</title><link>https://example.invalid/</link>"
                             "<item><title>Episode 1: Greetings</title><pubDate>Wed, 03 Jan 2024 07:00:00 +0000</pubDate>"
                             "<enclosure url=\"ep1.mp3\" type=\"audio/mpeg\" length=\"1000\"/><guid>ep-1</guid>"
                             "<podcast:transcript url=\"ep1.vtt\" type=\"text/vtt\" language=\"en\"/></item>"
                             "<item><title>Trailer</title></item></channel></rss>"));
  LoopbackServer server(web.Root());
  ASSERT_TRUE(server.Running());

  const ChildRun listing = Cli({server.Url("feed.xml"), "--json"});
  ASSERT_EQ(listing.status, 0) << Joined(listing.errors);
  const std::string json = Joined(listing.output);
  EXPECT_NE(json.find("\"title\":\"Morning English\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"url\":\"" + server.Url("ep1.mp3") + "\""), std::string::npos) << json;
  // 2024-01-03 07:00:00 UTC in seconds since 1970: 1704240000 for midnight plus 7 * 3600.
  EXPECT_NE(json.find("\"published\":1704265200"), std::string::npos) << json;
  EXPECT_NE(json.find("\"audio\":null"), std::string::npos) << json;  // the trailer

  const ChildRun prepared = Cli({server.Url("feed.xml"), "--prepare", "1", "--dir", out.Root()});
  ASSERT_EQ(prepared.status, 0) << Joined(prepared.errors);
  // The base name is the publication day and the title, with the colon replaced by an underscore.
  const std::string base = out.Path("2024-01-03 Episode 1_ Greetings");
  ASSERT_EQ(prepared.output, std::vector<std::string>{base + ".wav"});
  EXPECT_TRUE(FileExists(base + ".wav"));
  EXPECT_EQ(ReadFileBytes(base + "-Mp3Url.txt"), "[Mp3]=" + server.Url("ep1.mp3") + "\r\n");
  EXPECT_EQ(ReadFileBytes(base + "-EditedScript.txt"), "Host: Good morning.\r\nToday we practise.\r\n");

  MemoList memos;
  const MemoParseResult read = ParseMemoFile(ReadFileBytes(base + ".wmo"), &memos);
  ASSERT_TRUE(read.complete);
  ASSERT_EQ(memos.Count(), 2u);
  // lame's decoder keeps espeak's 22050 Hz; the memos start at the cue times.
  const int starts[] = {int(22050 * 0.2), int(22050 * 1.3)};
  const char* titles[] = {"Host: Good morning.", "Today we practise."};
  for (size_t i = 0; i < 2; ++i) {
    const Memo& m = memos.At(i);
    EXPECT_EQ(m.m_param.m_startPos + m.m_param.m_spanOffset, starts[i]) << i;
    EXPECT_EQ(m.m_items.at(0).m_content, titles[i]);
  }
  EXPECT_EQ(memos.At(0).m_items.at(1).m_content, "[EslScript]=1 7 19");

  // Preparing again keeps everything; nothing partial is left anywhere.
  const std::string memoFile = ReadFileBytes(base + ".wmo");
  const ChildRun again = Cli({server.Url("feed.xml"), "--prepare", "1", "--dir", out.Root()});
  EXPECT_EQ(again.status, 0) << Joined(again.errors);
  EXPECT_EQ(ReadFileBytes(base + ".wmo"), memoFile);
  EXPECT_FALSE(FileExists(out.Path(".2024-01-03 Episode 1_ Greetings.mp3.partial")));

  // Errors: no audio, no such episode, not a feed, usage.
  EXPECT_EQ(Cli({server.Url("feed.xml"), "--prepare", "2", "--dir", out.Root()}).status, 1);
  EXPECT_EQ(Cli({server.Url("feed.xml"), "--prepare", "3", "--dir", out.Root()}).status, 1);
  // The transcript is served without trouble, so the refusal must come from its content.
  const ChildRun notFeed = Cli({server.Url("ep1.vtt")});
  EXPECT_EQ(notFeed.status, 1);
  EXPECT_NE(Joined(notFeed.errors).find("not a podcast feed"), std::string::npos) << Joined(notFeed.errors);
  // Bad arguments give status 2, whereas a request that fails on the feed or episode gives 1.
  EXPECT_EQ(Cli({server.Url("feed.xml"), "--prepare", "x"}).status, 2);
  EXPECT_EQ(Cli({}).status, 2);
}
