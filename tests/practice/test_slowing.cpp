// Slowed copies keep the voice's pitch and reach the disk whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "practice/sound_data.h"
#include "practice/take_comparison.h"
#include "practice/time_stretch.h"
#include "speech_like.h"
#include "support/wav_fixture.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// Frames without a pitch (hz of 0 or below) are left out, so the near-silences around the vowels
// do not pull the result down. With an even count the upper of the two middle values is taken. No
// voiced frame at all gives 0, which fails the callers' range checks.
double MedianPitch(const std::vector<float>& mono, int rate) {
  std::vector<double> voiced;
  for (double hz : AnalyseSpeech(mono, rate).hz)
    if (hz > 0) voiced.push_back(hz);
  if (voiced.empty()) return 0;
  std::nth_element(voiced.begin(), voiced.begin() + long(voiced.size() / 2), voiced.end());
  return voiced[voiced.size() / 2];
}

// A file that cannot be opened reads as an empty string, so a missing output shows up in the
// caller's checks on the text.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// status stays -1 unless the program ended by itself, so a crash matches neither 0, 1 nor 2.
struct CliRun {
  int status = -1;
  std::string out, err;
};

// The arguments go through the shell unquoted, so a path with a space in it would be split in two.
// Each call writes to the same two output names, which is why the text is read back before
// returning.
CliRun Cli(const std::string& args) {
  const std::string out = TempPath("practice-cli.out"), err = TempPath("practice-cli.err");
  const std::string command =
      std::string(KIVREL_BINARY_DIR) + "/cli/kivrel-cli " + args + " >" + out + " 2>" + err;
  CliRun r;
  const int raw = std::system(command.c_str());
  // system() gives a wait status, not the exit code: the code must be taken out of it, and only
  // exists after a normal exit.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadAll(out);
  r.err = ReadAll(err);
  return r;
}

}  // namespace

