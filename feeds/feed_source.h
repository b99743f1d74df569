// A feed read from the web (over the HTTP layer, conditionally when the last
// fetch's validators are given) or from a file.
#pragma once

#include <string>

#include "download/http_fetch.h"
#include "feeds/feed_parser.h"

namespace kivrel {

struct FeedLoad {
  bool ok = false;
  bool notModified = false;  // 304: nothing new since the validators
  std::string error;         // English, for the log
  Feed feed;
  std::string bytes;         // the document as it came (for a cache)
  std::string etag, lastModified;
};

// `source` is an http(s) address, a file:// address or a path. With
// `request`'s validators set, a 304 gives notModified and no feed.
FeedLoad LoadFeed(const std::string& source, const FetchRequest& request = FetchRequest());

}  // namespace kivrel
