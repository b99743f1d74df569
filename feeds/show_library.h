// The learner's podcast subscriptions: the shows, where each show's episodes
// are kept, and what each episode has become (ready to practise, memos,
// takes, last practised). Stored as JSON in Kivrel's settings folder, each
// show's last feed cached for a conditional refresh; episodes live in one
// folder per show under a root chosen once (by default the music folder, or
// the documents folder, + "/Kivrel"). Subscriptions go in and out as OPML.
//
// Threading: one library per thread; Refresh blocks on the network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/feed_model.h"

namespace kivrel {

struct Show {
  std::string title;
  std::string feedUrl;
  std::string folderName;     // under the episodes root
  std::string etag, lastModified;
  std::int64_t refreshed = 0;  // Unix seconds of the last successful fetch
};

struct EpisodeStatus {
  bool ready = false;          // its WAV is there
  std::string soundPath;
  size_t memoCount = 0;
  size_t takeCount = 0;
  std::int64_t lastPractised = 0;  // newest take's time, 0 when none
};

struct LibraryChange {
  bool ok = false;
  bool notModified = false;
  std::string error;
  size_t index = 0;  // the show added or refreshed
};

class ShowLibrary {
 public:
  // `storePath` holds the subscriptions, `cacheFolder` the last feeds;
  // `episodesRoot` is used when the store names none.
  ShowLibrary(std::string storePath, std::string cacheFolder, std::string episodesRoot);

  // The learner's own library under the XDG folders; nullopt with *error when
  // Kivrel's folders cannot be made.
  static std::optional<ShowLibrary> OpenDefault(std::string* error);

  // Reads the store; a missing store is an empty library. False (with the
  // reason) when the store cannot be understood: it is then not overwritten.
  bool Load(std::string* error);
  bool Save(std::string* error) const;

  const std::vector<Show>& Shows() const { return m_shows; }
  // Where the shows' folders go: the learner's choice once made, until then
  // the default (which is only stored once chosen).
  const std::string& EpisodesRoot() const { return m_episodesRoot; }
  bool EpisodesRootChosen() const { return m_rootChosen; }
  void SetEpisodesRoot(const std::string& root) {
    m_episodesRoot = root;
    m_rootChosen = true;
  }

  // Fetches and reads the feed, then adds the show (or finds it when its
  // address is already there) and saves.
  LibraryChange AddShow(const std::string& feedUrl);
  // A conditional fetch; a moved feed (itunes:new-feed-url) is followed.
  LibraryChange Refresh(size_t index);
  bool Remove(size_t index, std::string* error);

  // The show's feed as last fetched; nullopt when none is cached.
  std::optional<Feed> CachedFeed(size_t index) const;
  std::string ShowFolder(size_t index) const;
  EpisodeStatus StatusOf(size_t index, const FeedEpisode& episode) const;

  std::string ExportOpml() const;
  // Adds the feeds an OPML list names (not fetched yet); the count added, or
  // -1 with *error when the document is no OPML.
  int ImportOpml(std::string_view bytes, std::string* error);

 private:
  std::string CachePath(const Show& show) const;
  std::string UniqueFolderName(const std::string& title) const;
  int FindByUrl(const std::string& url) const;

  std::string m_storePath, m_cacheFolder, m_episodesRoot;
  bool m_rootChosen = false;
  std::vector<Show> m_shows;
};

// What the library reads an episode's state from: its WAV, its memo file
// and its takes (BASE-YYYYMMDD-HHMMSS.wav) beside it.
EpisodeStatus EpisodeStatusAt(const std::string& basePath);

}  // namespace kivrel
