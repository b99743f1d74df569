// Aligns speech synthesised by espeak-ng at test time against its script.
// Skips when espeak-ng or the acoustic model is not installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "align/script_aligner.h"
#include "align/sound_input.h"

namespace kivrel {
namespace {

struct Clip {
  std::vector<int16_t> samples;  // 16 kHz
  size_t onset = 0;              // first sample of speech
};

bool HaveEspeak() { return std::system("espeak-ng --version >/dev/null 2>&1") == 0; }

Clip Speak(const std::string& text, const std::string& voice, int speed) {
  char dir[] = "/tmp/kivrel-align-XXXXXX";
  Clip clip;
  if (!mkdtemp(dir)) return clip;
  const std::string wav = std::string(dir) + "/clip.wav", textFile = std::string(dir) + "/clip.txt";
  {
    std::ofstream(textFile) << text;  // quotes and all, past the shell
  }
  const std::string command = "espeak-ng -v " + voice + " -s " + std::to_string(speed) + " -w " + wav + " -f " + textFile;
  if (std::system(command.c_str()) == 0) {
    AlignSound sound = ReadSoundForAlignment(wav);
    clip.samples = std::move(sound.samples);
  }
  std::remove(wav.c_str());
  std::remove(textFile.c_str());
  rmdir(dir);
  int peak = 1;
  for (int16_t v : clip.samples) peak = std::max(peak, std::abs(int(v)));
  while (clip.onset < clip.samples.size() && std::abs(int(clip.samples[clip.onset])) < peak / 50) ++clip.onset;
  return clip;
}

class ScriptAlignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveEspeak()) GTEST_SKIP() << "espeak-ng is not installed";
    const AlignModel model = FindAlignModel();
    if (model.hmmDir.empty() || model.dictPath.empty())
      GTEST_SKIP() << "the PocketSphinx model (pocketsphinx-en-us) is not installed";
  }
};

// Several voices, pauses of varied length, noise at 10 dB SNR, one script
// line missing from the sound and one spoken sentence missing from the
// script, a line whose first word no dictionary has; windows short enough
// that the episode takes several; aligned whole on one thread, and cut into
// two parts aligned at the same time.
TEST_F(ScriptAlignerTest, PlacesEveryLineThatIsSpokenAndNoOther) {
  const std::vector<std::string> script = {
      "Welcome back to the show, where we talk about everyday English.\n",
      "Brindlewick is going to tell us about her trip to Scotland.\n",
      "This line is in the script but nobody reads it aloud.\n",
      "We took the early train from London and arrived just after lunch.\n",
      "\n",
      "The weather was cold, but the people were warm and friendly.\n",
      "Next week we will learn some useful phrases for shopping.\n",
  };
  const struct {
    int line;  // -1: speech the script lacks
    const char* text;
    const char* voice;
    int speed;
    double pause_s;
  } spoken[] = {
      {0, "Welcome back to the show, where we talk about everyday English.", "en-us", 160, 0.4},
      {1, "Brindlewick is going to tell us about her trip to Scotland.", "en-gb", 175, 1.5},
      {3, "We took the early train from London and arrived just after lunch.", "en-us+f3", 150, 0.25},
      {-1, "Please remember to subscribe and share this program with your classmates.", "en-gb-x-rp", 170, 0.8},
      {5, "The weather was cold, but the people were warm and friendly.", "en-us+m3", 185, 2.5},
      {6, "Next week we will learn some useful phrases for shopping.", "en-gb", 155, 0.6},
  };
  std::vector<int16_t> sound(8000, 0);
  std::vector<double> onsets(script.size(), -1);
  for (const auto& s : spoken) {
    const Clip clip = Speak(s.text, s.voice, s.speed);
    ASSERT_FALSE(clip.samples.empty()) << s.text;
    if (s.line >= 0) onsets[size_t(s.line)] = double(sound.size() + clip.onset) / kAlignRate_Hz;
    sound.insert(sound.end(), clip.samples.begin(), clip.samples.end());
    sound.insert(sound.end(), size_t(s.pause_s * kAlignRate_Hz), 0);
  }
  // Noise 10 dB below the speech.
  double power = 0;
  for (int16_t v : sound) power += double(v) * v;
  const double noise = std::sqrt(power / double(sound.size()) / 10.0);
  std::mt19937 random(7);
  std::normal_distribution<double> gauss(0.0, noise);
  for (int16_t& v : sound) v = int16_t(std::clamp(double(v) + gauss(random), -32768.0, 32767.0));

  const struct {
    int threads;
    double windowSeconds, tailSeconds, minPartSeconds;
  } runs[] = {{1, 14, 4, 240}, {2, 10, 3, 5}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.threads);
    ScriptAligner aligner(FindAlignModel());
    ASSERT_TRUE(aligner.Ready()) << aligner.Error();
    aligner.windowSeconds = run.windowSeconds;
    aligner.tailSeconds = run.tailSeconds;
    aligner.threads = run.threads;
    aligner.minPartSeconds = run.minPartSeconds;
    bool cut = false;
    aligner.log = [&cut](const std::string& text) { cut = cut || text.find("begins after word") != std::string::npos; };
    int progressCalls = 0;
    const Alignment result = aligner.Align(script, sound, [&](double) { return ++progressCalls > 0; });
    EXPECT_EQ(cut, run.threads > 1);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_GT(progressCalls, 1);
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_NE(result.notes[0].find("brindlewick"), std::string::npos) << result.notes[0];

    ASSERT_EQ(result.lines.size(), 6u);  // the empty line has no words
    for (const AlignedLine& line : result.lines) {
      const double truth = onsets[size_t(line.line)];
      if (truth < 0) {
        EXPECT_FALSE(line.placed) << "line " << line.line << " is not in the sound but was placed at " << line.start_s;
        continue;
      }
      ASSERT_TRUE(line.placed) << "line " << line.line;
      EXPECT_NEAR(line.start_s, truth, 0.15) << "line " << line.line;
      EXPECT_GT(line.end_s, line.start_s + 1.0);
      EXPECT_EQ(line.placedWords, line.wordCount);
    }
    for (size_t i = 1; i < result.words.size(); ++i) {
      if (result.words[i].placed && result.words[i - 1].placed) {
        EXPECT_GE(result.words[i].start_s, result.words[i - 1].end_s - 1e-9);
      }
    }
  }
}

