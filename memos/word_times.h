// Word times of an episode: where each line of its script, and each word of
// the line, is spoken. Kept beside the sound as EPISODE.words.json (UTF-8
// JSON, ours alone: no other program reads or writes it), written when the
// script is aligned and when the learner mends a time, read when the episode
// opens.
//
// Pure data and its file form; the only I/O is ReadWordTimesFile and
// WriteWordTimesFile at the bottom.
#pragma once

#include <string>
#include <vector>

namespace kivrel {

inline constexpr const char* kWordTimesSuffix = ".words.json";
// The version the file says it is; a newer one is refused rather than
// misread (and so never replaced).
inline constexpr int kWordTimesVersion = 1;

struct TimedWord {
  std::string word;     // as the aligner heard it: lower case, numbers spelled out
  bool placed = false;  // a word the aligner could not find has no times
  double start_s = 0, end_s = 0;
};

struct TimedLine {
  int line = 0;            // index of the script line (0-based; the file counts from 1)
  std::string text;        // the line as it was when aligned
  bool placed = false;     // has a time range
  bool uncertain = false;  // placed on a weak fit: worth a look
  bool notSpoken = false;  // the learner said the sound lacks it (then not placed)
  double start_s = 0, end_s = 0;
  std::vector<TimedWord> words;
};

// Lines in script order, each script line at most once.
struct WordTimes {
  std::vector<TimedLine> lines;
};

std::string WordTimesPath(const std::string& basePath);

// The file's text. Times to the millisecond.
std::string WordTimesJson(const WordTimes& times);

struct WordTimesRead {
  bool ok = false;
  std::string error;  // why the text was refused, in English
  WordTimes times;
};

// Reads the file's text. Anything that does not hold together (not JSON, a
// newer version, a time that is not a finite number of seconds, a range that
// ends before it starts, words outside their line or out of order, lines out
// of order or repeated) refuses the whole file with the reason: a file that
// was not understood is never taken as empty.
WordTimesRead ParseWordTimes(const std::string& bytes);

// The file beside the sound: missing is ok with no lines; a file that is not
// a regular file, is larger than 64 MB or cannot be read is an error.
WordTimesRead ReadWordTimesFile(const std::string& path);
// Through a temporary file and a rename: the old file stays whole on failure.
bool WriteWordTimesFile(const std::string& path, const WordTimes& times);

}  // namespace kivrel
