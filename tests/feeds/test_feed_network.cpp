// Feeds and episodes over the loopback web server: hostile servers and
// documents, conditional refresh, resumed downloads, and the library of shows.
#include <gtest/gtest.h>

#include <chrono>

#include "download/http_fetch.h"
#include "download/http_download.h"
#include "feeds/feed_source.h"
#include "feeds/show_library.h"
#include "support/loopback_server.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// Exercises feed loading, resumable downloads and the show library against a real HTTP server on
// the loopback address. The fixture serves a scratch folder that starts with this small feed, and
// each test adds or rewrites files there while the server runs. Special path prefixes such as
// slow, trickle, loop, cut-once and etag select how the server behaves. Results go to a second
// folder, so the tests can check both what was kept and what was not.
const char kFeed[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Loop Show</title>"
    "<item><title>One</title><enclosure url=\"one.mp3\" type=\"audio/mpeg\"/></item></channel></rss>";

class FeedNetwork : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test goes on without its feed or
  // server.
  void SetUp() override {
    ASSERT_TRUE(WriteFileBytes(m_web.Path("feed.xml"), kFeed));
    ASSERT_TRUE(m_server.Running()) << "python3 http.server did not start";
  }
  // Members are built in this order and destroyed in reverse: the web folder must exist before the
  // server takes its root, and the server is gone before the folder is.
  ScratchFolder m_web{"web"}, m_out{"out"};
  LoopbackServer m_server{m_web.Root()};
};

}  // namespace

TEST_F(FeedNetwork, HostileServersAndDocumentsAreRefusedQuickly) {
  // A billion laughs served from the web is refused like one in a file.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">";
  std::string prev = "a";
  // Each entity is ten references to the one before. "a" holds 10 characters, a1 100, and a9
  // 10,000,000,000, from a document of less than a kilobyte.
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&" + prev + ";";
    laughs += "\">";
    prev = "a" + std::to_string(i);
  }
  laughs += "]><rss version=\"2.0\"><channel><title>&a9;</title></channel></rss>";
  ASSERT_TRUE(WriteFileBytes(m_web.Path("laughs.xml"), laughs));
  // 52,428,800 bytes that are not XML either; the expected reason is the size, not the content.
  ASSERT_TRUE(WriteFileBytes(m_web.Path("big.xml"), std::string(50u << 20, 'x')));
  ASSERT_TRUE(WriteFileBytes(m_web.Path("page.html"), "<!DOCTYPE html><html><body>Not here</body></html>"));

  FetchRequest quick;
  quick.totalSeconds = 2;
  const auto started = std::chrono::steady_clock::now();
  // Each reason is a fragment that the error must contain, so a refusal for some other cause fails
  // the case.
  const struct {
    std::string url, reason;
  } cases[] = {
      {m_server.Url("laughs.xml"), "entities"},
      {m_server.Url("big.xml"), "larger than"},
      {m_server.Url("slow/feed"), "larger than"},  // says 50 MB are coming
      {m_server.Url("trickle/feed"), "too slow"},
      {m_server.Url("loop/feed"), "redirect"},
      {m_server.Url("page.html"), "web page"},
      {m_server.Url("missing.xml"), "404"},
  };
  for (const auto& c : cases) {
    const FeedLoad load = LoadFeed(c.url, quick);
    EXPECT_FALSE(load.ok) << c.url;
    EXPECT_NE(load.error.find(c.reason), std::string::npos) << load.error;
  }
  // Seven cases at the full two seconds each would take 14 s, so staying under 8 s means that
  // several must be refused well before the time limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
}

TEST_F(FeedNetwork, AnEnclosureThatIsAWebPageIsNotKept) {
  // The address and file name look like audio; only the first bytes give the page away, which is
  // what the check option examines.
  ASSERT_TRUE(WriteFileBytes(m_web.Path("one.mp3"), "<html><body>Please log in</body></html>"));
  ResumableOptions options;
  options.check = CheckMp3Start;
  const std::string target = m_out.Path("one.mp3");
  const ResumableOutcome got = DownloadResumable(m_server.Url("one.mp3"), target, options);
  EXPECT_FALSE(got.ok);
  EXPECT_NE(got.error.find("not an MP3"), std::string::npos) << got.error;
  EXPECT_FALSE(FileExists(target));
  // The part file must go too: a later call would otherwise take up the rejected page as the start
  // of the episode.
  EXPECT_FALSE(FileExists(ResumablePartPath(target)));
}

