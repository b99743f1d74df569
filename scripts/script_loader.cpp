/*
 * Gets the script of a sound, from a saved edited copy or from the web, and keeps it as UTF-8
 * lines. LoadScript sets the base path that the file names are built on, and goes on to Extract
 * only when there is no edited script. From the fetch on, the steps of Extract hand each other
 * files on disk: the page is fetched, converted, cut and read back. Fetching is a replaceable
 * function, by default FetchPageToFile over FetchPage, whose curl callbacks report through one
 * Transfer record.
 */
#include "script_loader.h"

#include <curl/curl.h>

#include <optional>

#include "download/http_download.h"
#include "download/side_files.h"
#include "platform/child_process.h"
#include "platform/encoding.h"
#include "platform/file_util.h"
#include "platform/temp_file.h"
#include "scripts/page_encoding.h"
#include "scripts/script_cutting.h"

namespace kivrel {

ScriptLoader::ScriptLoader(Prompter& prompter, LogSink log, ProgramSearch programs)
    : m_prompter(prompter),
      m_log(std::move(log)),
      m_programs(std::move(programs)),
      m_fetch([](const std::string& url, const std::string& path, FetchFailure* failure) {
        return FetchPageToFile(url, path, PageLimits(), failure);
      }) {}

namespace {

// Shared by the curl callbacks and FetchPage. The flags are needed because curl reports a stopped
// transfer only as a write error or an abort, without the reason. `limits` and `cancelled` are
// borrowed and must outlive the transfer.
struct Transfer {
  const PageLimits* limits;
  const std::function<bool()>* cancelled;
  std::string body;
  bool tooLarge = false;
  bool cancelledNow = false;
};

size_t OnPageBytes(char* data, size_t size, size_t count, void* user) {
  Transfer& transfer = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Tested before appending, so the body never passes the limit: with 20,971,520 bytes allowed and
  // 20,971,500 held, a piece of 20 still fits and one of 21 ends the transfer.
  if (transfer.body.size() + n > transfer.limits->maxBytes) {
    transfer.tooLarge = true;
    return 0;  // ends the transfer
  }
  transfer.body.append(data, n);
  return n;
}

int OnPageProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Transfer& transfer = *static_cast<Transfer*>(user);
  if (*transfer.cancelled && (*transfer.cancelled)()) {
    transfer.cancelledNow = true;
    return 1;  // ends the transfer
  }
  return 0;
}

}  // namespace

PageFetch FetchPage(const std::string& url, const PageLimits& limits, const std::function<bool()>& cancelled) {
  PageFetch result;
  if (!IsWebAddress(url)) {
    result.error = "not an http or https address";
    return result;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = "cannot start a transfer";
    return result;
  }
  Transfer transfer{&limits, &cancelled, {}, false, false};
  char errorText[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // IsWebAddress saw the first address only; this holds each redirect to http or https as well.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Keeps curl from using signals for its timeouts, which do not suit transfers on worker threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.seconds);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.seconds);
  // Refuses at once a page whose announced length is too large; OnPageBytes does the counting for
  // one that announces none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnPageBytes);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // Progress reports are off by default, and curl calls OnPageProgress only when they are on.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnPageProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);

  result.cancelled = transfer.cancelledNow;
  // The flags are tested before the curl code: a callback that stops the transfer leaves an error
  // code too, and its general message would hide the cause.
  if (transfer.cancelledNow) {
    result.error = "cancelled";
  } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result.error = "page larger than " + std::to_string(limits.maxBytes) + " bytes";
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    result.error = "no complete page within " + std::to_string(limits.seconds) + " s";
    result.networkFault = true;
  } else if (code != CURLE_OK) {
    // curl fills errorText only for some failures; it starts empty, so the general text for the
    // code can stand in.
    result.error = *errorText ? errorText : curl_easy_strerror(code);
    // No server reached (a 404 or an address we refuse is no network fault).
    for (CURLcode reach : {CURLE_COULDNT_RESOLVE_PROXY, CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_CONNECT,
                           CURLE_SEND_ERROR, CURLE_RECV_ERROR, CURLE_GOT_NOTHING, CURLE_SSL_CONNECT_ERROR})
      result.networkFault = result.networkFault || (code == reach && status == 0);
  } else if (status >= 400) {
    // To curl a 404 is a completed transfer, so the status needs its own test. The body that came
    // with it is dropped and result.body stays empty.
    result.error = "HTTP status " + std::to_string(status);
  } else {
    result.ok = true;
    result.body = std::move(transfer.body);
  }
  return result;
}

