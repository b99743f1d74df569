/*
 * Turns a web address or a path into a parsed feed, along with the raw bytes it was read from.
 * LoadFeed sends web addresses through FetchUrl and everything else to LoadFeedFile; both routes
 * end in ParseFeed, which also gets a base for relative addresses. Each failing step returns early
 * with ok still false and an error that starts with the path or address.
 */
#include "feeds/feed_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "download/http_download.h"
#include "platform/file_util.h"

namespace kivrel {

namespace {

FeedLoad LoadFeedFile(const std::string& path) {
  FeedLoad load;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    load.error = path + ": no such file";
    return load;
  }
  if (!S_ISREG(st.st_mode)) {
    load.error = path + ": not a regular file";
    return load;
  }
  if (size_t(st.st_size) > kMaxFeedBytes) {
    load.error = path + ": the feed is larger than " + std::to_string(kMaxFeedBytes >> 20) + " MB";
    return load;
  }
  if (!ReadWholeFile(path, &load.bytes)) {
    load.error = path + ": cannot be read";
    return load;
  }
  // realpath allocates its result, hence the free, which accepts null. If it fails, the base is
  // empty and the feed is still parsed.
  char* absolute = ::realpath(path.c_str(), nullptr);
  const std::string base = absolute ? std::string("file://") + absolute : std::string();
  std::free(absolute);
  FeedParse parsed = ParseFeed(load.bytes, base);
  if (!parsed.ok) {
    load.error = path + ": " + parsed.error;
    return load;
  }
  load.feed = std::move(parsed.feed);
  load.ok = true;
  return load;
}

}  // namespace

FeedLoad LoadFeed(const std::string& source, const FetchRequest& request) {
  if (source.rfind("file://", 0) == 0) return LoadFeedFile(source.substr(7));
  if (!IsWebAddress(source)) return LoadFeedFile(source);
  FeedLoad load;
  FetchRequest bounded = request;
  // A caller may lower the limit but not raise it above kMaxFeedBytes.
  bounded.maxBytes = std::min(bounded.maxBytes, kMaxFeedBytes);
  FetchResult got = FetchUrl(source, bounded);
  if (!got.ok) {
    load.error = source + ": " + got.error;
    return load;
  }
  load.etag = got.etag;
  load.lastModified = got.lastModified;
  // A 304 carries no document, so this return must come before ParseFeed; feed and bytes stay
  // empty.
  if (got.notModified) {
    load.ok = load.notModified = true;
    return load;
  }
  FeedParse parsed = ParseFeed(got.body, got.effectiveUrl.empty() ? source : got.effectiveUrl);
  if (!parsed.ok) {
    load.error = source + ": " + parsed.error;
    return load;
  }
  load.feed = std::move(parsed.feed);
  load.bytes = std::move(got.body);
  load.ok = true;
  return load;
}

}  // namespace kivrel
