// Feeds in the shapes found in the wild, each with what it must yield, and
// documents that are not feeds.
#include <gtest/gtest.h>

#include "feeds/feed_dates.h"
#include "feeds/feed_parser.h"

using namespace kivrel;

namespace {

// Feeds documents written as string literals to the parser, and date and duration texts to their
// own readers, then compares the results field by field. A small builder wraps items in an RSS
// channel with both podcast namespaces declared, and tests that need another root or no
// declarations write the whole document out. Nothing here touches the network or disk, so the base
// address passed in serves only for resolving relative links. Refusals are checked by a fragment
// of the error text.
const char kItunes[] = "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"";
const char kPodcast[] = "xmlns:podcast=\"https://podcastindex.org/namespace/1.0\"";

// The extra channel elements go ahead of the items, and decl goes ahead of the root element, where
// an XML declaration or a DOCTYPE has to stand. The channel title is fixed as "Show".
std::string Rss(const std::string& items, const std::string& channelExtra = "", const std::string& decl = "") {
  return decl + "<rss version=\"2.0\" " + kItunes + " " + kPodcast + "><channel><title>Show</title>" +
         "<link>https://show.example/</link>" + channelExtra + items + "</channel></rss>";
}

// One input document with the values its first episode must have. A field the document lacks is
// expected as 0 or an empty string, so absence is checked like any other value.
struct Shape {
  const char* name;
  std::string document;
  // What the first episode must yield.
  std::string title;
  // Seconds since 1970 in UTC; 0 when the item has no date.
  std::int64_t published;
  // Whole seconds; 0 when the item gives none.
  long long duration;
  std::string audioUrl;  // empty: no audio
  std::string link;
  // Without a guid of its own an episode is known by its resolved audio address. With no audio
  // either it stays empty, even where the item has a link.
  std::string guid;
};

}  // namespace

TEST(FeedParser, RealWorldShapesYieldTheirFields) {
  const std::string base = "https://feeds.example/show/feed.xml";
  const std::vector<Shape> shapes = {
      {"plain RSS 2.0 with iTunes tags",
       Rss("<item><title>One</title><pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate>"
           "<itunes:duration>01:02:03</itunes:duration><link>https://show.example/1</link><guid isPermaLink=\"false\">id-1</guid>"
           "<enclosure url=\"https://cdn.example/1.mp3\" length=\"123\" type=\"audio/mpeg\"/></item>"),
       "One", 1055217600, 3723, "https://cdn.example/1.mp3", "https://show.example/1", "id-1"},
      {"relative enclosure and numeric zone, MM:SS",
       Rss("<item><title>Two</title><pubDate>10 Jun 2003 06:00 +0200</pubDate><itunes:duration>62:03</itunes:duration>"
           "<enclosure url=\"../audio/2.mp3\" type=\"audio/mpeg\"/></item>"),
       "Two", 1055217600, 3723, "https://feeds.example/audio/2.mp3", "", "https://feeds.example/audio/2.mp3"},
      {"undeclared prefixes, seconds as duration, named zone",
       "<rss version=\"2.0\"><channel><title>S</title><item><itunes:title>Three</itunes:title>"
       "<pubDate>Mon, 9 Jun 2003 23:00:00 EST</pubDate><itunes:duration>3723</itunes:duration>"
       "<enclosure url=\"https://cdn.example/3.mp3\"/></item></channel></rss>",
       "Three", 1055217600, 3723, "https://cdn.example/3.mp3", "", "https://cdn.example/3.mp3"},
      {"byte-order mark, blank line before the declaration, HTML title",
       "\xEF\xBB\xBF\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
           Rss("<item><title><![CDATA[<b>Four</b> &amp; more]]></title><pubDate>2003-06-10T04:00:00Z</pubDate>"
               "<enclosure url=\"https://cdn.example/4.mp3\" type=\"audio/mpeg\"/></item>"),
       "Four & more", 1055217600, 0, "https://cdn.example/4.mp3", "", "https://cdn.example/4.mp3"},
      {"Windows-1252 without a declaration, missing title",
       Rss("<item><description>Caf\xE9 talk</description><enclosure url=\"https://cdn.example/5.mp3\" "
           "type=\"audio/mpeg\"/></item>"),
       "Caf\xC3\xA9 talk", 0, 0, "https://cdn.example/5.mp3", "", "https://cdn.example/5.mp3"},
      {"ISO-8859-1 declared",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
           Rss("<item><title>Se\xF1or</title><enclosure url=\"https://cdn.example/6.mp3\" type=\"audio/mpeg\"/></item>"),
       "Se\xC3\xB1or", 0, 0, "https://cdn.example/6.mp3", "", "https://cdn.example/6.mp3"},
      {"video first, then audio; no title at all",
       Rss("<item><enclosure url=\"https://cdn.example/7.mp4\" type=\"video/mp4\"/>"
           "<enclosure url=\"https://cdn.example/7.m4a?x=1\" type=\"\"/></item>"),
       "7.m4a", 0, 0, "https://cdn.example/7.m4a?x=1", "", "https://cdn.example/7.m4a?x=1"},
      {"no audio at all",
       Rss("<item><title>Text only</title><link>https://show.example/t</link></item>"), "Text only", 0, 0, "",
       "https://show.example/t", ""},
      {"Atom with an enclosure link and xml:base",
       "<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:base=\"https://atom.example/base/\"><title>A</title>"
       "<entry><title type=\"html\">Eight &lt;i&gt;x&lt;/i&gt;</title><id>tag:atom.example,2003:8</id>"
       "<updated>2003-06-10T06:00:00+02:00</updated>"
       "<link rel=\"alternate\" href=\"ep8.html\"/><link rel=\"enclosure\" type=\"audio/mpeg\" length=\"9\" href=\"8.mp3\"/>"
       "</entry></feed>",
       "Eight x", 1055217600, 0, "https://atom.example/base/8.mp3", "https://atom.example/base/ep8.html",
       "tag:atom.example,2003:8"},
      {"HTML entities declared in the feed's DTD",
       "<!DOCTYPE rss [<!ENTITY nbsp \"&#160;\"><!ENTITY rsquo \"&#8217;\">]>" +
           Rss("<item><title>It&rsquo;s nine</title><enclosure url=\"https://cdn.example/9.mp3\" type=\"audio/mpeg\"/>"
               "</item>"),
       "It\xE2\x80\x99s nine", 0, 0, "https://cdn.example/9.mp3", "", "https://cdn.example/9.mp3"},
      {"RSS 1.0 (RDF) with dc:date",
       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\" "
       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel><title>R</title></channel>"
       "<item><title>Ten</title><dc:date>2003-06-10T04:00:00.500Z</dc:date><link>https://r.example/10</link></item></rdf:RDF>",
       "Ten", 1055217600, 0, "", "https://r.example/10", ""},
  };
  for (const Shape& s : shapes) {
    // Names the shape in each failure message, since the lines below are the same for all of them.
    SCOPED_TRACE(s.name);
    const FeedParse parsed = ParseFeed(s.document, base);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    // Fatal, because the next line indexes the first episode.
    ASSERT_FALSE(parsed.feed.episodes.empty());
    const FeedEpisode& e = parsed.feed.episodes[0];
    EXPECT_EQ(e.title, s.title);
    EXPECT_EQ(e.published, s.published);
    EXPECT_EQ(e.duration_s, s.duration);
    // The audio is optional, and its absence is mapped to the empty string that the table uses for
    // it.
    EXPECT_EQ(e.audio ? e.audio->url : "", s.audioUrl);
    EXPECT_EQ(e.link, s.link);
    EXPECT_EQ(e.guid, s.guid);
  }
}