bool FetchPageToFile(const std::string& url, const std::string& path, const PageLimits& limits,
                     FetchFailure* failure) {
  // nullptr becomes an empty function, which OnPageProgress tests for before calling. This fetch
  // cannot be cancelled and ends by the time limit at the latest.
  const PageFetch page = FetchPage(url, limits, nullptr);
  FetchFailure why;
  if (!page.ok) {
    why.what = url;
    why.reason = page.error;
    why.networkFault = page.networkFault;
  } else if (!WriteFileAtomically(path, page.body, Placement::kReplace, &why.reason)) {
    why.what = path;
  } else {
    return true;
  }
  if (failure) *failure = why;
  return false;
}

void ScriptLoader::LoadScript(const std::string& basePath) {
  // Returns before anything is cleared, so the previous script and failure stay.
  if (basePath.empty()) return;
  m_basePath = basePath;
  m_scriptLines.clear();
  m_failure = StepFailure();

  const std::string edited = basePath + kEditedScriptSuffix;
  if (CanOpenForReading(edited)) {
    if (!ReadScriptLines(edited, kScriptChunk_bytes)) {
      LogLine(m_log, "internal error");
      m_failure = {edited, "cannot read it"};
      return;
    }
    LogLine(m_log, "edited script file, exist");
    return;
  }

  const std::string urlFile = basePath + kScriptUrlSuffix;
  const FirstLine line = ReadFirstLine(urlFile);
  if (line.status == FirstLineStatus::kMissing) {
    LogLine(m_log, "not exist, url file for script");
    m_failure = {urlFile, "no such file: nothing to download the script from"};
    return;
  }
  if (line.status == FirstLineStatus::kUnreadable) {
    LogLine(m_log, "internal error");
    m_failure = {urlFile, "cannot read it"};
    return;
  }
  const std::optional<ScriptSite> site = FindScriptSite(line.text);
  if (!site) {
    LogLine(m_log, "not found, url for script");
    m_failure = {urlFile, "holds no script address of a site Kivrel knows"};
    return;
  }
  Extract(*site, line.text);
}

namespace {

bool HoldsText(const std::string& bytes) {
  return bytes.find_first_not_of(" \t\r\n") != std::string::npos;
}

}  // namespace

int ScriptLoader::ConvertWithNkf(const std::string& path) {
  std::string page;
  if (!ReadWholeFile(path, &page)) {
    LogLine(m_log, "internal error");
    return -1;
  }
  const std::optional<std::string> converted = Utf8PageToCp932(page);
  // Already Shift_JIS, or a one-byte Western page (0x92 apostrophes and
  // all): the cutting expects it as it is.
  if (!converted) return 1;
  std::string reason;
  // A page that the conversion leaves unchanged is not written again and still returns 0.
  if (*converted != page && !WriteFileAtomically(path, *converted, Placement::kReplace, &reason)) {
    LogLine(m_log, "internal error");
    LogLine(m_log, path + ": " + reason);
    LogLine(m_log, "文字コードの変換を行わない場合、スクリプトの取り出しに失敗する可能性があります");
    return -1;
  }
  return 0;
}

