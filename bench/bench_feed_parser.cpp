// The feed reader on a long-running show's feed: 5,000 episodes with iTunes
// tags, HTML show notes and a transcript each (about 3.3 MB). The baseline is
// libxml2 alone building the same document, so the ratio is what Kivrel's
// reading adds on top of the parse.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <string>

#include "feeds/feed_parser.h"

namespace {

// Built on the first call and shared by both benchmarks, which fetch it before their timed loops,
// so string building is never measured.
const std::string& LongFeed() {
  static const std::string feed = [] {
    std::string f = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\" "
                    "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
                    "xmlns:podcast=\"https://podcastindex.org/namespace/1.0\"><channel><title>Long show</title>";
    // Counts down from 5000 to 1. The number goes into title, guid, link and URLs, so no two items
    // are the same episode, though they share one date.
    for (int i = 5000; i > 0; --i) {
      const std::string n = std::to_string(i);
      // CDATA keeps the show notes' HTML as text: libxml2 sees one run of characters there, not
      // child elements.
      f += "<item><title>Episode " + n + ": a conversation about everyday English</title>"
           "<pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate><itunes:duration>00:42:17</itunes:duration>"
           "<guid isPermaLink=\"false\">urn:uuid:" + n + "-0000</guid><link>https://show.example/ep/" + n + "</link>"
           "<description><![CDATA[<p>In this episode we talk about <b>phrasal verbs</b>, idioms and the way "
           "people really speak. Links: <a href=\"https://show.example/notes/" + n + "\">notes</a></p>"
           "<p>Thanks to our listeners for their questions.</p>]]></description>"
           "<enclosure url=\"https://cdn.example/audio/" + n + ".mp3\" length=\"40600000\" type=\"audio/mpeg\"/>"
           "<podcast:transcript url=\"https://cdn.example/t/" + n + ".vtt\" type=\"text/vtt\" language=\"en\"/></item>";
    }
    return f + "</channel></rss>";
  }();
  return feed;
}

// Each pass includes destroying the FeedParse, as the baseline's includes freeing its tree.
void BM_ParseFeed5000(benchmark::State& state) {
  const std::string& feed = LongFeed();
  for (auto _ : state) {
    const kivrel::FeedParse parsed = kivrel::ParseFeed(feed, "https://feeds.example/feed.xml");
    // A reader that dropped items would finish sooner, so a wrong count is reported as an error
    // rather than as a good time.
    if (parsed.feed.episodes.size() != 5000) state.SkipWithError("episodes lost");
    benchmark::DoNotOptimize(parsed.feed.episodes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(feed.size()));
}
BENCHMARK(BM_ParseFeed5000)->Unit(benchmark::kMillisecond);

void BM_Libxml2TreeOnly(benchmark::State& state) {
  const std::string& feed = LongFeed();
  for (auto _ : state) {
    // NONET forbids fetching anything over the network, and COMPACT lets short text sit inside its
    // node, saving allocations.
    xmlDocPtr doc = xmlReadMemory(feed.data(), int(feed.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_COMPACT);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  // Same byte count per pass as the other benchmark, so the two throughputs compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(feed.size()));
}
BENCHMARK(BM_Libxml2TreeOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
