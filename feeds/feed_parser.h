// Reading a podcast feed: RSS 2.0 (and 0.9x/1.0) with the iTunes tags, Atom,
// and the podcast namespace, with libxml2.
//
// Lenient where podcast clients are lenient: a byte-order mark, an encoding
// declared wrongly or not at all (then Windows-1252 is tried), prefixes used
// without their namespace declaration, namespaces spelled in old forms, HTML
// in descriptions, missing titles, relative addresses. Strict where it
// matters: a document that is no feed is refused with the reason, entities
// are never expanded beyond one short level, nothing is fetched while
// parsing (no DTD, no external entity), and sizes are bounded.
#pragma once

#include <string>
#include <string_view>

#include "feeds/feed_model.h"

namespace kivrel {

// Feeds larger than this are refused before parsing.
inline constexpr size_t kMaxFeedBytes = size_t(32) << 20;

struct FeedParse {
  bool ok = false;
  std::string error;  // why the document is not a feed, in English
  Feed feed;
};

// `feedUrl` is the address the bytes came from (or a file:// path), against
// which relative addresses are resolved; may be empty.
FeedParse ParseFeed(std::string_view bytes, const std::string& feedUrl);

}  // namespace kivrel