void ScriptLoader::Extract(ScriptSite site, const std::string& line) {
  // Only LoadScript sets m_basePath, so a Download method called before it does nothing.
  if (m_basePath.empty()) return;
  const ScriptSiteInfo& info = InfoOf(site);
  std::string address;
  AddressAfterTag(line, info.tag, &address);

  if (m_prompter.AskYesNo("スクリプトのダウンロード", "スクリプトをダウンロードしますか？", true) !=
      PromptAnswer::kYes) {
    LogLine(m_log, "スクリプトをダウンロードしません");
    m_failure = {m_basePath + kScriptUrlSuffix, "the script was not downloaded (not asked to)"};
    return;
  }
  LogLine(m_log, "スクリプトをダウンロードします");
  const std::string downloaded = m_basePath + kDownloadedScriptSuffix;
  const std::string edited = m_basePath + kEditedScriptSuffix;
  FetchFailure failure;
  if (!m_fetch(address, downloaded, &failure)) {
    // Only a download that reached no server is the network's fault; a
    // server's refusal or a folder we cannot write into is said as it is.
    if (failure.networkFault)
      LogLine(m_log, "スクリプトの取得ができませんでした。ネットワーク環境をご確認ください");
    else
      LogLine(m_log, "スクリプトの取得ができませんでした");
    if (failure.Failed()) LogLine(m_log, failure.what + ": " + failure.reason);
    // A fetcher may return false without filling in `failure`; the address is named then, so that
    // LastFailure still has something to tell.
    m_failure = failure.Failed() ? StepFailure(failure) : StepFailure{address, "the download failed"};
    return;
  }
  // Without the conversion the cutting still runs, on the page's own encoding.
  if (info.convertsWithNkf) ConvertWithNkf(downloaded);

  // Reads the page from disk again, so it must come after the conversion, which replaces that
  // file.
  if (!ProduceEditedScript(site, downloaded, edited)) return;
  // The site's own chunk size applies here: a line of 12,000 bytes, line feed included, is one
  // entry at 15000 (voa2) but three at 5000, of 5000, 5000 and 2000 bytes.
  if (!ReadScriptLines(edited, info.chunk_bytes)) {
    LogLine(m_log, "internal error");
    m_failure = {edited, "cannot read it"};
  }
  LogLine(m_log, "スクリプトをダウンロードしました");
}


// False when the extraction must stop here (after its message). Nothing is
// kept as the edited script unless it was written whole and holds text: an
// empty or partial one would stop every later download.
bool ScriptLoader::ProduceEditedScript(ScriptSite site, const std::string& downloaded, const std::string& edited) {
  std::string page;
  if (!ReadWholeFile(downloaded, &page)) {
    LogLine(m_log, "internal error");
    m_failure = {downloaded, "cannot read the downloaded page"};
    return false;
  }
  // Other sites do not keep their links, whatever date the path holds.
  const bool keepLinks = site == ScriptSite::kSt && StDateRuleApplies(edited);
  // For the std site the page is the script.
  const std::string script = site == ScriptSite::kStd ? page : CutScriptPage(site, page, keepLinks);
  if (!HoldsText(script)) {
    LogLine(m_log, "スクリプトの本文がページに見つかりませんでした。" + edited + " は作りません");
    m_failure = {downloaded, "the page holds no script text"};
    return false;
  }
  std::string reason;
  if (!WriteFileAtomically(edited, script, Placement::kReplace, &reason)) {
    LogLine(m_log, "internal error");
    LogLine(m_log, edited + ": " + reason);
    m_failure = {edited, reason};
    return false;
  }
  return true;
}

// Appends to m_scriptLines, which LoadScript empties beforehand. The pieces are cut before the
// conversion because chunk_bytes counts CP932 bytes, and the same text can be longer in UTF-8.
bool ScriptLoader::ReadScriptLines(const std::string& edited, size_t chunk_bytes) {
  std::string bytes;
  if (!ReadWholeFile(edited, &bytes)) return false;
  // The edited script is Shift_JIS (CP932), as Kivrel and the learner's editor wrote it.
  for (const std::string& piece : ReadLines(ToTextMode(bytes), chunk_bytes))
    m_scriptLines.push_back(Cp932ToUtf8(piece));
  return true;
}

}  // namespace kivrel