TEST(FeedParser, ReadsThePodcastNamespaceAndTheShowsFields) {
  // The description is HTML escaped inside XML. Unescaping gives a paragraph with a link in it,
  // and dropping the tags leaves "About us". The first item mixes a relative and an absolute
  // transcript address, and the second is bare, to show that the order is kept.
  const std::string doc = Rss(
      "<item><title>New</title><enclosure url=\"https://cdn.example/n.mp3\" type=\"audio/mpeg\" length=\"42\"/>"
      "<podcast:transcript url=\"t/n.vtt\" type=\"text/vtt\" language=\"en\" rel=\"captions\"/>"
      "<podcast:transcript url=\"https://t.example/n.json\" type=\"application/json\"/>"
      "<podcast:chapters url=\"https://t.example/n.chapters.json\" type=\"application/json+chapters\"/></item>"
      "<item><title>Old</title></item>",
      "<itunes:new-feed-url>https://moved.example/feed</itunes:new-feed-url>"
      "<description>&lt;p&gt;About &lt;a href='x'&gt;us&lt;/a&gt;&lt;/p&gt;</description>");
  const FeedParse parsed = ParseFeed(doc, "https://feeds.example/show/feed.xml");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.feed.title, "Show");
  // The announced new address is only reported in the result; the parse itself goes on with the
  // document at hand.
  EXPECT_EQ(parsed.feed.newFeedUrl, "https://moved.example/feed");
  EXPECT_EQ(parsed.feed.description, "About us");
  ASSERT_EQ(parsed.feed.episodes.size(), 2u);
  EXPECT_EQ(parsed.feed.episodes[1].title, "Old");  // the feed's order is kept
  const FeedEpisode& e = parsed.feed.episodes[0];
  EXPECT_EQ(e.audio->bytes, 42);
  // The chapters element must not be counted among the transcripts; it has a field of its own.
  ASSERT_EQ(e.transcripts.size(), 2u);
  // "t/n.vtt" is resolved beside feed.xml, so the show folder stays in the address.
  EXPECT_EQ(e.transcripts[0].url, "https://feeds.example/show/t/n.vtt");
  EXPECT_EQ(e.transcripts[0].type, "text/vtt");
  EXPECT_EQ(e.transcripts[0].language, "en");
  EXPECT_EQ(e.transcripts[0].rel, "captions");
  EXPECT_EQ(e.transcripts[1].type, "application/json");
  EXPECT_EQ(e.chaptersUrl, "https://t.example/n.chapters.json");
}

