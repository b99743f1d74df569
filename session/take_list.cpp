/*
 * Reads a memo's takes and scores them against a stretch of the model sound. StartScoring packs
 * copies into a job stamped with the current generation, ScoreTakes works from that job, and
 * Accept lets the result in only if the generation has not moved since. Accepted scores go into a
 * cache keyed by path and stretch, which later jobs carry along so that known takes are looked up.
 */
#include "session/take_list.h"

#include "memos/content_tags.h"

namespace kivrel {

std::vector<std::string> TakesOfMemo(const Memo& memo) {
  std::vector<std::string> names;
  for (const CArchMemo& record : memo.m_items)
    if (ContainsTag(record.m_content, kSoundMemoTag)) names.push_back(TagValue(record.m_content, kSoundMemoTag));
  return names;
}

namespace {

// One score for one take: the same function as the command line's.
TakeComparison ScoreOne(const ScoringJob& job, const std::string& path, std::string* error) {
  TakeScore score = ScoreTakeFiles(job.modelPath, job.model, path);
  if (!score.ok()) *error = score.error;
  return score.comparison;
}

}  // namespace

ScoringResult ScoreTakes(const ScoringJob& job) {
  ScoringResult out;
  out.generation = job.generation;
  out.chosenName = job.chosenName;
  std::string error;
  // The chosen take is scored even when its numbers are known, because the cache holds just two
  // numbers and the whole comparison is wanted. If it fails, the other takes are not tried and
  // memoScores stays empty.
  out.chosen = ScoreOne(job, job.chosenPath, &error);
  if (!out.chosen.ok) {
    out.chosen.error = error;
    return out;
  }
  out.computed[job.chosenPath + job.rangeKey] = {out.chosen.intonation, out.chosen.timing};
  for (const std::string& path : job.paths) {
    const std::string key = path + job.rangeKey;
    std::pair<double, double> score;
    if (const auto known = job.known.find(key); known != job.known.end()) {
      score = known->second;
    } else if (const auto fresh = out.computed.find(key); fresh != out.computed.end()) {
      // A path listed twice, or the chosen take itself, is found here and not scored again.
      score = fresh->second;
    } else {
      std::string ignored;
      const TakeComparison scored = ScoreOne(job, path, &ignored);
      if (!scored.ok) continue;  // a take that cannot be read or scored is left out of the plot
      score = {scored.intonation, scored.timing};
      out.computed[key] = score;
    }
    out.memoScores.push_back({score.first, score.second, path == job.chosenPath});
  }
  return out;
}

void TakeList::Show(std::vector<std::string> names, int chosen) {
  m_names = std::move(names);
  // A choice outside the list, such as 3 among three names, becomes -1.
  m_chosen = chosen >= 0 && size_t(chosen) < m_names.size() ? chosen : -1;
}

void TakeList::Clear() {
  Show({});
  ForgetScores();
}

ScoringJob TakeList::StartScoring(std::string modelPath, ModelStretch model, std::string chosenName,
                                  std::string chosenPath, std::vector<std::string> paths) {
  ForgetScores();
  ScoringJob job;
  job.generation = m_generation;
  job.modelPath = std::move(modelPath);
  job.model = model;
  // Scores are kept by the model's place in the file: after the block moves,
  // the same stretch of the span is another stretch of the episode.
  job.rangeKey = "|" + std::to_string(model.firstFrame) + "|" + std::to_string(model.frameCount);
  job.chosenName = std::move(chosenName);
  job.chosenPath = std::move(chosenPath);
  job.paths = std::move(paths);
  job.known = m_cache;
  return job;
}

bool TakeList::Accept(ScoringResult result) {
  // If job 5 is out when another StartScoring raises the generation to 6, its result is refused
  // here before the cache or the shown scores are touched.
  if (result.generation != m_generation) return false;
  for (auto& [key, score] : result.computed) m_cache[key] = score;
  m_chosenComparison = std::move(result.chosen);
  m_memoScores = std::move(result.memoScores);
  m_scoredName = std::move(result.chosenName);
  return true;
}

void TakeList::ForgetScores() {
  // Raising the generation turns away a job still running. m_cache is left alone, so the next job
  // starts with the scores already accepted.
  ++m_generation;
  m_chosenComparison = TakeComparison();
  m_memoScores.clear();
  m_scoredName.clear();
}

}  // namespace kivrel
