/*
 * Fetches a web address with libcurl, either into memory with FetchUrl or into a file with
 * DownloadResumable, which can continue after an interruption. Both refuse anything but http and
 * https, share CommonOptions, and run one blocking transfer at a time while libcurl calls back
 * into the static functions here. The callbacks record why they stopped a transfer in small
 * structs on the caller's stack. Those flags are read before the curl code, which would only say
 * that a callback failed. A resumable download collects in a hidden partial file and takes the
 * real name only after it is synced and checked.
 */
#include "download/http_fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "download/http_download.h"
#include "platform/version.h"

namespace kivrel {

namespace {

// Applied to redirects as well as to the first address, so a server cannot send the transfer on to
// a scheme such as file.
constexpr const char* kProtocols = "http,https";

// Global set-up is not thread-safe in every libcurl build, so call_once lets one thread do it
// while others wait.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  size_t a = 0;
  while (a < text.size() && text[a] == ' ') ++a;
  return text.substr(a);
}

// Matches a header name without regard to case and requires the colon right after it. For ETag, n
// is 4 and line[4] must be ':', so a longer name that merely begins the same way does not match.
// The value is trimmed of the line's CR LF.
bool HeaderIs(const std::string& line, const char* name, std::string* value) {
  const size_t n = std::strlen(name);
  if (line.size() <= n || strncasecmp(line.c_str(), name, n) != 0 || line[n] != ':') return false;
  *value = Trim(line.substr(n + 1));
  return true;
}

struct MemoryTarget {
  std::string* body;
  size_t maxBytes;
  bool tooLarge = false;
  FetchResult* result;
};

// Returning less than n makes libcurl end the transfer with a write error, so tooLarge is set to
// tell this case apart. A body of exactly maxBytes is still accepted. The count is of decompressed
// bytes, because FetchUrl lets libcurl decode the content.
size_t WriteToMemory(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<MemoryTarget*>(user);
  const size_t n = size * count;
  if (t->body->size() + n > t->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->body->append(data, n);
  return n;
}

// libcurl hands over one complete header line at a time. The full size is returned even for
// headers of no interest, since any other number would end the transfer.
size_t ReadHeaders(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<FetchResult*>(user);
  const std::string line(data, size * count);
  // A redirect's headers come first: only the last response's count.
  if (line.rfind("HTTP/", 0) == 0) r->etag.clear(), r->lastModified.clear(), r->contentType.clear();
  std::string value;
  if (HeaderIs(line, "ETag", &value)) r->etag = value;
  else if (HeaderIs(line, "Last-Modified", &value)) r->lastModified = value;
  else if (HeaderIs(line, "Content-Type", &value)) r->contentType = value;
  return size * count;
}

struct CancelHook {
  const std::function<bool()>* cancelled = nullptr;
  const DownloadProgress* progress = nullptr;
  std::int64_t offset = 0;
  bool stopped = false;
};

// A nonzero return makes libcurl abort. Both hooks are optional: the pointer and the function
// behind it are tested before the call. Progress is given for the whole file: with offset 1000,
// 200 bytes received and 4000 to come in this transfer, it is told 1200 of 5000. An unknown total
// is passed as 0.
int OnTransferInfo(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* hook = static_cast<CancelHook*>(user);
  if (hook->cancelled && *hook->cancelled && (*hook->cancelled)()) hook->stopped = true;
  if (hook->progress && *hook->progress &&
      !(*hook->progress)(hook->offset + dlnow, dltotal > 0 ? hook->offset + dltotal : 0))
    hook->stopped = true;
  return hook->stopped ? 1 : 0;
}

// Sets no limit on the total time; FetchUrl adds its own, while a long file download is ended only
// by a stall. The errorText buffer must outlive the handle, as libcurl writes into it during the
// transfer.
void CommonOptions(CURL* curl, const std::string& url, long maxRedirects, long stallSeconds, char* errorText) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kProtocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, maxRedirects);
  // A status of 400 or above becomes CURLE_HTTP_RETURNED_ERROR, which DownloadResumable tells
  // apart from a broken connection. A 304 is not an error here.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // Below 1 byte per second for stallSeconds counts as a stall and ends the transfer.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, KIVREL_USER_AGENT);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
}

