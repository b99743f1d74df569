// Any bytes as a feed and as the three timed transcript formats: nothing
// crashes, every episode has a title or none at all, cues keep their order of
// times within each cue, and joining them keeps every word.
#include <cstdint>
#include <string>
#include <string_view>

#include "feeds/feed_parser.h"
#include "feeds/transcript_cues.h"

using namespace kivrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const FeedParse parsed = ParseFeed(bytes, "https://feeds.example/show/feed.xml");
  if (!parsed.ok && parsed.error.empty()) __builtin_trap();
  for (const FeedEpisode& e : parsed.feed.episodes)
    if (e.published < 0 || e.duration_s < 0 || (e.audio && e.audio->url.empty())) __builtin_trap();
  for (const CueRead& read : {ReadWebVtt(bytes), ReadSrt(bytes), ReadTranscriptJson(bytes)}) {
    if (read.ok == read.cues.empty()) __builtin_trap();
    size_t words = 0;
    for (const TranscriptCue& c : read.cues) {
      if (!(c.end_s > c.start_s) || c.text.empty()) __builtin_trap();
      words += c.text.size() + 1;
    }
    size_t joined = 0;
    for (const TranscriptCue& c : JoinIntoSentences(read.cues)) joined += c.text.size() + 1;
    if (joined != words) __builtin_trap();
  }
  return 0;
}
