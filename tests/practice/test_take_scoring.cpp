// One score for one take, whoever asks: sentences spoken by espeak-ng, a take
// made from the model as a learner's copy would be (another register, slower,
// late), padded with silence or noise, scored through ScoreTakeFiles (as the
// window scores) and through kivrel-cli compare.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "practice/sound_data.h"
#include "practice/take_scoring.h"
#include "support/wav_fixture.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

constexpr const char* kSentence = "I would like a cup of coffee with milk, please.";

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Speech files made once for the whole suite (espeak-ng and sox, as a
// learner's recordings would be 44.1 kHz mono).
class Scoring : public ::testing::Test {
 protected:
  static std::string dir;

  static void SetUpTestSuite() {
    if (std::system("espeak-ng --version >/dev/null 2>&1 && sox --version >/dev/null 2>&1") != 0) return;
    dir = TempPath("scoring-" + std::to_string(::getpid()));
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    Speak("model", "en-us", kSentence);
    // The model three semitones up, 8 % slower and 0.3 s late: a close copy.
    Sox("model", "copy", "pitch 300 tempo 0.926 pad 0.3 0");
    // The same words on another melody, in another voice.
    Speak("other", "en-gb+f3",
          "<speak>I would like a cup of <prosody pitch=\"-40%\">coffee</prosody> with "
          "<prosody pitch=\"+60%\">milk</prosody>, please?</speak>",
          "-m ");
    Speak("wrong-short", "en-gb", "Where is the station?");
    Speak("wrong-long", "en-gb", "Could you tell me how to get to the museum from here?");
  }
  static void TearDownTestSuite() {
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
  void SetUp() override {
    if (dir.empty()) GTEST_SKIP() << "espeak-ng or sox is not installed";
  }

  static std::string File(const std::string& name) { return dir + "/" + name + ".wav"; }
  static void Speak(const std::string& name, const std::string& voice, const std::string& text,
                    const std::string& flags = "") {
    const std::string raw = dir + "/" + name + "-22k.wav";
    Shell("espeak-ng " + flags + "-v " + voice + " -w '" + raw + "' '" + text + "'");
    Shell("sox -R '" + raw + "' -t wavpcm -r 44100 -c 1 -b 16 -e signed-integer '" + File(name) + "'");
  }
  static void Sox(const std::string& from, const std::string& to, const std::string& effects) {
    Shell("sox -R '" + File(from) + "' -t wavpcm '" + File(to) + "' " + effects);
  }

  // `name` with `before` and `after` seconds of silence or of steady noise
  // around it, and, with `bed`, that noise under the whole of it.
  static std::string Padded(const std::string& name, double before, double after, double noise, bool bed,
                            const std::string& as) {
    SoundData sound;
    std::string error;
    EXPECT_TRUE(ReadSoundFile(File(name), &sound, &error)) << error;
    std::mt19937 random(7);
    std::normal_distribution<float> hiss(0.0f, float(noise));
    auto fill = [&](double seconds) { return std::vector<float>(size_t(seconds * sound.sampleRate), 0.0f); };
    std::vector<float> samples = fill(before);
    samples.insert(samples.end(), sound.samples.begin(), sound.samples.end());
    const std::vector<float> tail = fill(after);
    samples.insert(samples.end(), tail.begin(), tail.end());
    const size_t speechFrom = size_t(before * sound.sampleRate), speechTo = speechFrom + sound.samples.size();
    for (size_t i = 0; i < samples.size(); ++i)
      if (bed || i < speechFrom || i >= speechTo) samples[i] += hiss(random);
    sound.samples = samples;
    EXPECT_TRUE(WriteWav16(File(as), sound, &error)) << error;
    return File(as);
  }

  static TakeComparison Score(const std::string& model, const std::string& take) {
    const TakeScore score = ScoreTakeFiles(model, ModelStretch{}, take);
    EXPECT_TRUE(score.ok()) << model << " / " << take << ": " << score.error;
    return score.comparison;
  }
};

std::string Scoring::dir;

// "intonation" and "timing" from kivrel-cli compare --json.
std::pair<double, double> CliScores(const std::string& args) {
  const std::string json = Shell(std::string(KIVREL_BINARY_DIR) + "/cli/kivrel-cli compare --json " + args);
  auto field = [&](const std::string& key) {
    const std::string name = "\"" + key + "\":";
    const size_t at = json.find(name);
    return at == std::string::npos ? -1.0 : std::atof(json.c_str() + at + name.size());
  };
  return {field("intonation"), field("timing")};
}

}  // namespace

TEST_F(Scoring, SilenceOrNoiseAroundTheSpeechMovesAScoreByAFewPointsAtMost) {
  const TakeComparison plain = Score(File("model"), File("copy"));
  ASSERT_GT(plain.intonation, 85);
  ASSERT_GT(plain.timing, 85);
  struct Case {
    const char* what;
    bool padTake;  // else the model
    double before, after, noise;
    bool bed;
  } cases[] = {
      {"model: 0.2 s of silence both ends", false, 0.2, 0.2, 0, false},
      {"model: 0.2 s of noise before", false, 0.2, 0, 0.01, false},
      {"model: 0.2 s of noise after", false, 0, 0.2, 0.01, false},
      {"model: ends 0.1 s into a noisy room", false, 0, 0.1, 0.01, true},
      {"model: louder noise both ends", false, 0.2, 0.2, 0.03, false},
      {"take: 0.2 s of silence both ends", true, 0.2, 0.2, 0, false},
      {"take: 0.2 s of noise both ends", true, 0.2, 0.2, 0.01, false},
      {"take: in a noisy room", true, 0.2, 0.2, 0.01, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string padded = Padded(c.padTake ? "copy" : "model", c.before, c.after, c.noise, c.bed, "padded");
    const TakeComparison r = c.padTake ? Score(File("model"), padded) : Score(padded, File("copy"));
    EXPECT_NEAR(r.intonation, plain.intonation, 4);
    EXPECT_NEAR(r.timing, plain.timing, 4);
  }
}

TEST_F(Scoring, ACopyScoresHighAnotherMelodyAndOtherWordsLow) {
  const TakeComparison copy = Score(File("model"), File("copy"));
  EXPECT_GT(copy.intonation, 85);
  EXPECT_GT(copy.timing, 85);
  const TakeComparison other = Score(File("model"), File("other"));
  EXPECT_LT(other.intonation, copy.intonation - 25);
  for (const char* wrong : {"wrong-short", "wrong-long"}) {
    SCOPED_TRACE(wrong);
    const TakeComparison r = Score(File("model"), File(wrong));
    EXPECT_LT(r.intonation, 70);
    EXPECT_LT(std::min(r.intonation, r.timing), copy.timing - 30);
  }
}

TEST_F(Scoring, TheWindowsStretchAndTheCommandLineGiveTheSameScores) {
  // The window scores the stretch of the episode on show (its span stops
  // short of the file's end, in the silence after the words); the command
  // line is given the file, or the same stretch in seconds.
  SoundFileInfo info;
  std::string error;
  ASSERT_TRUE(ReadSoundInfo(File("model"), &info, &error)) << error;
  struct Case {
    ModelStretch window;
    std::string cli;
  } cases[] = {
      {{0, info.frames - 600}, ""},
      {{22050, 88200}, " --model-start 0.5 --model-end 2.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cli);
    const TakeScore window = ScoreTakeFiles(File("model"), c.window, File("copy"));
    ASSERT_TRUE(window.ok()) << window.error;
    const auto [intonation, timing] = CliScores("'" + File("model") + "' '" + File("copy") + "'" + c.cli);
    EXPECT_NEAR(intonation, window.comparison.intonation, 1e-6);
    EXPECT_NEAR(timing, window.comparison.timing, 1e-6);
  }
}
