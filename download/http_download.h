// Fetching one web address into one file, over http or https only.
#pragma once

#include <string>

namespace kivrel {

struct DownloadOutcome {
  bool ok = false;
  long httpStatus = 0;  // the last response's status, 0 when none came
  std::string error;    // why it failed, in English, for diagnostics
};

// True for an absolute http:// or https:// address.
bool IsWebAddress(const std::string& url);

// Downloads `url` into `path`, following redirects within http and https. A
// status of 400 or above is a failure. The file is created only when the body
// starts to arrive, so an address that fails at once leaves an existing file
// alone; a transfer that breaks off removes what it wrote.
DownloadOutcome DownloadToFile(const std::string& url, const std::string& path);

}  // namespace kivrel