// Between two placed lines, a line the sound lacks is not given the speech
// in its place, and a line in a voice the model hears poorly is still found,
// also when read fast, with a word pronounced by rule that the voice reads
// otherwise.
TEST_F(ScriptAlignerTest, StretchBetweenPlacedLinesHoldsOnlyItsOwnLine) {
  const char* const consumer =
      "In determining whether a product is a consumer product, doubtful cases shall be resolved in favor of coverage.";
  const char* const notice =
      "Copyright [yyyy] [name of copyright owner] Licensed under the Apache License, Version 2.0 (the \"License\"); "
      "you may not use this file except in compliance with the License.";
  const struct {
    const char* scripted;  // the script's middle line
    const char* middle;    // spoken between the first and last line
    const char* voice;
    int speed;
    bool placed;
  } cases[] = {
      {consumer, "The weather was cold, but the people were warm and friendly all through our long trip.", "en-us", 165,
       false},
      {consumer, consumer, "en-029", 165, true},
      {notice, notice, "en-gb-scotland+f2", 186, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.middle);
    const std::vector<std::string> script = {
        "Each version is given a distinguishing version number.\n",
        std::string(c.scripted) + "\n",
        "Later license versions may give you additional or different permissions.\n",
    };
    std::vector<int16_t> sound(8000, 0);
    double middleOnset = 0;
    for (int part = 0; part < 3; ++part) {
      const Clip clip = part == 1 ? Speak(c.middle, c.voice, c.speed) : Speak(script[size_t(part)], "en-us", 170);
      ASSERT_FALSE(clip.samples.empty());
      if (part == 1) middleOnset = double(sound.size() + clip.onset) / kAlignRate_Hz;
      sound.insert(sound.end(), clip.samples.begin(), clip.samples.end());
      sound.insert(sound.end(), kAlignRate_Hz / 2, 0);
    }
    ScriptAligner aligner(FindAlignModel());
    ASSERT_TRUE(aligner.Ready()) << aligner.Error();
    const Alignment result = aligner.Align(script, sound);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.lines.size(), 3u);
    EXPECT_TRUE(result.lines[0].placed);
    EXPECT_TRUE(result.lines[2].placed);
    EXPECT_EQ(result.lines[1].placed, c.placed) << result.lines[1].start_s;
    if (c.placed && result.lines[1].placed) {
      EXPECT_NEAR(result.lines[1].start_s, middleOnset, 0.15);
    }
  }
}

