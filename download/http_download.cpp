#include "http_download.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

namespace kivrel {

namespace {

constexpr const char* kProtocols = "http,https";
constexpr long kConnectTimeout_seconds = 30;
// A server that sends nothing for this long is given up, so a stalled page
// cannot hold the window forever.
constexpr long kStallLimit_seconds = 60;
constexpr long kMaxRedirects = 10;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Target {
  const std::string* path;
  std::FILE* file = nullptr;
  bool openFailed = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  Target* target = static_cast<Target*>(user);
  const size_t bytes = size * count;
  if (!target->file) {
    target->file = std::fopen(target->path->c_str(), "wb");
    if (!target->file) {
      target->openFailed = true;
      return 0;  // aborts the transfer
    }
  }
  return std::fwrite(data, 1, bytes, target->file);
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

}  // namespace

bool IsWebAddress(const std::string& url) {
  InitCurlOnce();
  CURLU* handle = curl_url();
  if (!handle) return false;
  bool ok = false;
  // No scheme guessing: "example.com/x" or a bare path is not an address.
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* scheme = nullptr;
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme) {
      const std::string s = Lower(scheme);
      ok = s == "http" || s == "https";
      curl_free(scheme);
    }
  }
  curl_url_cleanup(handle);
  return ok;
}

DownloadOutcome DownloadToFile(const std::string& url, const std::string& path) {
  DownloadOutcome outcome;
  if (!IsWebAddress(url)) {
    outcome.error = "not an http or https address";
    return outcome;
  }
  InitCurlOnce();
  CURL* curl = curl_easy_init();
  if (!curl) {
    outcome.error = "cannot start a transfer";
    return outcome;
  }
  Target target{&path};
  char errorText[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kProtocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Without this an error page would be saved as if it were the episode.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeout_seconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallLimit_seconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // pages arrive decompressed
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Kivrel/0.1");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);

  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.httpStatus);
  curl_easy_cleanup(curl);

  bool closed = true;
  if (target.file) closed = std::fclose(target.file) == 0;
  if (rc == CURLE_OK && closed) {
    // An empty body is still a download: the file must exist afterwards.
    if (!target.file) {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!f || std::fclose(f) != 0) {
        outcome.error = "cannot create " + path;
        return outcome;
      }
    }
    outcome.ok = true;
    return outcome;
  }
  if (target.file) std::remove(path.c_str());
  if (target.openFailed)
    outcome.error = "cannot create " + path;
  else if (rc == CURLE_OK)
    outcome.error = "cannot write " + path;
  else
    outcome.error = errorText[0] ? errorText : curl_easy_strerror(rc);
  return outcome;
}

}  // namespace kivrel
