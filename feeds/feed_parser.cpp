/*
 * Turns the bytes of an RSS, RSS 1.0 or Atom document into a Feed. ParseFeed settles the encoding,
 * lets libxml2 build a tree, chooses the reading by the root element and frees the tree; the
 * readers walk the children and copy text out, so the result does not point into the tree.
 * Elements are told apart by KeyOf, which replaces the known namespaces' prefixes with fixed ones.
 * Faulty input is expected: recovery is on, a second encoding is tried, and text length, nesting
 * and entities are bounded.
 */
#include "feeds/feed_parser.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/uri.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "feeds/feed_dates.h"
#include "feeds/html_text.h"

namespace kivrel {

namespace {

// Longest text kept from one element: descriptions of some feeds hold whole
// show notes; nothing Kivrel shows needs more.
constexpr size_t kMaxTextBytes = 64 * 1024;
// An entity declared in the feed's own DTD is expanded only when its text is
// this short and refers to no other entity.
constexpr size_t kMaxEntityBytes = 256;

// If ParseFeed runs on several threads at once, call_once lets one of them set the library up
// while the others wait.
void InitXmlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The short prefix Kivrel uses for a namespace, whatever prefix the feed
// chose: feeds declare the iTunes and podcast namespaces in several spellings.
std::string CanonicalPrefix(const std::string& href) {
  const std::string h = Lower(href);
  if (h.find("itunes.com/dtds/podcast") != std::string::npos) return "itunes";
  if (h.find("podcastindex.org/namespace") != std::string::npos ||
      h.find("podcastindex-org/podcast-namespace") != std::string::npos)
    return "podcast";
  if (h == "http://www.w3.org/2005/atom" || h == "http://purl.org/atom/ns#") return "atom";
  if (h == "http://purl.org/rss/1.0/modules/content/") return "content";
  if (h == "http://search.yahoo.com/mrss/") return "media";
  if (h == "http://purl.org/dc/elements/1.1/") return "dc";
  if (h == "http://www.w3.org/1999/02/22-rdf-syntax-ns#") return "rdf";
  // RSS 1.0 elements get no prefix and so share the keys of plain RSS.
  if (h == "http://purl.org/rss/1.0/" || h == "http://my.netscape.com/rdf/simple/0.9/") return "";
  // An unknown namespace stands as its own lower-case address, so its "title" or "link" is not
  // mistaken for the feed's.
  return h;
}

// "prefix:local" of an element, the prefix canonical; an undeclared prefix
// (which libxml2 leaves in the name) is taken as the feed wrote it.
std::string KeyOf(const xmlNode* n) {
  // The local name keeps its case, as in "pubDate" and "rdf:RDF", so keys must be compared in
  // exactly that spelling.
  std::string name = reinterpret_cast<const char*>(n->name);
  std::string prefix;
  if (n->ns && n->ns->href) {
    prefix = CanonicalPrefix(reinterpret_cast<const char*>(n->ns->href));
  } else if (const size_t colon = name.find(':'); colon != std::string::npos) {
    prefix = Lower(name.substr(0, colon));
    name = name.substr(colon + 1);
  }
  return prefix.empty() ? name : prefix + ":" + name;
}

// Appends the text of n and of its following siblings, going down into elements. The size is
// tested before each node and the excess cut at the end; the depth limit bounds the recursion on
// deeply nested markup.
void AppendText(const xmlNode* n, std::string& out, int depth) {
  for (; n && out.size() < kMaxTextBytes && depth < 64; n = n->next) {
    if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content) {
      out += reinterpret_cast<const char*>(n->content);
    } else if (n->type == XML_ENTITY_REF_NODE) {
      // Only a short entity of plain text (like an HTML character name that
      // the feed declared): never a chain, so no entity can multiply.
      const xmlEntity* e = reinterpret_cast<const xmlEntity*>(n->children);
      // The child of a reference node is the entity's declaration, null for an undeclared one.
      // External entities fail the type test and add nothing.
      if (e && e->etype == XML_INTERNAL_GENERAL_ENTITY && e->content) {
        const char* text = reinterpret_cast<const char*>(e->content);
        const size_t length = std::strlen(text);
        // An '&' could lead to a further entity and a '<' would be markup, so either one leaves
        // the entity out.
        if (length <= kMaxEntityBytes && !std::strchr(text, '&') && !std::strchr(text, '<')) out += text;
      }
    } else if (n->type == XML_ELEMENT_NODE) {
      // Unescaped XHTML inside a description: its text counts.
      AppendText(n->children, out, depth + 1);
    }
  }
  if (out.size() > kMaxTextBytes) out.resize(kMaxTextBytes);
}

std::string RawText(const xmlNode* n) {
  std::string out;
  AppendText(n->children, out, 0);
  return out;
}

std::string Trim(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return text.substr(a, b - a);
}

// Compares the name without its namespace prefix. A missing attribute and a blank one both give
// the empty string, which is what the callers test for.
std::string Attr(const xmlNode* n, const char* name) {
  for (const xmlAttr* a = n->properties; a; a = a->next) {
    if (std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0) continue;
    std::string out;
    AppendText(a->children, out, 0);
    return Trim(out);
  }
  return std::string();
}

// An address as it is to be fetched: resolved against the element's base
// (xml:base, else the feed's address). Blank or unresolvable: as written.
std::string Resolve(const xmlNode* n, const std::string& href) {
  const std::string h = Trim(href);
  if (h.empty()) return h;
  // Both libxml2 calls hand over memory that has to be released with xmlFree, so the address is
  // copied into out first.
  xmlChar* base = xmlNodeGetBase(n->doc, n);
  xmlChar* built = xmlBuildURI(reinterpret_cast<const xmlChar*>(h.c_str()), base);
  std::string out = built ? reinterpret_cast<const char*>(built) : h;
  if (built) xmlFree(built);
  if (base) xmlFree(base);
  return out;
}

bool IsAudio(const std::string& type, const std::string& url) {
  const std::string t = Lower(type);
  if (t.rfind("audio/", 0) == 0) return true;
  // A specific other type such as "video/mp4" decides against audio whatever the file is called;
  // an empty or generic type leaves the decision to the extension.
  if (!t.empty() && t != "application/octet-stream" && t != "binary/octet-stream") return false;
  // The query is cut off first, so "a.mp3?x=1" still ends in ".mp3".
  std::string path = Lower(url.substr(0, url.find_first_of("?#")));
  for (const char* ext : {".mp3", ".m4a", ".aac", ".ogg", ".oga", ".opus", ".wav", ".flac"}) {
    const size_t n = std::strlen(ext);
    if (path.size() >= n && path.compare(path.size() - n, n, ext) == 0) return true;
  }
  return false;
}

// Takes the leading digits; text without a number, or a negative one, gives 0, which FeedAudio
// uses for a length not given.
long long Number(const std::string& text) {
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  return v > 0 ? v : 0;
}

std::string FileNameOf(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ReadEnclosure(const xmlNode* n, const std::string& url, const std::string& type, const std::string& length,
                   FeedEpisode& e) {
  (void)n;
  // The first audio file wins: a video listed before an MP3 is passed over and the MP3 kept, while
  // a second MP3 changes nothing.
  if (e.audio || url.empty() || !IsAudio(type, url)) return;
  e.audio = FeedAudio{url, type, Number(length)};
}

// Stores one child of an item. Title, date, link, guid, description and chapters keep their first
// usable value, so the feed's order decides among elements that share a field. The last three
// arguments collect second choices, which ReadItem weighs once the whole item is read.
void ReadItemChild(const xmlNode* c, const std::string& key, FeedEpisode& e, std::string& itunesTitle,
                   std::string& itunesSummary, std::int64_t& updated) {
  if (key == "title" || key == "atom:title") {
    if (e.title.empty()) e.title = HtmlToPlainText(RawText(c));
  } else if (key == "itunes:title") {
    itunesTitle = HtmlToPlainText(RawText(c));
  } else if (key == "pubDate" || key == "dc:date" || key == "atom:published" || key == "published") {
    // An unreadable date leaves 0, so a later date element still gets its chance.
    if (!e.published) e.published = ParseFeedDate(RawText(c));
  } else if (key == "atom:updated" || key == "updated") {
    updated = ParseFeedDate(RawText(c));
  } else if (key == "itunes:duration") {
    e.duration_s = ParseFeedDuration(RawText(c));
  } else if (key == "enclosure") {
    ReadEnclosure(c, Resolve(c, Attr(c, "url")), Attr(c, "type"), Attr(c, "length"), e);
  } else if (key == "media:content") {
    ReadEnclosure(c, Resolve(c, Attr(c, "url")), Attr(c, "type"), Attr(c, "fileSize"), e);
  } else if (key == "link" || key == "atom:link") {
    const std::string href = Attr(c, "href");
    const std::string rel = Lower(Attr(c, "rel"));
    // Atom puts the address into href, RSS into the element's text. A link with another rel, such
    // as "self", is ignored.
    if (href.empty()) {
      if (e.link.empty()) e.link = Resolve(c, RawText(c));
    } else if (rel == "enclosure") {
      ReadEnclosure(c, Resolve(c, href), Attr(c, "type"), Attr(c, "length"), e);
    } else if ((rel.empty() || rel == "alternate") && e.link.empty()) {
      e.link = Resolve(c, href);
    }
  } else if (key == "guid" || key == "atom:id" || key == "id") {
    if (e.guid.empty()) e.guid = Trim(RawText(c));
  } else if (key == "description" || key == "content:encoded" || key == "atom:summary" || key == "atom:content" ||
             key == "summary" || key == "content") {
    // Whichever of these comes first with text is kept, even if fuller notes follow.
    if (e.description.empty()) e.description = HtmlToPlainText(RawText(c));
  } else if (key == "itunes:summary") {
    itunesSummary = HtmlToPlainText(RawText(c));
  } else if (key == "podcast:transcript") {
    const std::string url = Resolve(c, Attr(c, "url"));
    // Unlike the audio, transcripts are collected, in the feed's order, which ChooseTranscript
    // relies on between equal ones. One without an address is dropped.
    if (!url.empty()) e.transcripts.push_back({url, Attr(c, "type"), Attr(c, "language"), Attr(c, "rel")});
  } else if (key == "podcast:chapters") {
    if (e.chaptersUrl.empty()) e.chaptersUrl = Resolve(c, Attr(c, "url"));
  }
}

// Reads the children first and fills the gaps afterwards, because the fallbacks may stand anywhere
// in the item.
FeedEpisode ReadItem(const xmlNode* item) {
  FeedEpisode e;
  std::string itunesTitle, itunesSummary;
  std::int64_t updated = 0;
  for (const xmlNode* c = item->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    std::string key = KeyOf(c);
    ReadItemChild(c, key, e, itunesTitle, itunesSummary, updated);
  }
  if (!e.published) e.published = updated;
  // Has to come before the title's fallbacks, which may draw on the description.
  if (e.description.empty()) e.description = itunesSummary;
  // A missing title is what podcast clients show something for: the iTunes
  // title, the start of the notes, the audio's file name.
  if (e.title.empty()) e.title = itunesTitle;
  if (e.title.empty() && !e.description.empty()) {
    // 80 bytes may end inside a UTF-8 character, so trailing continuation bytes and then their
    // lead byte are taken off.
    e.title = e.description.substr(0, 80);
    while (!e.title.empty() && (static_cast<unsigned char>(e.title.back()) & 0xC0) == 0x80) e.title.pop_back();
    if (!e.title.empty() && (static_cast<unsigned char>(e.title.back()) & 0x80)) e.title.pop_back();
  }
  if (e.title.empty() && e.audio) e.title = FileNameOf(e.audio->url);
  // Without a guid the audio's address identifies the episode; with neither it stays empty.
  if (e.guid.empty() && e.audio) e.guid = e.audio->url;
  return e;
}

// Follows the first-value rule of the items, except that a later new feed address replaces an
// earlier one.
void ReadChannelChild(const xmlNode* c, const std::string& key, Feed& feed) {
  if (key == "title" || key == "atom:title") {
    if (feed.title.empty()) feed.title = HtmlToPlainText(RawText(c));
  } else if (key == "link" || key == "atom:link") {
    const std::string href = Attr(c, "href");
    const std::string rel = Lower(Attr(c, "rel"));
    if (href.empty() && feed.link.empty()) feed.link = Resolve(c, RawText(c));
    else if (!href.empty() && (rel.empty() || rel == "alternate") && feed.link.empty()) feed.link = Resolve(c, href);
  } else if (key == "description" || key == "atom:subtitle" || key == "itunes:summary") {
    if (feed.description.empty()) feed.description = HtmlToPlainText(RawText(c));
  } else if (key == "itunes:new-feed-url") {
    feed.newFeedUrl = Resolve(c, RawText(c));
  } else if (key == "itunes:image") {
    if (feed.imageUrl.empty()) feed.imageUrl = Resolve(c, Attr(c, "href"));
  } else if (key == "image") {
    // RSS keeps the picture's address in a url element inside image; an address found earlier,
    // such as that of itunes:image, stays.
    for (const xmlNode* i = c->children; i; i = i->next)
      if (i->type == XML_ELEMENT_NODE && KeyOf(i) == "url" && feed.imageUrl.empty())
        feed.imageUrl = Resolve(i, RawText(i));
  }
}

// The atom flag decides what counts as an episode, an entry or an item. Other elements go to
// ReadChannelChild, which ignores keys it does not know.
void ReadChannel(const xmlNode* channel, Feed& feed, bool atom) {
  for (const xmlNode* c = channel->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    const std::string key = KeyOf(c);
    if ((!atom && key == "item") || (atom && (key == "atom:entry" || key == "entry")))
      feed.episodes.push_back(ReadItem(c));
    else
      ReadChannelChild(c, key, feed);
  }
}

// Compares canonical keys, so the channel of an RSS 1.0 feed is found under plain "channel" as
// well.
const xmlNode* FirstChild(const xmlNode* parent, const char* key) {
  for (const xmlNode* c = parent->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && KeyOf(c) == key) return c;
  return nullptr;
}

// libxml2 is told to recover from errors and to stay silent; feeds with an
// unknown or wrong encoding are read again as Windows-1252.
xmlDocPtr ReadDocument(std::string_view bytes, const std::string& url, const char* encoding) {
  // NONET forbids network access during the parse, and NOCDATA delivers CDATA as ordinary text.
  // NOENT is absent, so declared entities stay in the tree as reference nodes and AppendText
  // decides whether their text counts.
  constexpr int kOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                           XML_PARSE_NOCDATA | XML_PARSE_COMPACT;
  // ParseFeed looks at the last error afterwards; clearing it here makes sure that what it finds
  // belongs to this read.
  xmlResetLastError();
  // The cast to int relies on ParseFeed having checked the size against kMaxFeedBytes.
  return xmlReadMemory(bytes.data(), int(bytes.size()), url.empty() ? nullptr : url.c_str(), encoding, kOptions);
}

std::string_view WithoutLeadingBlanks(std::string_view bytes) {
  // A blank line before the XML declaration is a common server fault.
  size_t at = 0;
  // Blanks may also stand between a UTF-8 mark and the declaration; the mark is then cut off with
  // them.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
  size_t ws = at;
  while (ws < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[ws]))) ++ws;
  // XML allows the declaration at the very start alone, so blanks matter just when one follows;
  // otherwise the bytes are returned untouched.
  if (ws > at && bytes.substr(ws, 5) == "<?xml") return bytes.substr(ws);
  return bytes;
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte tell how many follow: 110 one, 1110 two, 11110 three.
    // Others, such as a stray continuation byte, give -1.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A multi-byte character that would run past the end makes the text invalid.
    if (extra < 0 || i + size_t(extra) >= s.size() + (extra == 0 ? 1 : 0)) return false;
    // This is where Windows-1252 text usually fails: its e with acute accent is 0xE9, which looks
    // like the first of three bytes, but a following space (0x20) is no continuation byte.
    for (int k = 1; k <= extra; ++k)
      if (i + size_t(k) >= s.size() || (static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80) return false;
    i += size_t(extra) + 1;
  }
  return true;
}

