/*
 * Runs a whole alignment, from finding the model to the times of the lines. The constructor loads
 * the main decoder, and a failure there is kept in m_error for Align to return. Align has
 * ChooseWords list the words that can be heard, asks PartsFor how many parts to use, and passes
 * one AlignWork through the stages. Each stage runs only if the one before ended with kDone.
 * Helper decoders stay in m_helpers for later calls.
 */
#include "align/script_aligner.h"

#include <sphinxbase/err.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>
#include <unistd.h>

#include "align/align_decoder.h"
#include "align/align_work.h"
#include "align/last_looks.h"
#include "align/part_split.h"
#include "align/script_words.h"
#include "align/word_times.h"
#include "platform/file_util.h"

namespace kivrel {
namespace {

// Asks for a readable "mdef" inside, so an existing folder without the model's definition file is
// passed over.
bool IsDirectory(const std::string& path) { return access((path + "/mdef").c_str(), R_OK) == 0; }

// The grammar's words: those the dictionary knows, the rest pronounced from
// their parts or by rule, each with a note.
void ChooseWords(AlignDecoder& decoder, const std::vector<std::string>& lines, Alignment& result, AlignWork& work) {
  // A word without phones comes back as unknown at every occurrence; the set keeps it to one note,
  // naming its first line.
  std::set<std::string> noted;
  for (ScriptWord& w : ScriptWords(lines)) {
    if (!decoder.Knows(w.word)) {
      const std::string phones = decoder.Guess(w.word);
      if (!phones.empty()) {
        decoder.AddWord(w.word, phones);
        work.guessed.insert(w.word);
      }
      if (noted.insert(w.word).second)
        result.notes.push_back((phones.empty() ? "not in the pronouncing dictionary, left out: "
                                                : "not in the pronouncing dictionary, pronounced as " + phones + ": ") +
                               w.word + " (line " + std::to_string(w.line + 1) + ")");
    }
    AlignedWord aligned;
    aligned.word = std::move(w.word);
    aligned.line = w.line;
    result.words.push_back(std::move(aligned));
  }
  // The grammar holds indices into result.words, which also keeps the words left out. If the
  // second of three words is unknown, grammar is {0, 2} and afterGap {false, true}.
  bool gap = false;
  for (size_t i = 0; i < result.words.size(); ++i) {
    if (!decoder.Knows(result.words[i].word)) {
      gap = true;
      continue;
    }
    work.grammar.push_back(static_cast<int>(i));
    work.afterGap.push_back(gap);
    gap = false;
  }
}

// Why an alignment stopped short.
void Stopped(StageEnd end, Alignment& result) {
  if (end == StageEnd::kCancelled) result.cancelled = true;
  if (end == StageEnd::kRefused) result.error = "the decoder refused the script's grammar";
  if (end == StageEnd::kFailed) result.error = "the alignment ran out of memory";
}

}  // namespace

// The folder and the dictionary are looked for separately, the environment's path first. One that
// cannot be used falls back to the installed places.
AlignModel FindAlignModel() {
  AlignModel model;
  const char* hmm = std::getenv("KIVREL_ALIGN_HMM");
  const char* dict = std::getenv("KIVREL_ALIGN_DICT");
  // A std::string must not be built from a null pointer, so an unset variable becomes an empty
  // entry, skipped below.
  const std::string hmmCandidates[] = {hmm ? hmm : "", "/usr/share/pocketsphinx/model/en-us/en-us",
                                       "/usr/local/share/pocketsphinx/model/en-us/en-us"};
  for (const std::string& c : hmmCandidates)
    if (!c.empty() && IsDirectory(c)) {
      model.hmmDir = c;
      break;
    }
  const std::string dictCandidates[] = {dict ? dict : "", "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict",
                                        "/usr/local/share/pocketsphinx/model/en-us/cmudict-en-us.dict"};
  for (const std::string& c : dictCandidates)
    if (!c.empty() && CanOpenForReading(c)) {
      model.dictPath = c;
      break;
    }
  return model;
}

ScriptAligner::ScriptAligner(AlignModel model) : m_model(std::move(model)) {
  if (m_model.hmmDir.empty() || m_model.dictPath.empty()) {
    m_error = "the acoustic model and dictionary of PocketSphinx were not found (install pocketsphinx-en-us)";
    return;
  }
  // Silences the library's log before the decoder is made, so that loading is quiet too.
  err_set_logfp(nullptr);
  m_decoder = AlignDecoder::Make(m_model, m_error);
}

// Defined here because the header only declares AlignDecoder, and unique_ptr needs the full type
// to delete it.
ScriptAligner::~ScriptAligner() = default;

bool ScriptAligner::Ready() const { return m_decoder != nullptr; }

// The least of the cores, the parts the sound has room for, and 8. With the default 240 s, 1500 s
// of kept sound has room for 6 parts, so 4 cores give 4. Sound too short for one part gives 0,
// which Align treats like 1.
long long ScriptAligner::PartsFor(long long keptFrames) {
  const long long windowFrames = static_cast<long long>(windowSeconds * kAlignFramesPerSecond);
  const unsigned cores = threads > 0 ? static_cast<unsigned>(threads) : std::max(1u, std::thread::hardware_concurrency());
  // A part is at least one window long, however small minPartSeconds is set.
  const long long minPartFrames =
      std::max<long long>(windowFrames, std::llround(minPartSeconds * kAlignFramesPerSecond));
  const long long wanted =
      std::min<long long>({static_cast<long long>(cores), keptFrames / std::max(1LL, minPartFrames), 8});
  // The main decoder counts as one, and helpers from earlier calls are used again. A helper that
  // cannot be loaded only means fewer parts, not an error.
  while (static_cast<long long>(m_helpers.size()) + 1 < wanted) {
    std::string error;
    std::unique_ptr<AlignDecoder> helper = AlignDecoder::Make(m_model, error);
    if (!helper) break;
    m_helpers.push_back(std::move(helper));
  }
  return std::min<long long>(wanted, static_cast<long long>(m_helpers.size()) + 1);
}

// The stages, in order: the words the decoder hears; the parts the sound is
// cut into, aligned window by window at the same time; the last looks between
// placed words; words found on different looks kept from overlapping; the
// lines' stretches.
Alignment ScriptAligner::Align(const std::vector<std::string>& lines, const std::vector<int16_t>& samples,
                               const AlignProgress& progress) {
  Alignment result;
  if (!Ready()) {
    result.error = m_error;
    return result;
  }
  AlignWork work(result.words, samples);
  ChooseWords(*m_decoder, lines, result, work);
  work.windowSeconds = windowSeconds;
  work.windowFrames = static_cast<int>(windowSeconds * kAlignFramesPerSecond);
  work.tailFrames = static_cast<int>(tailSeconds * kAlignFramesPerSecond);
  work.log = log;

  AlignPart first;
  first.decoder = m_decoder.get();
  first.direct = true;
  const long long partCount = PartsFor(work.kept.Count());
  StageEnd end = StageEnd::kDone;
  // One part covering everything, so that RunParts also serves sound that is not cut. FindCuts
  // adds at most one cut for each further part, so the helpers made by PartsFor are enough.
  std::vector<PartCut> cuts{{0, 0}, {work.grammar.size(), work.kept.Count()}};
  if (partCount > 1) cuts = FindCuts(work, first, partCount, progress, end);
  std::vector<AlignDecoder*> helpers;
  for (const auto& helper : m_helpers) helpers.push_back(helper.get());
  if (end == StageEnd::kDone) end = RunParts(work, first, *m_decoder, helpers, cuts, progress);
  if (end == StageEnd::kDone) end = LookBetweenPlaced(work, first, progress);
  // The words stay in the result, but `ok` remains false and no lines are given.
  if (end != StageEnd::kDone) {
    Stopped(end, result);
    return result;
  }
  // The answer is ignored: from here on it is too late to cancel.
  if (progress) progress(1.0);
  // Has to come before LinesOf, which takes the lines from the words as they then stand.
  SeparateOverlaps(result.words, work.energy);
  result.lines = LinesOf(result.words);
  result.ok = true;
  return result;
}

}  // namespace kivrel
