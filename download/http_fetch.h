// Feeds and long downloads over http and https: a page fetched into memory
// with a conditional request (ETag / Last-Modified) and bounds on its size
// and time, and an episode fetched to a file that a cut-off transfer resumes
// (HTTP Range) instead of starting again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kivrel {

struct FetchRequest {
  std::string etag;          // from the last fetch: sent as If-None-Match
  std::string lastModified;  // sent as If-Modified-Since
  size_t maxBytes = size_t(32) << 20;
  long totalSeconds = 120;   // the whole transfer, connection included
  long stallSeconds = 30;    // with no byte for this long the server is given up
  long maxRedirects = 10;
  // Polled while the body comes; true ends the transfer.
  std::function<bool()> cancelled;
};

struct FetchResult {
  bool ok = false;
  bool notModified = false;  // 304: the copy from the last fetch holds
  bool cancelled = false;
  long httpStatus = 0;
  std::string body;
  std::string etag, lastModified, contentType;
  std::string effectiveUrl;  // after redirects
  std::string error;         // why it failed, in English
};

// GET `url` (http or https only, redirects followed within them; a status of
// 400 or above fails). A body past maxBytes fails without keeping more.
FetchResult FetchUrl(const std::string& url, const FetchRequest& request = FetchRequest());

// Told how far a download is: bytes so far and the total (0 when unknown);
// returns false to cancel.
using DownloadProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

struct ResumableOptions {
  std::int64_t maxBytes = std::int64_t(2) << 30;
  long stallSeconds = 60;
  DownloadProgress progress;
  // Looks at the finished temporary file; empty accepts it (see DownloadCheck).
  std::function<std::string(const std::string& tempPath)> check;
};

struct ResumableOutcome {
  bool ok = false;
  bool cancelled = false;
  bool resumed = false;     // continued a partial file with a range request
  long httpStatus = 0;
  std::string error;
};

// The partial file a resumable download of `path` keeps between attempts:
// ".NAME.partial" beside it.
std::string ResumablePartPath(const std::string& path);

// Downloads `url` to `path`. The bytes go to ResumablePartPath(path); when
// that already holds the start of the file (an earlier attempt was cut off
// or cancelled), only the rest is asked for. The file takes its real name only
// once complete and accepted by `check`. A cut-off transfer keeps the partial
// file for the next attempt; a refused or failed one (an error status, a
// rejected file) removes it. `path` itself is never touched before the end.
ResumableOutcome DownloadResumable(const std::string& url, const std::string& path,
                                   const ResumableOptions& options = ResumableOptions());

}  // namespace kivrel