TEST(Slowing, KeepsPitchAndGivesTheAskedLength) {
  // One vowel without a glide, so that the median pitch has a single right value, 180 Hz.
  const std::vector<Vowel> steady = {{2.0, 500, 1500, 180, 180}};
  for (int channels : {1, 2}) {
    const std::vector<float> mono = Speak(steady, 44100);
    std::vector<float> interleaved;
    for (float s : mono)
      for (int c = 0; c < channels; ++c) interleaved.push_back(s);
    for (double speed : {0.5, 0.7, 1.5}) {
      SCOPED_TRACE(testing::Message() << channels << " ch, speed " << speed);
      const std::vector<float> slowed = ChangeSpeed(interleaved, channels, 44100, speed);
      const size_t frames = mono.size();
      // Counted in frames, then channels: Speak gives 117306 frames here, so speed 0.5 must give
      // exactly 234612 and speed 0.7 exactly 167580.
      ASSERT_EQ(slowed.size(), size_t(std::llround(frames / speed)) * size_t(channels));
      std::vector<float> first;
      for (size_t i = 0; i < slowed.size(); i += size_t(channels)) first.push_back(slowed[i]);
      // Plain resampling to half speed would drop the voice to 90 Hz, far outside these 3.6 Hz.
      EXPECT_NEAR(MedianPitch(first, 44100), 180, 180 * 0.02);
    }
  }
  const std::vector<float> one = {0.1f, 0.2f};
  // Speed 1 must hand back the very same samples, hence exact equality.
  EXPECT_EQ(ChangeSpeed(one, 1, 44100, 1.0), one);
  // 0.49 and 1.51 lie just outside the limits, while 0.5 and 1.5 are accepted above. NaN compares
  // false with both limits, so it needs a range check that does not rely on "too low or too high"
  // being true.
  for (double bad : {0.49, 1.51, 0.0, -1.0, std::nan("")}) {
    std::string error;
    EXPECT_TRUE(ChangeSpeed(one, 1, 44100, bad, &error).empty()) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(Slowing, AStreamComesOutSlowedAtOnceWithThePitchKept) {
  // Half a second of silence, then a steady vowel: what comes out must keep
  // the pitch, take 1/speed as long and start its sound when the slowed
  // silence ends, not after the stretcher's own delay.
  const std::vector<float> vowel = Speak({{1.5, 500, 1500, 150, 150}}, 22050);
  // 11025 frames of two channels are the half second of silence.
  std::vector<int16_t> source(size_t(11025) * 2, 0);
  for (float s : vowel)
    for (int c = 0; c < 2; ++c) source.push_back(int16_t(std::lround(s * 20000)));
  const size_t frames = source.size() / 2;
  // The threshold of 300 is far above the hiss, which reaches only 2 at the scale of 20000 used
  // here. Halving the index turns interleaved samples into frames; if nothing is loud enough, the
  // whole length comes back.
  auto firstSoundAt = [](const std::vector<int16_t>& interleaved) {
    size_t at = 0;
    while (at < interleaved.size() && std::abs(interleaved[at]) < 300) ++at;
    return double(at / 2) / 22050;
  };
  const double soundStarts = firstSoundAt(source);
  for (double speed : {0.5, 0.7}) {
    SCOPED_TRACE(testing::Message() << "speed " << speed);
    // A new object and a new read position for each speed, so nothing left from one stream leaks
    // into the next.
    StreamingSpeedChange slowing(2, 22050, speed);
    ASSERT_TRUE(slowing.ok());
    size_t read = 0;
    // Hands out fewer frames than asked near the end and then 0, which is how the stream learns
    // that the source is finished.
    auto fromSource = [&](int16_t* out, size_t n) {
      n = std::min(n, frames - read);
      std::copy_n(source.begin() + long(read * 2), n * 2, out);
      read += n;
      return n;
    };
    std::vector<int16_t> heard;
    std::vector<int16_t> chunk(441 * 2);  // what a device asks for at a time
    for (;;) {
      // A full 441 frames means more may follow; a shorter pull is the last one, and its frames
      // are kept before the loop ends.
      const size_t n = slowing.Pull(chunk.data(), 441, fromSource);
      heard.insert(heard.end(), chunk.begin(), chunk.begin() + long(n * 2));
      if (n < 441) break;
    }
    EXPECT_EQ(slowing.Pull(chunk.data(), 441, fromSource), 0u);
    const double expected = double(frames) / speed;
    EXPECT_NEAR(double(heard.size() / 2), expected, 0.02 * expected);
    const double heardStarts = firstSoundAt(heard);
    // The sound starts a little after 0.8 s in the source, so at speed 0.5 it is due just after
    // 1.6 s, give or take 50 ms.
    EXPECT_NEAR(heardStarts, soundStarts / speed, 0.05);
    std::vector<float> left;
    // Doubling the whole frame number keeps the index even, so the walk stays on the left channel.
    for (size_t i = size_t(heardStarts * 22050) * 2; i < heard.size(); i += 2) left.push_back(float(heard[i]) / 20000);
    EXPECT_NEAR(MedianPitch(left, 22050), 150, 150 * 0.03);
  }
  std::string error;
  EXPECT_FALSE(StreamingSpeedChange(2, 22050, 0.3, &error).ok());
  EXPECT_FALSE(error.empty());
}

TEST(Slowing, SixteenBitCopyRoundTripsAndNeverReplacesOnFailure) {
  SoundData sound;
  sound.sampleRate = 22050;
  sound.channels = 2;
  // Three stereo frames: both ends of the range, and 1.5 beyond it to force clipping.
  sound.samples = {0.0f, -1.0f, 0.5f, 1.5f, -0.25f, 0.999f};
  const std::string path = TempPath("practice-copy.wav");
  std::string error;
  ASSERT_TRUE(WriteWav16(path, sound, &error)) << error;
  SoundData back;
  ASSERT_TRUE(ReadSoundFile(path, &back, &error)) << error;
  EXPECT_EQ(back.sampleRate, 22050);
  EXPECT_EQ(back.channels, 2);
  ASSERT_EQ(back.samples.size(), 6u);
  // -1 is the 16-bit value -32768 and comes back exactly; the positive side ends one step lower,
  // at 32767.
  EXPECT_FLOAT_EQ(back.samples[1], -1.0f);
  EXPECT_NEAR(back.samples[3], 32767 / 32768.0, 1e-6);  // clipped
  // One 16-bit step is about 0.00003, so this allows some three steps of rounding.
  EXPECT_NEAR(back.samples[2], 0.5, 1e-4);

  // A folder in the way of the new file: the write fails and the folder stays.
  const std::string blocked = TempPath("practice-blocked.wav");
  mkdir(blocked.c_str(), 0755);
  EXPECT_FALSE(WriteWav16(blocked, sound, &error));
  struct stat st;
  ASSERT_EQ(stat(blocked.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  rmdir(blocked.c_str());
  EXPECT_FALSE(ReadSoundFile("/nonexistent/none.wav", &back, &error));
}

TEST(PracticeCommands, SlowAndCompareAsALearnerRunsThem) {
  const std::string model = TempPath("practice-model.wav"), take = TempPath("practice-take.wav");
  const std::string slowed = TempPath("practice-slowed.wav"), csv = TempPath("practice-aligned.csv");
  std::string error;
  SoundData m{44100, 1, Speak(Sentence(), 44100)};
  ASSERT_TRUE(WriteWav16(model, m, &error));
  // Another register and another sample rate than the model's, as a second speaker would bring.
  SoundData t{22050, 1, Speak(Sentence(1.6, 1.0), 22050)};
  ASSERT_TRUE(WriteWav16(take, t, &error));

  const CliRun slow = Cli("slow " + model + " " + slowed + " --speed 0.7");
  ASSERT_EQ(slow.status, 0) << slow.err;
  SoundData s;
  ASSERT_TRUE(ReadSoundFile(slowed, &s, &error));
  EXPECT_EQ(s.sampleRate, 44100);
  EXPECT_EQ(s.frames(), std::llround(m.frames() / 0.7));

  // The slowed model itself is a take with the model's melody at another pace.
  const CliRun json = Cli("compare " + model + " " + slowed + " --json --csv " + csv);
  ASSERT_EQ(json.status, 0) << json.err;
  for (const char* key : {"{\"format_version\":1,", "\"intonation\":", "\"timing\":", "\"voiced_seconds\":"})
    EXPECT_NE(json.out.find(key), std::string::npos) << key << " in " << json.out;
  // 13 is the length of the key with its quotes and colon, so atof starts at the number.
  const double intonation = std::atof(json.out.c_str() + json.out.find("\"intonation\":") + 13);
  EXPECT_GT(intonation, 85);
  const std::string aligned = ReadAll(csv);
  // rfind with position 0 can only match at the start, so this checks that the header comes first.
  EXPECT_EQ(aligned.rfind("model_time_s,model_semitones,take_time_s,take_semitones\n", 0), 0u);
  EXPECT_GT(std::count(aligned.begin(), aligned.end(), '\n'), 150);

  const CliRun plain = Cli("compare " + model + " " + take + " --model-start 0.2 --model-end 2.0");
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.rfind("intonation ", 0), 0u) << plain.out;

  // Exit code 2 stands for arguments that cannot be used, 1 for a file that cannot be read. The
  // model lasts about 3 s, so a stretch from 50 to 60 s counts as a bad argument.
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"slow " + model + " " + slowed + " --speed 0.4", 2},
      {"slow " + model + " " + slowed + " --speed fast", 2},
      {"slow " + model + " " + slowed, 2},
      {"slow /nonexistent/none.wav " + slowed + " --speed 0.8", 1},
      {"slow " + model + " " + model + " --speed 0.8", 2},  // never over the model itself
      {"compare " + model, 2},
      {"compare " + model + " " + take + " --model-start 1", 2},
      {"compare " + model + " " + take + " --model-start 2 --model-end 1", 2},
      {"compare " + model + " " + take + " --model-start 50 --model-end 60", 2},
      {"compare " + model + " /nonexistent/none.wav", 1},
  };
  for (const Case& c : cases) {
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_FALSE(r.err.empty()) << c.args;
  }
}
