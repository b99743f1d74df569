// The script of the opened sound: read from the learner's "-EditedScript.txt"
// when there is one, otherwise (after asking) downloaded from the page named
// in "-ScriptUrl.txt", converted to Shift_JIS (CP932), cut out of the HTML
// and saved as "-EditedScript.txt".
//
// The window owns one ScriptLoader, calls LoadScript(m_basePath) after a file
// is opened, and rebuilds its m_scriptLines from ScriptLines() (see
// script_memos.h). Everything blocks until done; the window hands in a fetcher
// that downloads on a worker thread behind a progress dialog (SetFetcher).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "platform/program_search.h"
#include "platform/prompter.h"
#include "scripts/script_sites.h"

namespace kivrel {

inline constexpr const char* kScriptUrlSuffix = "-ScriptUrl.txt";
inline constexpr const char* kDownloadedScriptSuffix = "-DownloadedScript.txt";
inline constexpr const char* kEditedScriptSuffix = "-EditedScript.txt";
// Chunk size of the edited script when it is read on its own.
inline constexpr size_t kScriptChunk_bytes = 5000;

// Fetches an address into a file; true on success, else *failure says what
// failed (the address or the file) and why, and `networkFault` whether no
// server answered at all (a 404 or a read-only folder is no network fault).
struct FetchFailure : StepFailure {
  bool networkFault = false;
};
using PageFetcher = std::function<bool(const std::string& url, const std::string& path, FetchFailure* failure)>;

// A script page is small: one that keeps coming past these is not waited for.
struct PageLimits {
  long seconds = 60;                       // the whole transfer, connection included
  size_t maxBytes = size_t(20) << 20;      // the page's size
};

struct PageFetch {
  bool ok = false;
  bool cancelled = false;
  std::string body;
  std::string error;  // why it failed, in English
  bool networkFault = false;  // no server answered (no HTTP status at all)
};

// Fetches an http or https page into memory within `limits`, following
// redirects within http and https; a status of 400 or above fails.
// `cancelled` (may be empty) is polled while the page comes, at least once a
// second, and ends the transfer when it returns true. Safe on any thread.
PageFetch FetchPage(const std::string& url, const PageLimits& limits, const std::function<bool()>& cancelled);

// The default fetcher: FetchPage, then the page written through a temporary file.
bool FetchPageToFile(const std::string& url, const std::string& path, const PageLimits& limits,
                     FetchFailure* failure = nullptr);

class ScriptLoader {
 public:
  // Pages are fetched over http or https. `programs` is kept for callers that
  // share one search among the outside programs; the page conversion needs none.
  ScriptLoader(Prompter& prompter, LogSink log, ProgramSearch programs = ProgramSearch::Default());

  // Empties the script and fills it again for the sound whose base path is
  // given (the WAV path without ".wav"). Does nothing for an empty base path.
  void LoadScript(const std::string& basePath);

  // The lines of the edited script in file order, UTF-8, each with its line
  // feed; a line longer than the chunk size comes in several entries.
  const std::vector<std::string>& ScriptLines() const { return m_scriptLines; }

  // Why the last LoadScript ended without a script (the file or address and
  // the reason); nothing when it did not fail.
  const StepFailure& LastFailure() const { return m_failure; }

  // One per site; `line` is the whole first line of "-ScriptUrl.txt".
  void DownloadEslScript(const std::string& line) { Extract(ScriptSite::kEsl, line); }
  void DownloadStScript(const std::string& line) { Extract(ScriptSite::kSt, line); }
  void DownloadStorynoryScript(const std::string& line) { Extract(ScriptSite::kStorynory, line); }
  void DownloadStdScript(const std::string& line) { Extract(ScriptSite::kStd, line); }
  void DownloadStd2Script(const std::string& line) { Extract(ScriptSite::kStd2, line); }
  void DownloadStd3Script(const std::string& line) { Extract(ScriptSite::kStd3, line); }
  void DownloadVoaScript(const std::string& line) { Extract(ScriptSite::kVoa, line); }
  void DownloadVoa2Script(const std::string& line) { Extract(ScriptSite::kVoa2, line); }

  // Converts a downloaded UTF-8 page in place (through a temporary file) to
  // Shift_JIS (CP932), letters CP932 lacks written as their nearest ASCII
  // (é → e). 0 when converted, 1 when the page is not UTF-8 and is left as
  // it is, -1 when the file cannot be read or replaced (logged).
  int ConvertWithNkf(const std::string& path);

  // Replaces the web download (for tests of what follows a download).
  void SetFetcher(PageFetcher fetcher) { m_fetch = std::move(fetcher); }

 private:
  void Extract(ScriptSite site, const std::string& line);
  bool ProduceEditedScript(ScriptSite site, const std::string& downloaded, const std::string& edited);
  // Reads the edited script into m_scriptLines; false when it cannot be read.
  bool ReadScriptLines(const std::string& edited, size_t chunk_bytes);

  Prompter& m_prompter;
  LogSink m_log;
  ProgramSearch m_programs;
  PageFetcher m_fetch;
  std::string m_basePath;
  std::vector<std::string> m_scriptLines;
  StepFailure m_failure;
};

}  // namespace kivrel
