/*
 * Keeps the list of subscribed shows in a JSON file, with the last document of each fetched feed
 * in a cache folder. AddShow and Refresh load a feed, update the Show entry, write the cache and
 * then save the list; CachedFeed later parses that copy without the network. What the learner has
 * done with an episode is not stored here: EpisodeStatusAt works it out from the files on disk.
 * OPML import and export exchange only titles and addresses. A show is identified by its feedUrl,
 * which also determines its cache file.
 */
#include "feeds/show_library.h"

#include <dirent.h>
#include <glib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <functional>

#include "feeds/episode_prepare.h"
#include "feeds/feed_source.h"
#include "memos/memo_file.h"
#include "platform/file_util.h"
#include "platform/temp_file.h"
#include "platform/xdg_paths.h"

namespace kivrel {

namespace {

using nlohmann::json;

// Enough for element text and double-quoted attributes, which is how ExportOpml uses it;
// apostrophes pass unchanged. Working character by character keeps the "&" of an inserted entity
// from being escaped again.
std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// xmlGetProp returns an allocated copy that must be released with xmlFree. A missing attribute and
// an empty one both give "".
std::string Attr(const xmlNode* n, const char* name) {
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  std::string out = v ? reinterpret_cast<const char*>(v) : "";
  if (v) xmlFree(v);
  return out;
}

// Gathers (title, address) pairs in document order. An outline without xmlUrl is treated as a mere
// group: it adds nothing itself, but its children are still visited. Nesting below 32 levels is
// ignored, which bounds the recursion.
void CollectOutlines(const xmlNode* n, std::vector<std::pair<std::string, std::string>>& out, int depth) {
  for (; n && depth < 32; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (!xmlStrcasecmp(n->name, reinterpret_cast<const xmlChar*>("outline"))) {
      const std::string url = Attr(n, "xmlUrl");
      std::string title = Attr(n, "title");
      if (title.empty()) title = Attr(n, "text");
      if (!url.empty()) out.emplace_back(title, url);
    }
    CollectOutlines(n->children, out, depth + 1);
  }
}

// The length test comes first, so the fixed positions below are in range. The tail has 20
// characters: "-" at 0, eight digits, "-" at 9, six digits, and ".wav" from 16. Only digits are
// checked, not whether they form a real date.
bool IsTakeName(const std::string& name, const std::string& stem) {
  // STEM-YYYYMMDD-HHMMSS.wav
  if (name.size() != stem.size() + 1 + 15 + 4 || name.compare(0, stem.size(), stem) != 0) return false;
  const std::string tail = name.substr(stem.size());
  if (tail[0] != '-' || tail[9] != '-' || tail.compare(16, 4, ".wav") != 0) return false;
  for (size_t i = 1; i < 16; ++i)
    if (i != 9 && !std::isdigit(static_cast<unsigned char>(tail[i]))) return false;
  return true;
}

// Expects the part of the name after the stem, beginning with "-". Returns 0 when the six numbers
// cannot be read.
std::int64_t TakeTime(const std::string& tail) {
  std::tm tm{};
  if (std::sscanf(tail.c_str(), "-%4d%2d%2d-%2d%2d%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec) != 6)
    return 0;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // A negative value makes mktime find out for itself whether daylight saving time applied.
  tm.tm_isdst = -1;
  return std::int64_t(std::mktime(&tm));  // takes are named in local time
}

// GLib returns null for a special folder that is not set, hence the chain down to the home folder.
// The strings belong to GLib and must not be freed.
std::string DefaultEpisodesRoot() {
  const char* music = g_get_user_special_dir(G_USER_DIRECTORY_MUSIC);
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  const char* folder = music ? music : documents ? documents : g_get_home_dir();
  return std::string(folder) + "/Kivrel";
}

}  // namespace

// `basePath` has no extension. The sound, the memo file and the takes share that stem in one
// folder, so "a/b/ep" leads to a/b/ep.wav, a/b/ep.wmo and a scan of a/b for ep's takes. A missing
// memo file or folder is no error; it just adds nothing to the counts.
EpisodeStatus EpisodeStatusAt(const std::string& basePath) {
  EpisodeStatus status;
  status.soundPath = basePath + ".wav";
  status.ready = CanOpenForReading(status.soundPath);
  std::string bytes;
  if (ReadWholeFile(basePath + ".wmo", &bytes)) {
    MemoList list;
    ParseMemoFile(bytes, &list);
    status.memoCount = list.Count();
  }
  const size_t slash = basePath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : basePath.substr(0, slash);
  const std::string stem = slash == std::string::npos ? basePath : basePath.substr(slash + 1);
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (!IsTakeName(name, stem)) continue;
      ++status.takeCount;
      // readdir promises no order, so the latest take is found by comparing them all.
      status.lastPractised = std::max(status.lastPractised, TakeTime(name.substr(stem.size())));
    }
    ::closedir(dir);
  }
  return status;
}

ShowLibrary::ShowLibrary(std::string storePath, std::string cacheFolder, std::string episodesRoot)
    : m_storePath(std::move(storePath)), m_cacheFolder(std::move(cacheFolder)), m_episodesRoot(std::move(episodesRoot)) {}

std::optional<ShowLibrary> ShowLibrary::OpenDefault(std::string* error) {
  const std::optional<std::string> config = KivrelFolder(XdgKind::kConfig);
  const std::optional<std::string> cache = KivrelFolder(XdgKind::kCache);
  if (!config || !cache) {
    if (error) *error = "Kivrel's settings or cache folder cannot be made";
    return std::nullopt;
  }
  const std::string feeds = *cache + "/feeds";
  ::mkdir(feeds.c_str(), 0700);
  ShowLibrary library(*config + "/shows.json", feeds, DefaultEpisodesRoot());
  // An unreadable list gives no library at all; otherwise a later Save would replace the file with
  // an empty list.
  if (!library.Load(error)) return std::nullopt;
  return library;
}

bool ShowLibrary::Load(std::string* error) {
  std::string bytes;
  // No file yet means no shows yet, which is a normal first start.
  if (!PathExists(m_storePath)) return true;
  if (!ReadWholeFile(m_storePath, &bytes)) {
    if (error) *error = m_storePath + ": cannot be read";
    return false;
  }
  // With exceptions turned off, malformed JSON comes back as a discarded value. m_shows is cleared
  // only after these checks, so a refused file leaves the list as it was.
  const json doc = json::parse(bytes, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.value("shows", json::array()).is_array()) {
    if (error) *error = m_storePath + ": not a list of shows Kivrel can read";
    return false;
  }
  if (doc.contains("episodesRoot") && doc["episodesRoot"].is_string()) SetEpisodesRoot(doc["episodesRoot"]);
  m_shows.clear();
  for (const json& s : doc["shows"]) {
    // The address identifies a show, so an entry without one is passed over and the rest still
    // load.
    if (!s.is_object() || !s.contains("feedUrl") || !s["feedUrl"].is_string()) continue;
    Show show;
    show.feedUrl = s["feedUrl"];
    show.title = s.value("title", show.feedUrl);
    show.folderName = s.value("folder", UniqueFolderName(show.title));
    show.etag = s.value("etag", "");
    show.lastModified = s.value("lastModified", "");
    show.refreshed = s.value("refreshed", std::int64_t(0));
    m_shows.push_back(std::move(show));
  }
  return true;
}

bool ShowLibrary::Save(std::string* error) const {
  json shows = json::array();
  for (const Show& s : m_shows)
    shows.push_back({{"title", s.title}, {"feedUrl", s.feedUrl}, {"folder", s.folderName}, {"etag", s.etag},
                     {"lastModified", s.lastModified}, {"refreshed", s.refreshed}});
  json doc = {{"shows", shows}};
  // Written only when m_rootChosen is set; otherwise OpenDefault derives the folder afresh at each
  // start.
  if (m_rootChosen) doc["episodesRoot"] = m_episodesRoot;
  // Text from feeds may hold invalid UTF-8, on which dump would throw by default; the replace
  // handler substitutes those bytes instead.
  if (WriteThroughTemporary(m_storePath, doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n")) return true;
  if (error) *error = m_storePath + ": cannot be written";
  return false;
}

// Addresses are compared exactly, so two spellings that differ by a final slash count as two
// shows.
int ShowLibrary::FindByUrl(const std::string& url) const {
  for (size_t i = 0; i < m_shows.size(); ++i)
    if (m_shows[i].feedUrl == url) return int(i);
  return -1;
}

// Borrows EpisodeBaseName through a throwaway episode, so folders and episode files are named by
// the same rule. Further shows with the same stem get a number: "News", "News (2)", "News (3)".
// Only the shows in the list are compared, not the folders on disk.
std::string ShowLibrary::UniqueFolderName(const std::string& title) const {
  FeedEpisode named;
  named.title = title;
  const std::string stem = EpisodeBaseName(named);
  std::string name = stem;
  for (int n = 2;; ++n) {
    bool taken = false;
    for (const Show& s : m_shows) taken = taken || s.folderName == name;
    if (!taken) return name;
    name = stem + " (" + std::to_string(n) + ")";
  }
}

// The name depends on feedUrl alone, so whoever changes the address must also move the file, as
// Refresh does.
std::string ShowLibrary::CachePath(const Show& show) const {
  return m_cacheFolder + "/" + std::to_string(std::hash<std::string>{}(show.feedUrl)) + ".xml";
}

LibraryChange ShowLibrary::AddShow(const std::string& feedUrl) {
  LibraryChange change;
  // Adding a known address refreshes that show instead of listing it twice.
  if (const int known = FindByUrl(feedUrl); known >= 0) {
    change.index = size_t(known);
    return Refresh(change.index);
  }
  const FeedLoad load = LoadFeed(feedUrl);
  if (!load.ok) {
    change.error = load.error;
    return change;
  }
  Show show;
  show.feedUrl = feedUrl;
  show.title = load.feed.title.empty() ? feedUrl : load.feed.title;
  // Must run before push_back, or the new show would find its own name taken.
  show.folderName = UniqueFolderName(show.title);
  show.etag = load.etag;
  show.lastModified = load.lastModified;
  show.refreshed = std::int64_t(std::time(nullptr));
  WriteThroughTemporary(CachePath(show), load.bytes);
  m_shows.push_back(show);
  change.index = m_shows.size() - 1;
  change.ok = Save(&change.error);
  return change;
}

LibraryChange ShowLibrary::Refresh(size_t index) {
  LibraryChange change;
  change.index = index;
  if (index >= m_shows.size()) {
    change.error = "no such show";
    return change;
  }
  Show& show = m_shows[index];
  FetchRequest request;
  // The validators are sent only while the cached document exists. Without it, a 304 would leave
  // CachedFeed with nothing to read.
  if (PathExists(CachePath(show))) {
    request.etag = show.etag;
    request.lastModified = show.lastModified;
  }
  const FeedLoad load = LoadFeed(show.feedUrl, request);
  if (!load.ok) {
    change.error = load.error;
    return change;
  }
  show.refreshed = std::int64_t(std::time(nullptr));
  if (!load.notModified) {
    show.etag = load.etag;
    show.lastModified = load.lastModified;
    // The title follows the feed, but folderName stays, so episodes already on disk are still
    // found.
    if (!load.feed.title.empty()) show.title = load.feed.title;
    WriteThroughTemporary(CachePath(show), load.bytes);
    // The show has moved: later refreshes go to its new address.
    if (!load.feed.newFeedUrl.empty() && load.feed.newFeedUrl != show.feedUrl && FindByUrl(load.feed.newFeedUrl) < 0 &&
        load.feed.newFeedUrl.rfind("http", 0) == 0) {
      // The old path has to be taken before feedUrl changes, because CachePath is computed from
      // it. The condition above refuses an address another show already has, which keeps addresses
      // unique.
      const std::string oldCache = CachePath(show);
      show.feedUrl = load.feed.newFeedUrl;
      std::rename(oldCache.c_str(), CachePath(show).c_str());
    }
  }
  change.notModified = load.notModified;
  change.ok = Save(&change.error);
  return change;
}

bool ShowLibrary::Remove(size_t index, std::string* error) {
  if (index >= m_shows.size()) return false;
  // The episodes stay where they are: they are the learner's files.
  std::remove(CachePath(m_shows[index]).c_str());
  // The cache file goes first, since its path is computed from the entry erased here.
  m_shows.erase(m_shows.begin() + long(index));
  return Save(error);
}

// Gives nothing for a bad index, an unreadable cache file or one that no longer parses. A show
// that came from ImportOpml has no cached document of its own until its first successful Refresh.
std::optional<Feed> ShowLibrary::CachedFeed(size_t index) const {
  if (index >= m_shows.size()) return std::nullopt;
  std::string bytes;
  if (!ReadWholeFile(CachePath(m_shows[index]), &bytes)) return std::nullopt;
  FeedParse parsed = ParseFeed(bytes, m_shows[index].feedUrl);
  if (!parsed.ok) return std::nullopt;
  return std::move(parsed.feed);
}

std::string ShowLibrary::ShowFolder(size_t index) const {
  return index < m_shows.size() ? m_episodesRoot + "/" + m_shows[index].folderName : std::string();
}

EpisodeStatus ShowLibrary::StatusOf(size_t index, const FeedEpisode& episode) const {
  return EpisodeStatusAt(ShowFolder(index) + "/" + EpisodeBaseName(episode));
}

std::string ShowLibrary::ExportOpml() const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n    <title>Kivrel "
      "subscriptions</title>\n  </head>\n  <body>\n";
  for (const Show& s : m_shows)
    out += "    <outline type=\"rss\" text=\"" + XmlEscape(s.title) + "\" title=\"" + XmlEscape(s.title) +
           "\" xmlUrl=\"" + XmlEscape(s.feedUrl) + "\"/>\n";
  return out + "  </body>\n</opml>\n";
}

// Adds shows without fetching them, so validators stay empty until a Refresh. Input beyond 8 MB is
// cut off, and the recovering parser keeps what it can of the rest. Returns the number added, or
// -1 when the document is not OPML or the list cannot be saved.
int ShowLibrary::ImportOpml(std::string_view bytes, std::string* error) {
  xmlDocPtr doc = xmlReadMemory(bytes.data(), int(std::min(bytes.size(), size_t(8) << 20)), nullptr, nullptr,
                                XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
  if (!root || xmlStrcasecmp(root->name, reinterpret_cast<const xmlChar*>("opml"))) {
    if (doc) xmlFreeDoc(doc);
    if (error) *error = "not an OPML list of shows";
    return -1;
  }
  std::vector<std::pair<std::string, std::string>> outlines;
  CollectOutlines(root->children, outlines, 0);
  xmlFreeDoc(doc);
  int added = 0;
  for (const auto& [title, url] : outlines) {
    // Each accepted show joins m_shows at once, so this also catches an address repeated within
    // the same file.
    if (FindByUrl(url) >= 0 || url.rfind("http", 0) != 0) continue;
    Show show;
    show.title = title.empty() ? url : title;
    show.feedUrl = url;
    show.folderName = UniqueFolderName(show.title);
    m_shows.push_back(show);
    ++added;
  }
  if (added > 0 && !Save(error)) return -1;
  return added;
}

}  // namespace kivrel