std::string ErrorOf(CURLcode rc, const char* errorText) {
  if (rc == CURLE_TOO_MANY_REDIRECTS) return "too many redirects (the address redirects in a loop?)";
  if (rc == CURLE_OPERATION_TIMEDOUT) return std::string("the server is too slow: ") + errorText;
  return errorText[0] ? errorText : curl_easy_strerror(rc);
}

}  // namespace

FetchResult FetchUrl(const std::string& url, const FetchRequest& request) {
  FetchResult result;
  if (!IsWebAddress(url)) {
    result.error = "not an http or https address: " + url;
    return result;
  }
  InitCurlOnce();
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = "cannot start a transfer";
    return result;
  }
  char errorText[CURL_ERROR_SIZE] = "";
  CommonOptions(curl, url, request.maxRedirects, request.stallSeconds, errorText);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.totalSeconds);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  // A server that says how large the feed is may be refused before it sends it.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBytes));
  curl_slist* headers = nullptr;
  // With the validators of an earlier answer the server may reply 304 without a body, reported
  // below as notModified.
  if (!request.etag.empty()) headers = curl_slist_append(headers, ("If-None-Match: " + request.etag).c_str());
  if (!request.lastModified.empty())
    headers = curl_slist_append(headers, ("If-Modified-Since: " + request.lastModified).c_str());
  // libcurl does not copy this list, so it is freed only after the transfer and the handle are
  // done.
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  MemoryTarget target{&result.body, request.maxBytes, false, &result};
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToMemory);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReadHeaders);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);
  CancelHook hook;
  hook.cancelled = &request.cancelled;
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &hook);
  // libcurl calls the transfer info function only when progress is switched on, so cancelling
  // depends on this line.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.httpStatus);
  // The string belongs to the handle and must be copied before the cleanup.
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    result.effectiveUrl = effective;
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);

  // Cancelling and the size limit come first, because in both cases rc is an error as well and
  // would give a less useful message.
  if (hook.stopped) {
    result.cancelled = true;
    result.error = "cancelled";
  } else if (target.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    result.error = "larger than " + std::to_string(request.maxBytes >> 20) + " MB; not read";
  } else if (rc != CURLE_OK) {
    result.error = ErrorOf(rc, errorText);
  } else if (result.httpStatus == 304) {
    result.notModified = true;
    result.ok = true;
  } else {
    result.ok = true;
  }
  // A transfer may fail halfway; the caller gets no part of a body then.
  if (!result.ok) result.body.clear();
  return result;
}

// Turns "a/b.mp3" into "a/.b.mp3.partial". The name is the same on each run, so a later attempt
// finds what an earlier one left, and the shared folder lets a rename put it in place.
std::string ResumablePartPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + ".partial";
}

