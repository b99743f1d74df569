/*
 * Reads the model's stretch, then the whole take, mixes each to one channel and compares them at
 * their own sample rates. The first step to fail sets the failure kind and ends the work.
 */
#include "practice/take_scoring.h"

#include "practice/sound_data.h"

namespace kivrel {

TakeScore ScoreTakeFiles(const std::string& modelPath, ModelStretch stretch, const std::string& takePath) {
  TakeScore score;
  SoundData model, take;
  if (!ReadSoundStretch(modelPath, stretch.firstFrame, stretch.frameCount, &model, &score.error)) {
    score.failure = ScoreFailure::kModelUnreadable;
    return score;
  }
  if (!ReadSoundFile(takePath, &take, &score.error)) {
    score.failure = ScoreFailure::kTakeUnreadable;
    return score;
  }
  score.comparison = CompareTakeSamples(MixToMono(model), model.sampleRate, MixToMono(take), take.sampleRate);
  // The failed comparison stays in the score; its message is copied so that error is filled the
  // same way for each failure.
  if (!score.comparison.ok) {
    score.failure = ScoreFailure::kNotComparable;
    score.error = score.comparison.error;
  }
  return score;
}

}  // namespace kivrel
