// The take is aligned on the model and its melody and rhythm scored.
#include <gtest/gtest.h>

#include <cmath>

#include "practice/take_comparison.h"
#include "speech_like.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

TakeComparison Compare(const std::vector<Vowel>& model, const std::vector<Vowel>& take, int takeRate = 44100) {
  return CompareTakeSamples(Speak(model, 44100), 44100, Speak(take, takeRate), takeRate);
}

}  // namespace

TEST(SpeechAnalysis, TracksAGlideAtCommonRates) {
  for (int rate : {16000, 22050, 44100, 48000}) {
    SCOPED_TRACE(rate);
    const std::vector<Vowel> glide = {{1.0, 500, 1500, 110, 220}};
    const SpeechTrack track = AnalyseSpeech(Speak(glide, rate), rate);
    int voiced = 0;
    for (int f = 0; f < track.frameCount(); ++f) {
      const double hz = track.hz[size_t(f)];
      if (hz <= 0) continue;
      ++voiced;
      // The glide starts after 0.3 s of near-silence and rises one octave in a second.
      const double t = (f + 0.5) * track.frameSeconds - 0.3;
      const double expected = 110 + 110 * std::clamp(t, 0.0, 1.0);
      EXPECT_NEAR(hz, expected, expected * 0.03) << "frame " << f;
    }
    EXPECT_GT(voiced, 85);  // nearly the whole second is voiced
  }
}

TEST(TakeComparison, ScoresFollowTheMelodyNotTheVoiceOrThePace) {
  const std::vector<Vowel> model = Sentence();

  // Another register, slower throughout, another sample rate: the same melody.
  const TakeComparison same = Compare(model, Sentence(1.7, 1.3), 22050);
  ASSERT_TRUE(same.ok) << same.error;
  EXPECT_GT(same.intonation, 85);
  EXPECT_GT(same.timing, 85);
  EXPECT_NEAR(same.paceRatio, 1.3, 0.1);
  EXPECT_TRUE(same.parted.empty());

  // The last vowel rises where the model falls.
  std::vector<Vowel> reversed = Sentence(1.7, 1.3);
  std::swap(reversed[7].startHz, reversed[7].endHz);
  const TakeComparison opposite = Compare(model, reversed);
  ASSERT_TRUE(opposite.ok);
  EXPECT_LT(opposite.intonation, same.intonation - 20);
  ASSERT_FALSE(opposite.parted.empty());
  // Every parting marked lies on the last vowel (0.34 s, then a 60 ms gap and 0.3 s of silence).
  const double vowelEnd = Speak(model, 44100).size() / 44100.0 - 0.36, vowelStart = vowelEnd - 0.34;
  for (const auto& [from, to] : opposite.parted) {
    EXPECT_GE(from, vowelStart - 0.05);
    EXPECT_LE(to, vowelEnd + 0.05);
  }

  // A level voice says the words but not the tune.
  std::vector<Vowel> level = Sentence(1.7, 1.3);
  for (Vowel& v : level) v.startHz = v.endHz = 240;
  const TakeComparison flat = Compare(model, level);
  ASSERT_TRUE(flat.ok);
  EXPECT_LT(flat.intonation, same.intonation - 20);
  EXPECT_GT(flat.timing, 85);
}

TEST(TakeComparison, UnevenPaceLowersTimingOnly) {
  const std::vector<Vowel> model = Sentence();
  std::vector<Vowel> uneven = Sentence();
  uneven[1].seconds *= 3.5;   // drawn out in the middle
  uneven[5].seconds *= 3.5;
  uneven[6].seconds *= 0.6;
  const TakeComparison r = Compare(model, uneven);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_GT(r.intonation, 80);
  EXPECT_LT(r.timing, 75);
}

TEST(TakeComparison, RefusesWhatCannotBeCompared) {
  const std::vector<float> silence(44100, 0.0f), speech = Speak(Sentence(), 44100);
  struct Case {
    const char* what;
    std::vector<float> model, take;
    int rate;
  } cases[] = {
      {"silent take", speech, silence, 44100},
      {"silent model", silence, speech, 44100},
      {"empty take", speech, {}, 44100},
      {"rate too low", speech, speech, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TakeComparison r = CompareTakeSamples(c.model, c.rate, c.take, c.rate);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
  }
}