namespace {

// The size of the part is offset plus written, or written alone once restart is set.
struct FileTarget {
  int fd = -1;
  bool rangeChecked = false;
  bool restart = false;     // the server ignored the range: start from zero
  bool writeFailed = false;
  std::int64_t written = 0;
  std::int64_t maxBytes = 0;
  bool tooLarge = false;
  std::int64_t offset = 0;
  CURL* curl = nullptr;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<FileTarget*>(user);
  const size_t n = size * count;
  // The status is looked at with the first piece of the body, before a byte of it is written.
  if (!t->rangeChecked) {
    t->rangeChecked = true;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    // 200 to a range request: the whole file comes again.
    if (t->offset > 0 && status == 200) {
      t->restart = true;
      // Both calls are needed: after truncating alone, the next write would still land at the old
      // offset and leave a gap of zeros before it.
      if (::ftruncate(t->fd, 0) != 0 || ::lseek(t->fd, 0, SEEK_SET) != 0) {
        t->writeFailed = true;
        return 0;
      }
    }
  }
  // With maxBytes 1000, offset 600 and 200 written, a piece of 300 makes 1100 and is refused.
  // After a restart the offset no longer counts and the same piece makes 500.
  if (t->offset * !t->restart + t->written + std::int64_t(n) > t->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  size_t done = 0;
  // write may take fewer bytes than asked or be interrupted by a signal, so it is repeated until
  // the whole piece is stored.
  while (done < n) {
    const ssize_t w = ::write(t->fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      t->writeFailed = true;
      return 0;
    }
    done += size_t(w);
  }
  t->written += std::int64_t(n);
  return n;
}

}  // namespace

ResumableOutcome DownloadResumable(const std::string& url, const std::string& path,
                                   const ResumableOptions& options) {
  ResumableOutcome outcome;
  if (!IsWebAddress(url)) {
    outcome.error = "not an http or https address: " + url;
    return outcome;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    outcome.error = path + " exists and is not a regular file";
    return outcome;
  }
  const std::string part = ResumablePartPath(path);
  // lstat looks at the name itself, so a symbolic link there is refused; O_NOFOLLOW holds to the
  // same rule when opening.
  if (::lstat(part.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    outcome.error = part + " exists and is not a regular file";
    return outcome;
  }
  // Opened without O_TRUNC, since the bytes already there are what a resumed download builds on.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    outcome.error = "cannot write " + part + ": " + std::strerror(errno);
    return outcome;
  }
  FileTarget target;
  target.fd = fd;
  target.maxBytes = options.maxBytes;
  // Gives the size of the part and also leaves the file position at its end, where the resumed
  // bytes must go.
  target.offset = ::lseek(fd, 0, SEEK_END);
  if (target.offset < 0) target.offset = 0;
  outcome.resumed = target.offset > 0;

  InitCurlOnce();
  char errorText[CURL_ERROR_SIZE] = "";
  CancelHook hook;
  hook.progress = &options.progress;
  // One transfer from target.offset on.
  auto transfer = [&]() {
    CURL* curl = curl_easy_init();
    if (!curl) return CURLE_FAILED_INIT;
    target.curl = curl;
    // Reset for each transfer, as the second one gets a response of its own to examine.
    target.rangeChecked = false;
    errorText[0] = '\0';
    CommonOptions(curl, url, 10, options.stallSeconds, errorText);
    if (target.offset > 0) curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, curl_off_t(target.offset));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
    hook.offset = target.offset;
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &hook);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.httpStatus);
    curl_easy_cleanup(curl);
    return code;
  };
  CURLcode rc = transfer();
  // A server without ranges: the partial file is of no use, start again.
  if (rc == CURLE_RANGE_ERROR && target.offset > 0 && ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
    target.offset = 0;
    target.written = 0;
    outcome.resumed = false;
    rc = transfer();
  }
  // 416: the part already holds the whole file (an attempt cut off just
  // before its rename).
  const bool alreadyComplete = rc == CURLE_HTTP_RETURNED_ERROR && outcome.httpStatus == 416 && target.offset > 0;
  // Treated as a finished transfer from here on, so the check and the rename still take place.
  if (alreadyComplete) rc = CURLE_OK;
  if (target.restart) outcome.resumed = false;
  // Synced before the rename, so that the real name does not come to stand for data not yet on the
  // disk.
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);

  bool keepPart = false;
  if (hook.stopped) {
    outcome.cancelled = true;
    outcome.error = "cancelled";
    keepPart = true;
  } else if (target.tooLarge) {
    // The part is dropped here; if kept, the next attempt would resume it and meet the same limit.
    outcome.error = "larger than " + std::to_string(options.maxBytes >> 20) + " MB";
  } else if (target.writeFailed || !synced) {
    outcome.error = "cannot write " + part;
  } else if (rc == CURLE_HTTP_RETURNED_ERROR) {
    outcome.error = ErrorOf(rc, errorText);
  } else if (rc != CURLE_OK) {
    // Cut off: what came is kept for the next attempt.
    outcome.error = ErrorOf(rc, errorText);
    keepPart = true;
  } else if (options.check) {
    // A refused file is removed as well, so the next attempt starts from zero instead of
    // continuing it.
    outcome.error = options.check(part);
  }
  if (outcome.error.empty() && std::rename(part.c_str(), path.c_str()) != 0)
    outcome.error = "cannot put the download in place as " + path + ": " + std::strerror(errno);
  if (!outcome.error.empty()) {
    // Only a cancelled or cut-off transfer leaves its part behind.
    if (!keepPart) ::unlink(part.c_str());
    return outcome;
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace kivrel
