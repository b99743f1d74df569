// Forced alignment of a script to its sound: which stretch of the sound each
// script line occupies.
//
// The script's words become a left-to-right grammar for PocketSphinx (with
// jumps over script lines the sound lacks, and a garbage phone loop before
// each line for speech the script lacks), decoded over windows of about a
// minute with the long pauses taken out. Each window starts at the last word
// the one before placed confidently, so that a long episode needs little
// memory and a mismatch does not throw off the rest. Words the pronouncing
// dictionary lacks are pronounced by rule. Lines that cannot be placed are
// reported as such, never given times.
//
// Threading: one ScriptAligner per thread; Align() blocks, and calls the
// progress callback on the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kivrel {

class AlignDecoder;

struct AlignModel {
  std::string hmmDir;    // acoustic model folder
  std::string dictPath;  // pronouncing dictionary
};

// The acoustic model and dictionary of pocketsphinx-en-us, or those named by
// KIVREL_ALIGN_HMM and KIVREL_ALIGN_DICT. Empty fields when not found.
AlignModel FindAlignModel();

struct AlignedWord {
  std::string word;
  int line = 0;
  bool placed = false;
  double start_s = 0, end_s = 0;
};

struct AlignedLine {
  int line = 0;           // index into the script lines
  bool placed = false;    // every line with words is reported, placed or not
  double start_s = 0, end_s = 0;
  int wordCount = 0, placedWords = 0;
};

struct Alignment {
  bool ok = false;
  bool cancelled = false;
  std::string error;                 // why nothing could be aligned, in English
  std::vector<AlignedWord> words;
  std::vector<AlignedLine> lines;    // lines holding words, in script order
  std::vector<std::string> notes;    // words left out of the grammar, and the like
};

// Fraction done (0..1); return false to cancel.
using AlignProgress = std::function<bool(double fraction)>;

class ScriptAligner {
 public:
  explicit ScriptAligner(AlignModel model);
  ~ScriptAligner();
  ScriptAligner(const ScriptAligner&) = delete;
  ScriptAligner& operator=(const ScriptAligner&) = delete;

  // False (with Error()) when the model cannot be loaded.
  bool Ready() const;
  const std::string& Error() const { return m_error; }

  // Aligns the script lines (UTF-8) to 16 kHz mono samples.
  Alignment Align(const std::vector<std::string>& lines, const std::vector<int16_t>& samples16k,
                  const AlignProgress& progress = {});

  // Tuning, mostly for tests.
  double windowSeconds = 60.0;
  double tailSeconds = 10.0;  // the part of a window re-decoded by the next one
  // Sound long enough is cut into parts aligned at the same time, one per
  // core (at most `threads`; 0 for every core), each part at least this long.
  int threads = 0;
  double minPartSeconds = 240.0;

  // When set, one line per decoded window (for kivrel-cli align --verbose).
  std::function<void(const std::string&)> log;

 private:
  // How many parts sound of this many kept frames is cut into; makes the
  // decoders they need.
  long long PartsFor(long long keptFrames);

  AlignModel m_model;
  std::unique_ptr<AlignDecoder> m_decoder;
  std::vector<std::unique_ptr<AlignDecoder>> m_helpers;  // one more per part aligned alongside
  std::string m_error;
};

}  // namespace kivrel
