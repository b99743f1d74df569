/*
 * Takes one feed episode through folder, download, decode and memos, leaving its files under a
 * common FOLDER/NAME stem. A Job carries the inputs, the stem and the result from step to step; a
 * step on it that returns false has already put its reason into the result, so its caller just
 * returns. Order matters: the WAV must stand before memos are timed, and the edited script must be
 * on disk before it is aligned. Files already present steer the path: a readable WAV skips
 * download and decode, a memo file ends the work, and a script goes straight to alignment, so a
 * second run builds on the first.
 */
#include "feeds/episode_prepare.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <thread>

#include "align/alignment_memos.h"
#include "align/alignment_output.h"
#include "align/script_aligner.h"
#include "align/sound_input.h"
#include "analysis/wav_para.h"
#include "download/http_download.h"
#include "download/http_fetch.h"
#include "feeds/cue_memos.h"
#include "feeds/transcript_cues.h"
#include "memos/memo_file.h"
#include "memos/open_kind.h"
#include "platform/child_process.h"
#include "platform/encoding.h"
#include "platform/file_util.h"
#include "platform/temp_file.h"
#include "scripts/script_loader.h"

namespace kivrel {

namespace {

constexpr size_t kMaxTranscriptBytes = size_t(16) << 20;
// Counted in bytes, not characters, and without suffixes such as ".wav", which are added
// afterwards.
constexpr size_t kMaxNameBytes = 120;

// Questions are never asked here: an existing file is kept.
class KeepExistingPrompter : public Prompter {
 public:
  // The answer is fixed per instance: SaveMemos passes kNo, UseSitePage passes kYes for the script
  // loader. Text questions go unanswered either way.
  explicit KeepExistingPrompter(PromptAnswer answer) : m_answer(answer) {}
  PromptAnswer AskYesNo(const std::string&, const std::string&, bool) override { return m_answer; }
  std::optional<std::string> AskText(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }

 private:
  PromptAnswer m_answer;
};

// State shared by the steps of one PrepareEpisode call. The episode and the options are held by
// reference, so both must outlive the Job, which lives on that call's stack.
struct Job {
  const FeedEpisode& episode;
  const PrepareOptions& options;
  std::string base;  // FOLDER/NAME
  PreparedEpisode result;

