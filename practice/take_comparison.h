// How close a learner's take comes to the model: both are reduced to a pitch
// track and a spectral outline every 10 ms, the take is aligned on the model
// by dynamic time warping over the outlines (so that a slower or faster take
// still lines up word by word), and the aligned melodies, each in semitones
// about its own speaker's median, are set against each other.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kivrel {

inline constexpr int kOutlineSize = 12;  // cepstral coefficients per frame

// Ten-millisecond frames of one speaker's sound.
struct SpeechTrack {
  double frameSeconds = 0.01;
  std::vector<double> hz;       // pitch, 0 where unvoiced
  std::vector<double> levelDb;  // frame level relative to the loudest frame
  std::vector<float> outline;   // kOutlineSize values per frame, normalised over the speech
  // The spoken stretch (first and last frame), found from the sound's own
  // level and voice; -1 when there is no voiced speech.
  int speechFirst = -1, speechLast = -1;
  int frameCount() const { return int(hz.size()); }
};

// Pitch tracker and outline of mono samples at any rate of 8 kHz or more.
SpeechTrack AnalyseSpeech(const std::vector<float>& mono, int sampleRate);

// Semitones about the median of the voiced frames; NaN where unvoiced.
std::vector<double> SemitonesAboutMedian(const std::vector<double>& hz);

struct AlignedPoint {
  double modelSeconds = 0, modelSemitones = 0;  // semitones NaN where unvoiced
  double takeSeconds = 0, takeSemitones = 0;
};

struct TakeComparison {
  bool ok = false;
  std::string error;               // why not, for the log
  double intonation = 0;           // 0 .. 100
  double timing = 0;               // 0 .. 100
  double comparedSeconds = 0;      // model's voiced seconds that met voiced take frames
  double modelVoicedSeconds = 0;   // model's voiced seconds in its spoken stretch
  double melodyDistance = 0;       // RMS semitones between the aligned melodies
  double rhythmDeviation = 0;      // RMS seconds the take strays from an even pace
  double paceRatio = 0;            // take seconds per model second
  std::vector<AlignedPoint> aligned;                  // one per model frame of its spoken stretch
  std::vector<std::pair<double, double>> parted;      // model seconds where the melodies part
};

// Longest spoken stretch (model or take) the comparison takes on.
inline constexpr double kLongestComparedSeconds = 60.0;

TakeComparison CompareTake(const SpeechTrack& model, const SpeechTrack& take);

// Whole pipeline on mono samples.
TakeComparison CompareTakeSamples(const std::vector<float>& model, int modelRate, const std::vector<float>& take,
                                  int takeRate);

// A score at or above this offers to mark the memo passed.
inline constexpr double kPassingScore = 75.0;

}  // namespace kivrel