TEST(FeedParser, RefusesWhatIsNoFeedWithTheReason) {
  // The web page has an unclosed paragraph and so is not well-formed XML, yet the reason must say
  // that it is a web page rather than report a syntax error. Other XML is named by its root
  // element, as with <svg>, and an rss root without a channel is still refused.
  const struct {
    std::string document, reason;
  } cases[] = {
      {"<!DOCTYPE html><html><head><title>Page</title></head><body><p>Hi</body></html>", "web page"},
      {"<opml version=\"2.0\"><body><outline xmlUrl=\"https://x/\"/></body></opml>", "OPML"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "<svg>"},
      {"{\"title\": \"json\"}", "not XML"},
      {"", "empty"},
      {"<rss version=\"2.0\"></rss>", "no <channel>"},
  };
  for (const auto& c : cases) {
    const FeedParse parsed = ParseFeed(c.document, "");
    EXPECT_FALSE(parsed.ok) << c.document;
    EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
  }
}

TEST(FeedParser, EntitiesCannotMultiplyAndNothingIsFetched) {
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY lol \"lol\">";
  // Every level repeats the previous one ten times: lol is 3 characters, lol1 30, and lol9
  // 3,000,000,000. The parser has to stop on the expansion, as the document itself is tiny.
  for (int i = 1; i <= 9; ++i)
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"" +
              [&] {
                std::string ten;
                // The first level refers to the plain "lol", which has no number; later ones refer
                // to the level below.
                for (int k = 0; k < 10; ++k) ten += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
                return ten;
              }() +
              "\">";
  laughs += "]><rss version=\"2.0\"><channel><title>&lol9;</title><item><title>x</title></item></channel></rss>";
  const FeedParse parsed = ParseFeed(laughs, "");
  EXPECT_FALSE(parsed.ok);
  EXPECT_NE(parsed.error.find("entities"), std::string::npos) << parsed.error;
  // An external entity is neither fetched nor expanded.
  const FeedParse external = ParseFeed(
      "<!DOCTYPE rss [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]><rss version=\"2.0\"><channel><title>T</title>"
      "<item><title>a&ext;b</title></item></channel></rss>",
      "");
  ASSERT_TRUE(external.ok) << external.error;
  ASSERT_EQ(external.feed.episodes.size(), 1u);
  // The reference contributes nothing, and the text on both sides of it is kept, so the feed
  // remains usable.
  EXPECT_EQ(external.feed.episodes[0].title, "ab");
  // One byte over the limit, and only spaces, so the size must be reported before any complaint
  // about the content.
  const std::string huge(kMaxFeedBytes + 1, ' ');
  const FeedParse tooLarge = ParseFeed(huge, "");
  EXPECT_FALSE(tooLarge.ok);
  EXPECT_NE(tooLarge.error.find("larger"), std::string::npos);
}

TEST(FeedDates, RealWorldFormsAndDurations) {
  const std::int64_t t = 1055217600;  // 2003-06-10 04:00:00 UTC
  // Zones are converted: 00:00 -0400 and 13:00 JST are both 04:00 UTC. A time without a zone is
  // read as UTC, and a date without a time means midnight, hence t minus four hours. The year 03
  // means 2003. Text that is no date, or has an impossible month or day, gives 0, the same value
  // as a missing date.
  const struct {
    const char* text;
    std::int64_t value;
  } dates[] = {
      {"Tue, 10 Jun 2003 04:00:00 GMT", t}, {"Tue, 10 Jun 2003 04:00:00 +0000", t},
      {"Tues, 10 June 2003 00:00:00 -0400", t}, {"10 Jun 03 04:00 Z", t},
      {"Tue, 10 Jun 2003 13:00:00 JST", t}, {"Jun 10 2003 04:00:00 UTC", t},
      {"Tue,10 Jun 2003 04:00:00 GMT", t}, {"2003-06-10T04:00:00Z", t},
      {"2003-06-10T06:00:00+02:00", t}, {"2003-06-10 04:00:00", t},
      {"2003-06-10", t - 4 * 3600}, {"Tue, 10 Jun 2003", t - 4 * 3600},
      {"yesterday", 0}, {"", 0}, {"2003-13-40", 0}, {"Tue, 99 Foo 2003 04:00:00 GMT", 0},
  };
  for (const auto& d : dates) EXPECT_EQ(ParseFeedDate(d.text), d.value) << d.text;
  // One number is seconds, two are minutes and seconds, three add hours. Minutes may exceed 59: 62
  // * 60 + 3 is 3723. Fractions are rounded to the nearest second, so 59.6 becomes 60 and 3723.4
  // stays 3723. Four parts, an empty part, a minus sign or plain words give 0.
  const struct {
    const char* text;
    long long seconds;
  } durations[] = {{"01:02:03", 3723}, {"1:02:03", 3723}, {"62:03", 3723}, {"3723", 3723}, {" 3723.4 ", 3723},
                   {"00:00:59.6", 60}, {"", 0},          {"abc", 0},      {"1:2:3:4", 0}, {"-5", 0},
                   {"1::3", 0}};
  for (const auto& d : durations) EXPECT_EQ(ParseFeedDuration(d.text), d.seconds) << d.text;
}