  void Log(const std::string& line) const {
    if (options.log) options.log(LogLevel::kMessage, line);
  }
  // Turns a false answer from the callback into a cancelled result, error text included, so a step
  // can simply return afterwards. Without a callback the work goes on.
  bool Progress(PrepareStage stage, double fraction) {
    if (!options.progress || options.progress(stage, fraction)) return true;
    result.cancelled = true;
    result.error = "cancelled";
    return false;
  }
  // Returns false so that a step can record its reason and leave in one statement.
  bool Fail(const std::string& error) {
    result.error = error;
    return false;
  }
};

// Makes the missing folders on the way down: "a/b/c" tries "a", then "a/b", then the whole path
// once find gives npos.
bool MakeFolders(const std::string& folder) {
  std::string path;
  size_t at = 0;
  while (at != std::string::npos) {
    // Searching from at + 1 passes over the slash just handled, and over the leading slash of an
    // absolute path.
    at = folder.find('/', at + 1);
    path = folder.substr(0, at);
    if (path.empty()) continue;
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  // mkdir reports EEXIST for a plain file of that name too, so the end result is checked to be a
  // folder.
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A side file is written only where there is none: the learner's own stays.
void WriteSideFile(const std::string& path, const std::string& text, const Job& job) {
  if (PathExists(path)) return;
  // A failed write does not stop the preparation: it just leaves out the log line.
  if (WriteThroughTemporary(path, text)) job.Log(path + " written");
}

bool DownloadMp3(Job& job) {
  const std::string mp3 = job.base + ".mp3";
  // An MP3 left by an earlier run is used again without another download.
  if (CanOpenForReading(mp3)) return true;
  ResumableOptions options;
  options.check = CheckMp3Start;
  options.progress = [&job](std::int64_t done, std::int64_t total) {
    // A total of zero or less gives no fraction, so -1 is passed on as unknown.
    return job.Progress(PrepareStage::kDownload, total > 0 ? double(done) / double(total) : -1.0);
  };
  job.Log("downloading " + job.episode.audio->url);
  const ResumableOutcome got = DownloadResumable(job.episode.audio->url, mp3, options);
  if (got.cancelled) {
    job.result.cancelled = true;
    return job.Fail("cancelled");
  }
  if (!got.ok) return job.Fail("the episode's audio could not be downloaded: " + got.error);
  job.Log(got.resumed ? "download resumed and completed" : "downloaded");
  return true;
}

// lame writes to a temporary file beside the WAV, which takes the WAV's name
// only when the decode ended well.
bool DecodeMp3(Job& job) {
  const std::string lame = job.options.programs.Find("lame");
  if (lame.empty()) return job.Fail("lame not found (" + job.options.programs.ExpectedPath("lame") + ")");
  const std::string wav = job.base + ".wav";
  std::string temp;
  // lame opens the file by its name, so the descriptor is closed at once. From here on each
  // failing exit has to remove the temporary file.
  const int fd = CreateTemporaryBeside(wav, "decode", &temp);
  if (fd < 0) return job.Fail("cannot write beside " + wav);
  ::close(fd);
  ChildProcess child;
  std::string error;
  if (!child.Start({lame, "--quiet", "--decode", PathArgument(job.base + ".mp3"), PathArgument(temp)}, &error, true)) {
    RemoveFile(temp);
    return job.Fail("lame could not be started: " + error);
  }
  int status = 0;
  // No fraction is known while lame runs, so the stage is reported as -1 about every 20 ms, which
  // is also how soon a cancel is noticed.
  while (!child.Poll(&status)) {
    if (!job.Progress(PrepareStage::kDecode, -1)) {
      child.Kill();
      // The child is waited for before its output is removed, so it is no longer writing by then.
      child.Wait();
      RemoveFile(temp);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The exit status is tested first: after a failed decode the partial file must not get the WAV's
  // name, or a later run would take it for a finished sound.
  if (status != 0 || !PlaceWithoutReplacing(temp, wav)) {
    RemoveFile(temp);
    return job.Fail(status != 0 ? "lame could not decode " + job.base + ".mp3" : "cannot name the decoded sound " + wav);
  }
  job.Log(wav + " decoded");
  return true;
}

const FeedTranscript* ChooseTranscript(const FeedEpisode& e) {
  // Timed formats first (WebVTT, SRT, JSON), then HTML and text; English
  // (or unmarked) before other languages.
  const FeedTranscript* best = nullptr;
  int bestScore = -1;
  for (const FeedTranscript& t : e.transcripts) {
    // The body is not fetched yet, so type and address have to do; UseFeedTranscript asks again
    // with the body.
    const TranscriptFormat f = TranscriptFormatOf(t.type, t.url, {});
    int score = f == TranscriptFormat::kWebVtt ? 50 : f == TranscriptFormat::kSrt ? 40 : f == TranscriptFormat::kJson ? 30
              : f == TranscriptFormat::kHtml ? 20 : 10;
    // Language outweighs format: an English plain text (10 + 100) beats a German WebVTT (50).
    if (t.language.empty() || t.language.rfind("en", 0) == 0) score += 100;
    // Strictly greater, so of two equal scores the one listed first stays. Null comes back only
    // for an episode without transcripts.
    if (score > bestScore) best = &t, bestScore = score;
  }
  return best;
}

// Ends each line with CR LF and stores the text as CP932. MemosFromAlignment reads this same file
// back, so what is aligned is the converted text.
bool WriteEditedScript(Job& job, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  const std::string path = job.base + kEditedScriptSuffix;
  if (!WriteThroughTemporary(path, Utf8ToCp932(text))) return job.Fail("cannot write " + path);
  job.Log(path + " written (" + std::to_string(lines.size()) + " lines)");
  return true;
}

bool SaveMemos(Job& job, std::vector<Memo> memos, const std::string& source) {
  MemoList list;
  for (Memo& m : memos) list.Append(std::move(m));
  // Having no memos is not a failure: the sound is still usable, so the result is true and no memo
  // file is written.
  if (list.Empty()) {
    job.result.memoSource = "none";
    job.Log("no memo made");
    return true;
  }
  int kind = kOpenTranscript;
  // MakeMemos has already turned away an episode with a memo file; a yes/no question that still
  // comes up during the save is answered no.
  KeepExistingPrompter keep(PromptAnswer::kNo);
  if (SaveMemoFile(job.result.soundPath, &kind, list, keep, job.options.log) != SaveOutcome::kSaved)
    return job.Fail("cannot write the memo file " + job.base + ".wmo");
  job.result.memoPath = job.base + ".wmo";
  job.result.memoCount = list.Count();
  job.result.memoSource = source;
  return true;
}

bool LoadSound(Job& job, TranscriptSound* sound) {
  CWavPara wave;
  const int loaded = wave.Load(job.result.soundPath.c_str());
  if (loaded != kResultOk) return job.Fail("cannot read " + job.result.soundPath + ": " + wave.m_loadProblem);
  *sound = TranscriptSound::From(wave);
  return true;
}

// Script and memos are both made from the joined sentences, not from the raw cues, so that lines
// and memos speak of the same units.
bool MemosFromCues(Job& job, const std::vector<TranscriptCue>& cues) {
  const std::vector<TranscriptCue> sentences = JoinIntoSentences(cues);
  if (!WriteEditedScript(job, ScriptLinesForCues(sentences))) return false;
  TranscriptSound sound;
  // The last point at which this path can be cancelled.
  if (!LoadSound(job, &sound) || !job.Progress(PrepareStage::kMemos, 0)) return false;
  return SaveMemos(job, MemosForCues(sentences, sound, job.options.log), "transcript");
}

// Several paths lead here, and each needs the edited script on disk beforehand, since the lines
// are read from that file and not passed in.
bool MemosFromAlignment(Job& job) {
  std::string bytes;
  if (!ReadWholeFile(job.base + kEditedScriptSuffix, &bytes)) return job.Fail("cannot read the script");
  const std::vector<std::string> lines = ScriptLinesFromBytes(bytes);
  ScriptAligner aligner(FindAlignModel());
  if (!aligner.Ready()) return job.Fail(aligner.Error());
  const AlignSound input = ReadSoundForAlignment(job.result.soundPath);
  if (!input.ok) return job.Fail(input.error);
  job.Log("aligning " + std::to_string(lines.size()) + " script lines to the sound");
  const Alignment alignment =
      aligner.Align(lines, input.samples, [&job](double f) { return job.Progress(PrepareStage::kAlign, f); });
  // A refused progress call has already marked the result, so either sign is enough. Both are
  // tested before alignment.ok, so that a cancel is not reported as a failed alignment.
  if (alignment.cancelled || job.result.cancelled) return job.Fail("cancelled");
  if (!alignment.ok) return job.Fail("the script could not be aligned: " + alignment.error);
  TranscriptSound sound;
  // The sound is read a second time, now in the form the memos need; the aligner worked on its own
  // samples.
  if (!LoadSound(job, &sound)) return false;
  return SaveMemos(job, MemosForAlignment(alignment, lines, sound, job.options.log), "alignment");
}

// The transcript of the feed: cues make memos at once, words only are
// written as the script and aligned. False only on a failure that ends the
// preparation; *handled tells whether a transcript was used.
bool UseFeedTranscript(Job& job, bool* handled) {
  const FeedTranscript* t = ChooseTranscript(job.episode);
  *handled = false;
  // Two cases share this return: without a transcript it is true with *handled false, so MakeMemos
  // goes on to the site's page; after a cancel it is false.
  if (!t || !job.Progress(PrepareStage::kTranscript, -1)) return !job.result.cancelled;
  FetchRequest request;
  request.maxBytes = kMaxTranscriptBytes;
  // The fetch's cancel question doubles as a progress report, so a refusal is already recorded in
  // the result when the fetch gives up.
  request.cancelled = [&job] { return !job.Progress(PrepareStage::kTranscript, -1); };
  const FetchResult got = FetchUrl(t->url, request);
  if (got.cancelled) return job.Fail("cancelled");
  // A transcript that cannot be fetched or read is logged and passed over: true with *handled
  // still false gives the site's page its turn.
  if (!got.ok) {
    job.Log("the transcript could not be fetched: " + got.error);
    return true;
  }
  const TranscriptFormat format = TranscriptFormatOf(t->type, t->url, got.body);
  if (CarriesTimes(format)) {
    // A timed format that is neither WebVTT nor SRT goes to the JSON reader, so a further timed
    // format would need its own branch here.
    const CueRead read = format == TranscriptFormat::kWebVtt ? ReadWebVtt(got.body)
                         : format == TranscriptFormat::kSrt  ? ReadSrt(got.body)
                                                             : ReadTranscriptJson(got.body);
    if (!read.ok) {
      job.Log("the transcript " + t->url + " could not be read: " + read.error);
      return true;
    }
    *handled = true;
    return MemosFromCues(job, read.cues);
  }
  const std::vector<std::string> lines = TranscriptTextLines(got.body, format);
  if (lines.empty()) return true;
  *handled = true;
  // The order is needed: the alignment reads the file that WriteEditedScript has just written.
  return WriteEditedScript(job, lines) && MemosFromAlignment(job);
}

// A page of a site Kivrel knows: its script cut out as the window does.
bool UseSitePage(Job& job, bool* handled) {
  *handled = false;
  const std::optional<ScriptSite> site = ScriptSiteForLink(job.episode.link);
  if (!site) return true;
  WriteSideFile(job.base + kScriptUrlSuffix, std::string(InfoOf(*site).tag) + job.episode.link + "\r\n", job);
  KeepExistingPrompter yes(PromptAnswer::kYes);
  ScriptLoader loader(yes, job.options.log, job.options.programs);
  loader.LoadScript(job.base);
  // A page that yields no lines is no failure; MakeMemos then ends with the sound alone.
  if (loader.ScriptLines().empty()) return true;
  *handled = true;
  return MemosFromAlignment(job);
}

// Tries the sources by precedence: memo file, script on disk, feed transcript, site page. The
// first that applies settles the matter, and running out of sources still counts as success.
bool MakeMemos(Job& job) {
  if (CanOpenForReading(job.base + ".wmo")) {
    job.result.memoPath = job.base + ".wmo";
    job.result.memoSource = "kept";
    job.Log(job.result.memoPath + " is already there; kept as it is");
    return true;
  }
  // A script the learner already has (perhaps edited) wins over the feed's.
  if (CanOpenForReading(job.base + kEditedScriptSuffix)) return MemosFromAlignment(job);
  bool handled = false;
  if (!UseFeedTranscript(job, &handled)) return false;
  if (handled) return true;
  if (!UseSitePage(job, &handled)) return false;
  if (!handled) {
    job.result.memoSource = "none";
    job.Log("no transcript or script for this episode: the sound is ready without memos");
  }
  return true;
}

std::string DatePrefix(std::int64_t published) {
  // An unknown date gives no prefix. The date is taken in UTC, so the name does not change with
  // the computer's time zone: 1055217600 gives "2003-06-10 ".
  if (published <= 0) return "";
  const std::time_t t = std::time_t(published);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d ", &tm);
  return text;
}

}  // namespace

// The switch has no default, so compilers can warn when a new stage lacks a name; the empty string
// serves values outside the enum.
const char* PrepareStageName(PrepareStage stage) {
  switch (stage) {
    case PrepareStage::kDownload: return "download";
    case PrepareStage::kDecode: return "decode";
    case PrepareStage::kTranscript: return "transcript";
    case PrepareStage::kAlign: return "alignment";
    case PrepareStage::kMemos: return "memos";
  }
  return "";
}

// Date and title pass through the same filter: "Why? Part 1/2" becomes "Why_ Part 1_2". Bytes from
// 0x80 up are kept, so UTF-8 text survives. The name depends on date and title alone, which lets a
// later run find the files of an earlier one.
std::string EpisodeBaseName(const FeedEpisode& episode) {
  std::string name;
  for (char c : DatePrefix(episode.published) + episode.title) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool refused = u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    name += refused ? '_' : c;
  }
  // No hidden or option-like names, no blanks at the ends, a bounded length
  // cut between characters.
  while (!name.empty() && (name[0] == '.' || name[0] == '-' || name[0] == ' ')) name.erase(0, 1);
  if (name.size() > kMaxNameBytes) {
    // The cut may fall inside a UTF-8 character: trailing continuation bytes (10xxxxxx) go first,
    // then their lead byte. A non-ASCII character ending right at the cut goes too.
    name.resize(kMaxNameBytes);
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
    if (!name.empty() && (static_cast<unsigned char>(name.back()) & 0x80)) name.pop_back();
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  // An undated title such as "..." has nothing left by now, so a fixed name stands in.
  return name.empty() ? "episode" : name;
}

std::optional<ScriptSite> ScriptSiteForLink(const std::string& link) {
  static const struct {
    const char* host;
    ScriptSite site;
  } kHosts[] = {{"eslpod.com", ScriptSite::kEsl},
                {"storynory.com", ScriptSite::kStorynory},
                {"learningenglish.voanews.com", ScriptSite::kVoa2}};
  if (!IsWebAddress(link)) return std::nullopt;
  const size_t start = link.find("://") + 3;
  // The host ends at a port, path, query or fragment. With none of these the length is far too
  // large and substr clips it to the end.
  std::string host = link.substr(start, link.find_first_of("/:?#", start) - start);
  for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& h : kHosts) {
    const std::string known = h.host;
    if (host == known || (host.size() > known.size() && host.compare(host.size() - known.size(), known.size(), known) == 0 &&
                          host[host.size() - known.size() - 1] == '.'))
      return h.site;
  }
  return std::nullopt;
}

PreparedEpisode PrepareEpisode(const FeedEpisode& episode, const PrepareOptions& options) {
  Job job{episode, options, "", {}};
  if (!episode.audio) {
    job.result.error = "the episode has no audio file";
    return job.result;
  }
  if (!MakeFolders(options.folder)) {
    job.result.error = "cannot make the folder " + options.folder;
    return job.result;
  }
  job.base = options.folder + "/" + EpisodeBaseName(episode);
  job.result.soundPath = job.base + ".wav";
  // Written before the download, so the address is kept even when the download fails.
  WriteSideFile(job.base + "-Mp3Url.txt", "[Mp3]=" + episode.audio->url + "\r\n", job);
  if (!CanOpenForReading(job.result.soundPath)) {
    if (!DownloadMp3(job) || !DecodeMp3(job)) return job.result;
  }
  // A failure here leaves the WAV in place, so the next run starts at the memos.
  job.result.ok = MakeMemos(job);
  return job.result;
}

}  // namespace kivrel
