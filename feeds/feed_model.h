// A podcast feed as Kivrel reads it: the show and its episodes in the order
// the feed lists them (newest first in almost every feed). Addresses are
// absolute (resolved against the feed's own address and any xml:base); texts
// are UTF-8 with markup taken out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kivrel {

struct FeedAudio {
  std::string url;
  std::string type;      // as the feed says, e.g. "audio/mpeg"; may be empty
  long long bytes = 0;   // the length the feed gives, 0 when it gives none
};

struct FeedTranscript {
  std::string url;
  std::string type;      // "text/vtt", "application/x-subrip", "application/json", "text/html", ...
  std::string language;
  std::string rel;       // "captions" for closed captions
};

struct FeedEpisode {
  std::string title;
  std::int64_t published = 0;   // Unix seconds, 0 when unknown
  long long duration_s = 0;     // 0 when unknown
  std::optional<FeedAudio> audio;
  std::vector<FeedTranscript> transcripts;
  std::string chaptersUrl;
  std::string link;
  std::string guid;             // the feed's own, else the audio's address
  std::string description;      // plain text
};

struct Feed {
  std::string title;
  std::string link;
  std::string description;
  std::string imageUrl;
  std::string newFeedUrl;       // itunes:new-feed-url: the show has moved
  std::vector<FeedEpisode> episodes;
};

}  // namespace kivrel
