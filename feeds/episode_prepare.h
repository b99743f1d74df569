// One episode of a feed made ready to practise: its MP3 downloaded (a cut-off
// download resumes) and decoded to the WAV, its transcript or script fetched,
// and a memo per sentence written to the memo file. The side files are those
// a learner would have written by hand ("-Mp3Url.txt", "-ScriptUrl.txt" for a
// known site, "-EditedScript.txt", ".wmo"), so the window and kivrel-cli
// treat the episode like any other. Nothing is written under an episode's
// real name before it is complete, and no file already there is replaced.
//
// Threading: PrepareEpisode blocks; call it on a worker thread from a window.
// The progress callback runs on that thread.
#pragma once

#include <functional>
#include <string>

#include "feeds/feed_model.h"
#include "platform/log_sink.h"
#include "platform/program_search.h"
#include "scripts/script_sites.h"

namespace kivrel {

enum class PrepareStage { kDownload, kDecode, kTranscript, kAlign, kMemos };

// English name of a stage for progress lines ("download", "decode", ...).
const char* PrepareStageName(PrepareStage stage);

// Fraction of the stage done (0..1, negative when unknown); false cancels.
using PrepareProgress = std::function<bool(PrepareStage stage, double fraction)>;

struct PrepareOptions {
  std::string folder;  // the episode's files go here (created when missing)
  PrepareProgress progress;
  LogSink log;
  ProgramSearch programs = ProgramSearch::Default();
};

struct PreparedEpisode {
  bool ok = false;         // the sound is there (memos may be missing: see memoSource)
  bool cancelled = false;
  std::string error;       // why not, in English
  std::string soundPath;   // FOLDER/NAME.wav
  std::string memoPath;    // FOLDER/NAME.wmo when one was written or already there
  size_t memoCount = 0;    // memos written now (0 when an existing memo file was kept)
  // "transcript" (cues with times), "alignment" (a script aligned to the
  // sound), "kept" (a memo file was already there), "none" (no script found).
  std::string memoSource;
};

// The file name (without extension) an episode is kept under: its date and
// title, with characters that file systems or Windows refuse replaced.
std::string EpisodeBaseName(const FeedEpisode& episode);

// The site whose extractor cuts the script out of the episode's page, when
// the page's host is one Kivrel knows.
std::optional<ScriptSite> ScriptSiteForLink(const std::string& link);

PreparedEpisode PrepareEpisode(const FeedEpisode& episode, const PrepareOptions& options);

}  // namespace kivrel