TEST_F(FeedNetwork, ACutOffDownloadResumesWhereItStopped) {
  // The ID3 start satisfies the content check. With the 200000 letters the file is 200003 bytes
  // long, so the cut after half of it leaves 100001.
  std::string mp3 = "ID3";
  for (int i = 0; i < 200000; ++i) mp3 += char('a' + i % 26);
  ASSERT_TRUE(WriteFileBytes(m_web.Path("ep.mp3"), mp3));
  const std::string target = m_out.Path("ep.mp3");
  ResumableOptions options;
  options.check = CheckMp3Start;

  // The first request under this path is cut off halfway. The part file it leaves is what the
  // second call continues from, so the two calls must use the same target.
  const ResumableOutcome first = DownloadResumable(m_server.Url("cut-once/ep.mp3"), target, options);
  EXPECT_FALSE(first.ok);
  EXPECT_FALSE(FileExists(target));  // nothing half-done under the real name
  EXPECT_EQ(FileSize(ResumablePartPath(target)), long(mp3.size() / 2));

  std::int64_t firstOffered = -1;
  options.progress = [&](std::int64_t done, std::int64_t) {
    if (firstOffered < 0 && done > 0) firstOffered = done;
    return true;
  };
  const ResumableOutcome second = DownloadResumable(m_server.Url("cut-once/ep.mp3"), target, options);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_TRUE(second.resumed);
  // 206 is HTTP's Partial Content: the server sent only the requested range, not the whole file.
  EXPECT_EQ(second.httpStatus, 206);
  EXPECT_EQ(ReadFileBytes(target), mp3);
  EXPECT_FALSE(FileExists(ResumablePartPath(target)));

  // A server that ignores ranges sends everything again: the file is still right.
  const std::string plain = m_out.Path("plain.mp3");
  // Fifteen bytes that do not match the episode. Had the full reply been appended to them, the
  // comparison with mp3 below would fail.
  ASSERT_TRUE(WriteFileBytes(ResumablePartPath(plain), "ID3 stale start"));
  const ResumableOutcome whole = DownloadResumable(m_server.Url("ep.mp3"), plain, options);
  ASSERT_TRUE(whole.ok) << whole.error;
  EXPECT_FALSE(whole.resumed);
  EXPECT_EQ(ReadFileBytes(plain), mp3);
}

