// kivrel-cli feed: a podcast feed listed, or one of its episodes made ready to
// practise (sound, script, a memo per sentence) in one step.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_options.h"
#include "commands.h"
#include "platform/json_text.h"
#include "feeds/episode_prepare.h"
#include "feeds/feed_source.h"
#include "feeds/show_library.h"

using namespace kivrel;
using namespace kivrel_cli;

namespace {

// Loads a feed from the given source and then takes one of three paths: a plain listing, a JSON
// listing, or the preparation of one episode. The options are checked against each other before
// the feed is loaded, and the episode number is checked against the feed only afterwards. During
// preparation the signal handler and the progress callback share g_cancel, which is how an
// interrupt reaches the running work. Messages go to stderr, so standard output carries just the
// listing or the path of the finished sound.
const char kUsage[] =
    "usage: kivrel-cli feed URL|FILE [--json]\n"
    "       kivrel-cli feed URL|FILE --prepare N [--dir DIR]\n"
    "\n"
    "Reads a podcast feed (RSS or Atom, from an http(s) address or a file) and lists its\n"
    "episodes in the feed's order, newest first as feeds list them: number, date, length,\n"
    "title, and the transcripts the feed offers. With --json the listing is JSON:\n"
    "{\"format_version\", \"title\", \"link\", \"episodes\": [{\"title\", \"published\" (Unix seconds, 0 when unknown),\n"
    "\"duration\" (seconds, 0 when unknown), \"audio\": {\"url\", \"type\", \"bytes\"} or null,\n"
    "\"transcripts\": [{\"url\", \"type\", \"language\", \"rel\"}], \"link\", \"guid\"}]}.\n"
    "\n"
    "--prepare N makes episode N (1 = the first listed) ready to practise: downloads its MP3\n"
    "(a download cut off before resumes), decodes it with lame, turns the feed's transcript\n"
    "into a memo per sentence (WebVTT, SRT and JSON transcripts at their own times; HTML and\n"
    "text transcripts, or the script of an episode page Kivrel knows, aligned to the sound),\n"
    "and prints the path of the episode's WAV. Files go to DIR (default: the show's folder\n"
    "under Kivrel's episodes folder); files already there are kept. Progress goes to stderr;\n"
    "Ctrl-C cancels. Exit status 0 when done, 1 on failure, 2 for a usage error.\n";

// Written by the signal handler and read by the progress callback in Prepare. The handler does
// nothing but store the flag, so an interrupt takes effect when progress is next reported.
std::atomic<bool> g_cancel{false};
void OnInterrupt(int) { g_cancel.store(true); }

int UsageError(const std::string& why) {
  std::fprintf(stderr, "kivrel-cli feed: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// A brace list made up of pairs that start with a string becomes a JSON object. The lists start as
// Json::array() because a default Json is null, and a feed without episodes must give [].
Json FeedJson(const Feed& feed) {
  Json episodes = Json::array();
  for (const FeedEpisode& e : feed.episodes) {
    Json transcripts = Json::array();
    for (const FeedTranscript& t : e.transcripts)
      transcripts.push_back({{"url", t.url}, {"type", t.type}, {"language", t.language}, {"rel", t.rel}});
    // Stays null for an episode without sound, so the "audio" key is present either way.
    Json audio = nullptr;
    if (e.audio) audio = {{"url", e.audio->url}, {"type", e.audio->type}, {"bytes", e.audio->bytes}};
    episodes.push_back({{"title", e.title}, {"published", e.published}, {"duration", e.duration_s},
                        {"audio", audio}, {"transcripts", transcripts}, {"link", e.link}, {"guid", e.guid}});
  }
  return {{"format_version", kJsonFormatVersion}, {"title", feed.title}, {"link", feed.link}, {"episodes", episodes}};
}

// The date is in UTC, so a listing does not depend on the local time zone: 86400 gives 1970-01-02.
// Zero or less means unknown and gives ten dashes, as wide as a date, to keep the columns aligned.
std::string DateText(std::int64_t t) {
  if (t <= 0) return "----------";
  const std::time_t time = std::time_t(t);
  std::tm tm{};
  gmtime_r(&time, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// 3725 seconds gives " 1:02:05": 3725 / 3600 is 1, 3725 / 60 % 60 is 2 and 3725 % 60 is 5. The
// text for an unknown length has the same eight characters; only lengths from 100 hours up widen
// the column.
std::string DurationText(long long s) {
  if (s <= 0) return "    -   ";
  char text[32];
  std::snprintf(text, sizeof text, "%2lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

void PrintListing(const Feed& feed) {
  std::printf("%s\n", feed.title.c_str());
  if (!feed.link.empty()) std::printf("%s\n", feed.link.c_str());
  if (!feed.newFeedUrl.empty()) std::printf("moved to %s\n", feed.newFeedUrl.c_str());
  for (size_t i = 0; i < feed.episodes.size(); ++i) {
    const FeedEpisode& e = feed.episodes[i];
    std::string extras;
    if (!e.audio) extras += " [no audio]";
    for (const FeedTranscript& t : e.transcripts) extras += " [transcript " + (t.type.empty() ? t.url : t.type) + "]";
    // Numbered from 1, so the number shown is the one --prepare takes.
    std::printf("%4zu  %s  %s  %s%s\n", i + 1, DateText(e.published).c_str(), DurationText(e.duration_s).c_str(),
                e.title.c_str(), extras.c_str());
  }
}

// The show's folder under the library's episodes folder.
std::string DefaultFolder(const Feed& feed, std::string* error) {
  // An empty result means failure, with the reason left in *error; Prepare tests for exactly that.
  std::optional<ShowLibrary> library = ShowLibrary::OpenDefault(error);
  if (!library) return std::string();
  // A stand-alone episode that carries just the show's title, so that the folder name is built by
  // the same function as episode file names.
  FeedEpisode named;
  named.title = feed.title.empty() ? "podcast" : feed.title;
  return library->EpisodesRoot() + "/" + EpisodeBaseName(named);
}

int Prepare(const Feed& feed, long number, std::string folder) {
  // Testing for less than 1 first keeps a negative number from turning into a huge size_t. Past
  // this check, number - 1 is a valid index.
  if (number < 1 || size_t(number) > feed.episodes.size()) {
    FileError("--prepare", "the feed has " + std::to_string(feed.episodes.size()) + " episodes; no episode " +
                               std::to_string(number));
    return 1;
  }
  std::string error;
  if (folder.empty()) folder = DefaultFolder(feed, &error);
  if (folder.empty()) {
    std::fprintf(stderr, "kivrel-cli feed: %s\n", error.c_str());
    return 1;
  }
  // From here on these signals set g_cancel instead of ending the process, and the earlier
  // handling is not restored. No SA_RESTART is given, so a blocking system call may return early
  // with EINTR.
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGHUP, SIGTERM}) sigaction(sig, &action, nullptr);

  const FeedEpisode& episode = feed.episodes[size_t(number - 1)];
  PrepareOptions options;
  options.folder = folder;
  options.log = [](LogLevel, const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  int lastPercent = -1;
  // Starts at kMemos so that a first report from another stage counts as a change and is printed.
  PrepareStage lastStage = PrepareStage::kMemos;
  // Prints when the stage changes or the percentage enters another tenth: after 10, 19 stays
  // silent and 25 is printed. A negative fraction means unknown progress and becomes -1. Since -1
  // / 10 is 0 in C++, known progress that follows within the same stage stays silent until it
  // reaches 10.
  options.progress = [&](PrepareStage stage, double fraction) {
    const int percent = fraction < 0 ? -1 : int(fraction * 100);
    if (stage != lastStage || (percent >= 0 && percent / 10 != lastPercent / 10)) {
      if (percent >= 0) std::fprintf(stderr, "%s %d%%\n", PrepareStageName(stage), percent);
      else if (stage != lastStage) std::fprintf(stderr, "%s...\n", PrepareStageName(stage));
      lastStage = stage;
      lastPercent = percent;
    }
    // False once a signal has arrived; this is the only way the interrupt is passed to
    // PrepareEpisode.
    return !g_cancel.load();
  };
  std::fprintf(stderr, "preparing \"%s\"\n", episode.title.c_str());
  const PreparedEpisode done = PrepareEpisode(episode, options);
  // Tested before ok, so that an interrupted run is reported as cancelled and not as a failure.
  if (done.cancelled) {
    std::fprintf(stderr, "kivrel-cli feed: cancelled; a download cut off here resumes next time\n");
    return 1;
  }
  if (!done.ok) {
    FileError(done.soundPath.empty() ? episode.title : done.soundPath, done.error);
    return 1;
  }
  if (done.memoSource == "kept")
    std::fprintf(stderr, "%s kept as it was\n", done.memoPath.c_str());
  else if (done.memoSource == "none")
    std::fprintf(stderr, "no transcript or script found: the sound has no memos\n");
  else
    std::fprintf(stderr, "%zu memos (%s) in %s\n", done.memoCount, done.memoSource.c_str(), done.memoPath.c_str());
  // The only line on standard output, so a script can capture the path directly.
  std::printf("%s\n", done.soundPath.c_str());
  return 0;
}

}  // namespace

int RunFeedCommand(int argc, char** argv) {
  std::string source, folder, prepare;
  bool json = false;
  std::vector<Argument> args;
  std::string error;
  if (!SplitArguments(argc, argv, {{"--json", false}, {"--prepare", true}, {"--dir", true}}, &args, &error))
    return UsageError(error);
  for (const Argument& a : args) {
    if (a.name == "--help" || a.name == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a.name == "--json") json = true;
    else if (a.name == "--prepare") prepare = a.value;
    else if (a.name == "--dir") folder = a.value;
    else if (!source.empty()) return UsageError("more than one feed given");
    else source = a.value;
  }
  if (source.empty()) return UsageError("no feed given");
  // 0 stands for a listing, since --prepare accepts nothing below 1.
  long number = 0;
  if (!prepare.empty()) {
    char* end = nullptr;
    number = std::strtol(prepare.c_str(), &end, 10);
    // *end catches trailing text such as "3x"; "0" and "-1" fail the second test. A number too
    // large for long is clamped by strtol to LONG_MAX and turned down later by the range check in
    // Prepare.
    if (*end || number < 1) return UsageError("--prepare takes an episode number from 1");
    if (json) return UsageError("--json lists a feed; it does not go with --prepare");
  } else if (!folder.empty()) {
    return UsageError("--dir goes with --prepare");
  }
  const FeedLoad load = LoadFeed(source);
  if (!load.ok) {
    std::fprintf(stderr, "kivrel-cli feed: %s\n", load.error.c_str());
    return 1;
  }
  if (number > 0) return Prepare(load.feed, number, folder);
  if (json) {
    std::printf("%s\n", JsonText(FeedJson(load.feed)).c_str());
  } else {
    PrintListing(load.feed);
  }
  // The listing may still sit in the stdio buffer, so a write error can first show at this flush
  // and must change the exit status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