// A dialogue read twice, as lessons read theirs, with the script holding it
// once: every line is placed on the first reading, also when the sound is
// cut into parts aligned at the same time (a part must not begin in the
// second reading at the script's middle line).
TEST_F(ScriptAlignerTest, DialogueReadTwiceIsPlacedOnItsFirstReading) {
  const std::vector<std::string> script = {
      "Excuse me, could you tell me the way to the station?\n",
      "Of course. Go straight ahead and turn left at the bank.\n",
      "Is it far from here, or can I walk there easily?\n",
      "It takes about ten minutes on foot, so you can walk.\n",
      "Thank you very much for your help this morning.\n",
      "You are welcome, and have a nice trip to the city.\n",
  };
  std::vector<int16_t> sound(8000, 0);
  std::vector<double> onsets;
  for (int reading = 0; reading < 2; ++reading)
    for (size_t line = 0; line < script.size(); ++line) {
      const Clip clip = Speak(script[line], line % 2 ? "en-gb" : "en-us", reading ? 180 : 150);
      ASSERT_FALSE(clip.samples.empty());
      if (reading == 0) onsets.push_back(double(sound.size() + clip.onset) / kAlignRate_Hz);
      sound.insert(sound.end(), clip.samples.begin(), clip.samples.end());
      sound.insert(sound.end(), size_t(kAlignRate_Hz * (line + 1 == script.size() ? 2.0 : 0.5)), 0);
    }
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    ScriptAligner aligner(FindAlignModel());
    ASSERT_TRUE(aligner.Ready()) << aligner.Error();
    aligner.windowSeconds = 12;
    aligner.tailSeconds = 3;
    aligner.threads = threads;
    aligner.minPartSeconds = 5;
    const Alignment result = aligner.Align(script, sound);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.lines.size(), script.size());
    for (const AlignedLine& line : result.lines) {
      ASSERT_TRUE(line.placed) << "line " << line.line;
      EXPECT_NEAR(line.start_s, onsets[size_t(line.line)], 0.15) << "line " << line.line;
    }
  }
}

TEST_F(ScriptAlignerTest, CancelStopsBeforeAnyTimeIsGiven) {
  ScriptAligner aligner(FindAlignModel());
  ASSERT_TRUE(aligner.Ready());
  const std::vector<int16_t> sound(kAlignRate_Hz * 5, 0);
  const Alignment result = aligner.Align({"Hello there.\n"}, sound, [](double) { return false; });
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.ok);
}

TEST(ScriptAlignerModel, MissingModelIsReported) {
  ScriptAligner aligner(AlignModel{"/nonexistent/hmm", "/nonexistent/dict"});
  EXPECT_FALSE(aligner.Ready());
  EXPECT_FALSE(aligner.Error().empty());
  const Alignment result = aligner.Align({"Hello.\n"}, std::vector<int16_t>(16000, 0));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, aligner.Error());
}

TEST(Resample, InPiecesAsWhole) {
  // Noise at 22.05 kHz fed in uneven pieces gives the samples of one pass.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  std::vector<float> input(30011);
  for (float& v : input) v = noise(random);
  const std::vector<int16_t> whole = ResampleTo16k(input, 22050);
  for (size_t piece : {size_t(1), size_t(97), size_t(4096)}) {
    Resampler16k resampler(22050);
    std::vector<int16_t> pieces;
    for (size_t at = 0; at < input.size(); at += piece)
      resampler.Feed(input.data() + at, std::min(piece, input.size() - at), pieces);
    resampler.Finish(pieces);
    EXPECT_EQ(pieces, whole) << "pieces of " << piece;
  }
}

TEST(Resample, KeepsALowToneAndItsTiming) {
  // 1 s of a 440 Hz tone at 44.1 kHz becomes 16000 samples of the same tone.
  std::vector<float> tone(44100);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i) / 44100));
  const std::vector<int16_t> out = ResampleTo16k(tone, 44100);
  ASSERT_EQ(out.size(), 16000u);
  double worst = 0;
  for (size_t j = 100; j + 100 < out.size(); ++j)
    worst = std::max(worst, std::fabs(out[j] / 32767.0 - 0.5 * std::sin(2 * M_PI * 440 * double(j) / 16000)));
  EXPECT_LT(worst, 0.01);
}

}  // namespace
}  // namespace kivrel
