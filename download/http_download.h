// Fetching one web address into one file, over http or https only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace kivrel {

struct DownloadOutcome {
  bool ok = false;
  long httpStatus = 0;  // the last response's status, 0 when none came
  std::string error;    // why it failed, in English, for diagnostics
  // The failure was the network's or the server's (no connection, a
  // timeout, an error status), not the folder's or the file's.
  bool transferFailed = false;
};

// Looks at the start of a finished download (its temporary file); an empty
// answer accepts it, anything else is the reason to refuse it.
using DownloadCheck = std::function<std::string(const std::string& tempPath)>;

struct DownloadOptions {
  // The temporary file to write; empty: PartialDownloadPath(path, getpid()).
  std::string tempPath;
  // Told the temporary file's name once it exists (a signal handler that must
  // remove it keeps a copy).
  std::function<void(const std::string&)> onTempCreated;
  DownloadCheck check;
};

// True for an absolute http:// or https:// address.
bool IsWebAddress(const std::string& url);

// The temporary name beside `path` that a download by process `pid` writes:
// ".NAME.part-PID" in the same folder, so that the rename is one step and a
// process that watched the downloader can remove what a killed one left.
std::string PartialDownloadPath(const std::string& path, pid_t pid);

// MPEG audio frame sync or an ID3v2 tag at the start of the file; empty when
// it is one, else why not.
std::string CheckMp3Start(const std::string& path);

// Downloads `url` into `path`, following redirects within http and https. A
// status of 400 or above is a failure. The body goes to a new temporary file
// beside `path` (created exclusively) and replaces `path` only once it is
// complete and passes `check`; whatever fails, `path` is left as it was and
// the temporary file is removed. A `path` that exists but is not a regular file
// (a device, a FIFO, a folder) or that we may not write is refused before
// anything is fetched.
DownloadOutcome DownloadToFile(const std::string& url, const std::string& path,
                               const DownloadOptions& options = DownloadOptions());

}  // namespace kivrel