TEST_F(FeedNetwork, TheLibraryRefreshesConditionallyAndTradesOpml) {
  ShowLibrary library(m_out.Path("shows.json"), m_out.Root(), m_out.Path("episodes"));
  std::string error;
  // No store has been written yet, and loading still succeeds: a missing file means an empty
  // library, not an error.
  ASSERT_TRUE(library.Load(&error)) << error;
  const LibraryChange added = library.AddShow(m_server.Url("etag/feed.xml"));
  ASSERT_TRUE(added.ok) << added.error;
  ASSERT_EQ(library.Shows().size(), 1u);
  EXPECT_EQ(library.Shows()[0].title, "Loop Show");
  const std::optional<Feed> cached = library.CachedFeed(0);
  ASSERT_TRUE(cached);
  ASSERT_EQ(cached->episodes.size(), 1u);
  // The enclosure is relative, so it is resolved against the address the show was added with,
  // prefix included.
  EXPECT_EQ(cached->episodes[0].audio->url, m_server.Url("etag/one.mp3"));

  const LibraryChange again = library.Refresh(0);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_TRUE(again.notModified);
  // "Uno" is as long as "One", so the file keeps its size and the change cannot be noticed from
  // the length alone.
  ASSERT_TRUE(WriteFileBytes(m_web.Path("feed.xml"),
                             std::string(kFeed).replace(std::string(kFeed).find("One"), 3, "Uno")));
  const LibraryChange changed = library.Refresh(0);
  ASSERT_TRUE(changed.ok) << changed.error;
  EXPECT_FALSE(changed.notModified);
  EXPECT_EQ(library.CachedFeed(0)->episodes[0].title, "Uno");

  // What the library knows of an episode comes from the files beside it.
  const std::string folder = library.ShowFolder(0);
  EXPECT_EQ(folder, m_out.Path("episodes") + "/Loop Show");
  ::mkdir(m_out.Path("episodes").c_str(), 0755);
  ::mkdir(folder.c_str(), 0755);
  // A named copy, because the episode reference below points into it and would dangle if it were
  // taken from the temporary result.
  const Feed feed = *library.CachedFeed(0);
  const FeedEpisode& uno = feed.episodes[0];
  EXPECT_FALSE(library.StatusOf(0, uno).ready);
  ASSERT_TRUE(WriteFileBytes(folder + "/Uno.wav", "RIFF"));
  // The plain name makes the episode ready, and the two names with a date and time count as takes.
  // "Uno-extra" has neither, so the count stays at 2.
  ASSERT_TRUE(WriteFileBytes(folder + "/Uno-20240102-030405.wav", "RIFF"));
  ASSERT_TRUE(WriteFileBytes(folder + "/Uno-20240103-030405.wav", "RIFF"));
  ASSERT_TRUE(WriteFileBytes(folder + "/Uno-extra.wav", "RIFF"));
  const EpisodeStatus status = library.StatusOf(0, uno);
  EXPECT_TRUE(status.ready);
  EXPECT_EQ(status.takeCount, 2u);
  // 1704240000 is 2024-01-03 00:00 UTC. The day taken off leaves room for the time in the file
  // name being read in the machine's own zone.
  EXPECT_GT(status.lastPractised, 1704240000 - 86400);

  // OPML out and into a second library; a show already there is not doubled.
  const std::string opml = library.ExportOpml();
  ShowLibrary other(m_out.Path("other.json"), m_out.Root(), m_out.Path("episodes"));
  // The result is the number of shows added: 1 the first time, 0 when the show is already there,
  // and -1 for a document that is not OPML.
  EXPECT_EQ(other.ImportOpml(opml, &error), 1) << error;
  EXPECT_EQ(other.ImportOpml(opml, &error), 0);
  EXPECT_EQ(other.Shows()[0].feedUrl, m_server.Url("etag/feed.xml"));
  EXPECT_EQ(other.ImportOpml("<rss/>", &error), -1);
  // The episodes folder is stored once the learner has chosen it, not before:
  // until then a library keeps asking, with its own default.
  ShowLibrary reread(m_out.Path("other.json"), m_out.Root(), "elsewhere");
  // Nothing has called Save on the other library up to here, so finding its show means that the
  // import wrote the store itself.
  ASSERT_TRUE(reread.Load(&error)) << error;
  EXPECT_EQ(reread.Shows().size(), 1u);
  EXPECT_FALSE(reread.EpisodesRootChosen());
  EXPECT_EQ(reread.EpisodesRoot(), "elsewhere");
  other.SetEpisodesRoot(m_out.Path("chosen"));
  ASSERT_TRUE(other.Save(&error)) << error;
  // Loading again replaces what was read before, and the stored folder now takes the place of the
  // constructor's default.
  ASSERT_TRUE(reread.Load(&error)) << error;
  EXPECT_TRUE(reread.EpisodesRootChosen());
  EXPECT_EQ(reread.EpisodesRoot(), m_out.Path("chosen"));

  // A store that cannot be understood is reported and left alone.
  ASSERT_TRUE(WriteFileBytes(m_out.Path("broken.json"), "{not json"));
  ShowLibrary broken(m_out.Path("broken.json"), m_out.Root(), "x");
  EXPECT_FALSE(broken.Load(&error));
  // The bytes must be unchanged: a failed load must not overwrite a store that may still hold the
  // learner's shows.
  EXPECT_EQ(ReadFileBytes(m_out.Path("broken.json")), "{not json");
}
