#include "http_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/file_util.h"
#include "platform/temp_file.h"
#include "platform/version.h"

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
  std::FILE* file = nullptr;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  Target* target = static_cast<Target*>(user);
  return std::fwrite(data, 1, size * count, target->file);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

std::string PartialDownloadPath(const std::string& path, pid_t pid) {
  return FolderOf(path) + "." + NameOf(path) + ".part-" + std::to_string(long(pid));
}

std::string CheckMp3Start(const std::string& path) {
  std::FILE* f = FopenRegularForReading(path);
  if (!f) return "cannot read " + path;
  unsigned char b[4] = {0, 0, 0, 0};
  const size_t got = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  if (got == 0) return "the file is empty";
  if (got >= 3 && b[0] == 'I' && b[1] == 'D' && b[2] == '3') return "";
  // Frame header: 11 sync bits, a known MPEG version and layer, a bitrate
  // index other than 15 and a known sample rate.
  if (got == 4 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && (b[1] & 0x18) != 0x08 && (b[1] & 0x06) != 0 &&
      (b[2] & 0xF0) != 0xF0 && (b[2] & 0x0C) != 0x0C)
    return "";
  std::string start;
  for (size_t i = 0; i < got; ++i) start += (b[i] >= 0x20 && b[i] < 0x7F) ? char(b[i]) : '.';
  return "not an MP3 file (it starts with \"" + start + "\", neither an MPEG frame nor an ID3 tag)";
}

DownloadOutcome DownloadToFile(const std::string& url, const std::string& requestedPath,
                               const DownloadOptions& options) {
  DownloadOutcome outcome;
  if (!IsWebAddress(url)) {
    outcome.error = "not an http or https address";
    return outcome;
  }
  // A link is followed to the file it names, so that the rename replaces that
  // file and not the link.
  const std::string path = WriteTargetOf(requestedPath);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      outcome.error = path + " exists and is not a regular file";
      return outcome;
    }
    // The rename could replace a file we may not write; it is left alone.
    if (::access(path.c_str(), W_OK) != 0) {
      outcome.error = path + " exists and is read-only";
      return outcome;
    }
  }
  InitCurlOnce();
  CURL* curl = curl_easy_init();
  if (!curl) {
    outcome.error = "cannot start a transfer";
    return outcome;
  }
  const std::string temp = options.tempPath.empty() ? PartialDownloadPath(path, ::getpid()) : options.tempPath;
  // 0666 less the umask, as for any new file; a replaced file keeps its mode.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0 && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
  if (fd < 0) {
    curl_easy_cleanup(curl);
    outcome.error = "cannot create " + temp + ": " + std::strerror(errno);
    return outcome;
  }
  if (options.onTempCreated) options.onTempCreated(temp);
  Target target;
  target.file = ::fdopen(fd, "wb");
  if (!target.file) {
    ::close(fd);
    ::unlink(temp.c_str());
    curl_easy_cleanup(curl);
    outcome.error = "cannot write " + temp;
    return outcome;
  }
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
  curl_easy_setopt(curl, CURLOPT_USERAGENT, KIVREL_USER_AGENT);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);

  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.httpStatus);
  curl_easy_cleanup(curl);

  // On the disk before it takes the name: a crash must not leave a short file
  // under the real name.
  bool written = std::fflush(target.file) == 0 && ::fsync(fileno(target.file)) == 0;
  written = std::fclose(target.file) == 0 && written;
  if (rc != CURLE_OK) {
    outcome.error = errorText[0] ? errorText : curl_easy_strerror(rc);
    outcome.transferFailed = rc != CURLE_WRITE_ERROR;
  }
  else if (!written)
    outcome.error = "cannot write " + temp;
  else if (options.check)
    outcome.error = options.check(temp);
  if (outcome.error.empty() && !PlaceTemporary(temp, path, Placement::kReplace))
    outcome.error = "cannot put the download in place as " + path + ": " + std::strerror(errno);
  if (!outcome.error.empty()) {
    ::unlink(temp.c_str());
    return outcome;
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace kivrel
