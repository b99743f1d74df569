// The shown memo's takes and their scores, without the window. The takes are
// read from the memo itself (its "[SoundMemo]=" items, in recording order),
// never back out of a control. Scoring copies what it needs into a job, so
// that it runs on a thread of its own; a result that comes back after the
// learner moved on (another take, another memo) is dropped.
//
// Threading: ScoreTakes is pure and may run on any thread; a TakeList belongs
// to the window's thread.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "memos/memo_list.h"
#include "practice/take_comparison.h"
#include "practice/take_scoring.h"

namespace kivrel {

// The names of a memo's takes, in the order they were recorded.
std::vector<std::string> TakesOfMemo(const Memo& memo);

struct TakeScorePoint {
  double intonation = 0, timing = 0;
  bool chosen = false;
};

// What a scoring needs, copied.
struct ScoringJob {
  unsigned generation = 0;
  std::string modelPath;     // the episode's sound
  ModelStretch model;        // the stretch of it the takes imitate
  std::string rangeKey;      // the same as a key of the cache
  std::string chosenName, chosenPath;
  std::vector<std::string> paths;  // every take of the memo, in recording order
  std::map<std::string, std::pair<double, double>> known;  // scores already computed, by path + range
};

struct ScoringResult {
  unsigned generation = 0;
  std::string chosenName;
  TakeComparison chosen;            // the chosen take's comparison (ok false: error says why)
  std::vector<TakeScorePoint> memoScores;  // every take that could be scored, in recording order
  std::map<std::string, std::pair<double, double>> computed;  // new scores for the cache
};

// Scores the chosen take and every other take of the job against its model
// (taking known scores from the job's cache).
ScoringResult ScoreTakes(const ScoringJob& job);

class TakeList {
 public:
  // The takes of the memo now shown, and which is chosen: the list again after
  // a take was noted or removed keeps the scores (a score on its way too).
  void Show(std::vector<std::string> names, int chosen = -1);
  // Another memo or episode: no takes, and nothing of the last scores.
  void Clear();
  const std::vector<std::string>& Names() const { return m_names; }
  int Chosen() const { return m_chosen; }

  // A scoring of `chosenPath` against `model`; every earlier job's result is
  // stale from now on, and the scores on show are forgotten.
  ScoringJob StartScoring(std::string modelPath, ModelStretch model, std::string chosenName, std::string chosenPath,
                          std::vector<std::string> paths);
  // Takes a finished job's result: false (and nothing kept) when it is stale.
  bool Accept(ScoringResult result);
  // What is on show: the chosen take's comparison and the memo's scores.
  const TakeComparison& ChosenComparison() const { return m_chosenComparison; }
  const std::vector<TakeScorePoint>& MemoScores() const { return m_memoScores; }
  const std::string& ScoredName() const { return m_scoredName; }
  // The learner moved to another memo, episode or take: nothing shown stays.
  void ForgetScores();

 private:
  std::vector<std::string> m_names;
  int m_chosen = -1;
  unsigned m_generation = 0;
  std::map<std::string, std::pair<double, double>> m_cache;
  TakeComparison m_chosenComparison;
  std::vector<TakeScorePoint> m_memoScores;
  std::string m_scoredName;
};

}  // namespace kivrel