bool DeclaresEncoding(std::string_view bytes) {
  // Just the first 200 bytes are searched, and "encoding" must come before the closing "?>", so
  // the word further on in the feed does not count.
  const std::string_view head = bytes.substr(0, 200);
  return head.substr(0, 5) == "<?xml" && head.find("encoding") != std::string_view::npos &&
         head.find("encoding") < head.find("?>");
}

// Words the refusal by the root element, so that a web page or a subscription list given as a feed
// is named for what it is.
std::string NotAFeed(const xmlNode* root) {
  const std::string name = Lower(reinterpret_cast<const char*>(root->name));
  if (name == "html" || name == "xhtml") return "not a podcast feed: the address gives a web page (HTML)";
  if (name == "opml") return "not a podcast feed: this is a list of shows (OPML); import it as subscriptions";
  return "not a podcast feed: the document's root element is <" + std::string(reinterpret_cast<const char*>(root->name)) +
         ">, not <rss> or <feed>";
}

}  // namespace

FeedParse ParseFeed(std::string_view rawBytes, const std::string& feedUrl) {
  FeedParse result;
  if (rawBytes.size() > kMaxFeedBytes) {
    result.error = "the feed is larger than " + std::to_string(kMaxFeedBytes >> 20) + " MB";
    return result;
  }
  const std::string_view bytes = WithoutLeadingBlanks(rawBytes);
  // Besides giving a clear message, this guarantees that the later search for the first non-blank
  // byte finds one.
  if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    result.error = "not a podcast feed: the document is empty";
    return result;
  }
  InitXmlOnce();
  // UTF-16 text with its mark is not valid UTF-8 and would otherwise be taken for Windows-1252;
  // libxml2 recognises the mark by itself.
  const bool utf16 = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
  // Without a declaration (or a UTF-16 mark) XML is UTF-8; feeds written by
  // hand in Windows-1252 are read as such rather than cut at the first accent.
  const char* encoding = (!utf16 && !DeclaresEncoding(bytes) && !IsValidUtf8(bytes)) ? "windows-1252" : nullptr;
  xmlDocPtr doc = ReadDocument(bytes, feedUrl, encoding);
  // Recovery can return a document without a root element, so both are tested, and such a document
  // is freed before the second try.
  if (!doc || !xmlDocGetRootElement(doc)) {
    // A wrong or unknown declared encoding: UTF-8 if the bytes are, else Windows-1252.
    if (doc) xmlFreeDoc(doc);
    // An encoding passed here overrides the one the document declares.
    doc = ReadDocument(bytes, feedUrl, IsValidUtf8(bytes) ? "UTF-8" : "windows-1252");
  }
  const xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
  if (!root) {
    if (doc) xmlFreeDoc(doc);
    // There is no tree to judge by, so the message is chosen from the first 200 bytes of text.
    const std::string_view head = bytes.substr(bytes.find_first_not_of(" \t\r\n"), 200);
    const std::string lower = Lower(std::string(head));
    result.error = lower.find("<html") != std::string::npos || lower.find("<!doctype html") != std::string::npos
                       ? "not a podcast feed: the address gives a web page (HTML)"
                       : "not a podcast feed: the document is not XML";
    return result;
  }
  // libxml2 stops at entities that expand without bound; what it read
  // before is no feed to trust.
  if (const xmlError* e = xmlGetLastError(); e && e->code == XML_ERR_ENTITY_LOOP) {
    xmlFreeDoc(doc);
    result.error = "not a podcast feed: its entities expand without bound";
    return result;
  }
  const std::string key = KeyOf(root);
  // "rdf:RDF" is the root of RSS 1.0 with its namespace declared, "RDF" the same without one.
  if (key == "rss" || key == "rdf:RDF" || key == "RDF") {
    const xmlNode* channel = FirstChild(root, "channel");
    if (!channel) {
      result.error = "not a podcast feed: <" + key + "> has no <channel>";
    } else {
      ReadChannel(channel, result.feed, false);
      // RSS 1.0 puts its items beside the channel.
      for (const xmlNode* c = root->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && KeyOf(c) == "item") result.feed.episodes.push_back(ReadItem(c));
      // A channel without episodes still counts as a feed.
      result.ok = true;
    }
  } else if (key == "atom:feed" || key == "feed") {
    ReadChannel(root, result.feed, true);
    result.ok = true;
  } else {
    result.error = NotAFeed(root);
  }
  // The result holds copies of its texts, so the tree can go; root must not be used after this.
  xmlFreeDoc(doc);
  return result;
}

}  // namespace kivrel
