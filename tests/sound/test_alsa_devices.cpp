// PortAudio for real, through an ALSA device backed by files: what is played
// lands in out.raw, what is recorded comes from in.raw. Each test writes its
// own ALSA configuration and makes PortAudio read it afresh.
#include <gtest/gtest.h>

#include <cmath>

#include "sound/memory_sound.h"
#include "sound/sound_file_stream.h"
#include "sound/playback.h"
#include "sound/recorder.h"
#include "sound_test_support.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// The members are destroyed in reverse order, so the recorder and the playback go before the
// window, timers and clock they were given, and the temporary folder goes last, after the device
// whose files lie in it.
struct AlsaRig {
  TempDir dir{"alsa"};
  std::unique_ptr<AlsaFileDevice> alsa;
  FakeWindow window;
  ManualTimers timers;
  FixedClock clock{{2024, 3, 3, 9, 5, 7}};
  std::unique_ptr<Playback> playback;
  std::unique_ptr<Recorder> recorder;
  std::vector<int16_t> signal;
  bool deviceReady = false;

  // The default of 50000 samples gives the span that the recording test counts on: (50000 - 4096 -
  // 1) / 512 is 89 whole frames, and 4096 + 512 * 88 is 49152 samples.
  AlsaRig(const std::vector<int16_t>& input, bool usable, int samples = 50000) {
    alsa = std::make_unique<AlsaFileDevice>(dir, input, usable);
    // PortAudio reads the configuration when it is probed with nothing open.
    deviceReady = PortAudioSoundSystem().HasOutput();
    signal = Signature(samples);
    EXPECT_TRUE(window.sound.Open(dir.File("lesson.wav"), signal, 44100));
    window.basePath = dir.File("lesson");
    playback = std::make_unique<Playback>(window, timers, window.log.Sink());
    SoundFileContext recordContext;
    recordContext.clock = &clock;
    recordContext.programFolder = [this]() -> std::optional<std::string> { return dir.path(); };
    recorder = std::make_unique<Recorder>(window, *playback, timers, window.log.Sink(), recordContext);
  }
};

// Truncation is toward zero: -3 at a gain of 1.945625 is -5.84 and becomes -5, not -6. The caller
// must keep first + count within the source, because the index is not checked.
std::vector<int16_t> Scaled(const std::vector<int16_t>& from, size_t first, size_t count, double gain) {
  std::vector<int16_t> out;
  for (size_t i = 0; i < count; ++i) out.push_back(int16_t(std::trunc(from[first + i] * gain)));
  return out;
}

}  // namespace

TEST(AlsaFileDevice, AShortPlayHoldsTheRangeScaledByTheGain) {
  AlsaRig rig({}, true);
  ASSERT_TRUE(rig.deviceReady);
  rig.window.soundRange = {1000, 22050};
  rig.window.options.normalVolume = true;
  rig.playback->OnPlay();
  ASSERT_TRUE(rig.playback->Sound());
  ASSERT_TRUE(WaitFor([&] { return !rig.playback->Sound()->IsPlaying(); }));
  // The playback is destroyed before the output is read back, so the comparison is made on what a
  // finished play has left.
  rig.playback.reset();

  const std::vector<int16_t> played = rig.alsa->Played();
  const std::vector<int16_t> expected = Scaled(rig.signal, 1000, 22050, 1.945625);
  // The range is searched for because silence may come before it. A negative result means it was
  // not found, and the loop below then makes no turns.
  const long at = FindRun(played, expected);
  EXPECT_GE(at, 0) << "played " << played.size() << " samples";
  // Whatever surrounds the range is silence.
  for (long i = 0; i < at; ++i) ASSERT_EQ(played[size_t(i)], 0) << i;
  EXPECT_TRUE(rig.window.deviceErrors.empty());
}

TEST(AlsaFileDevice, ContinuousPlayStreamsTheFileFromTheBlock) {
  AlsaRig rig({}, true, 150000);
  ASSERT_TRUE(rig.deviceReady);
  rig.window.sound.wave->m_startPos = 44100;  // one second in
  rig.window.soundRange = {0, 4410};
  rig.playback->StartContinuousPlay();
  ASSERT_TRUE(rig.playback->ContinuousPlayRunning());
  ASSERT_TRUE(WaitFor([&] { return rig.playback->SoundFile()->IsStopped(); }));
  // The stream has ended by itself, but the timers here do not fire on their own, so the test
  // makes the call after which continuous play must no longer count as running.
  rig.playback->OnStreamPlayTimer();
  EXPECT_FALSE(rig.playback->ContinuousPlayRunning());

  const std::vector<int16_t> played = rig.alsa->Played();
  // 44100 samples are exactly 1000 ms, so a start taken to the millisecond loses nothing, and the
  // remaining 105900 samples must follow in one unbroken run.
  const std::vector<int16_t> rest(rig.signal.begin() + 44100, rig.signal.end());
  const long at = FindRun(played, rest);
  EXPECT_GE(at, 0) << "played " << played.size() << " samples";
  EXPECT_EQ(rig.window.log.Texts(),
            (std::vector<std::string>{"start cont play", "delete sound stream.", "stream timer stoped."}));
}

TEST(AlsaFileDevice, ATakeHoldsTheRecordedInput) {
  // These are 300000 stereo frames, well above the 93252 frames of the take, so the input does not
  // run out while recording.
  std::vector<int16_t> input = Signature(600000);
  AlsaRig rig(input, true);
  ASSERT_TRUE(rig.deviceReady);
  rig.recorder->StartRecording();
  ASSERT_TRUE(rig.recorder->SoundFile());
  ASSERT_TRUE(WaitFor([&] { return rig.recorder->SoundFile()->IsStopped(); }, 20000));
  rig.recorder->OnRecordStreamTimer();
  EXPECT_FALSE(rig.window.recording);

  const std::vector<uint8_t> bytes = ReadBytes(rig.dir.File("lesson-20240303-090507.wav"));
  // With two bytes a sample this is 4 * 93252 + 44 = 373052 bytes.
  ASSERT_EQ(bytes.size(), 44u + 2 * 2 * (49152 + 44100));  // the span and 1 s, two channels
  const std::vector<int16_t> take = Samples16(bytes, 44);
  const long at = FindRun(input, std::vector<int16_t>(take.begin(), take.begin() + 2000));
  // The test has to end here when nothing was found, since a negative index would put the
  // comparison below before the start of the input.
  ASSERT_GE(at, 0);
  EXPECT_EQ(at % 2, 0);  // whole frames: left stays left
  EXPECT_TRUE(std::equal(take.begin(), take.end(), input.begin() + at));
  ASSERT_TRUE(rig.window.TakeWave());
  EXPECT_EQ(rig.window.TakeWave()->m_totalSamples, 49152 + 44100);
  EXPECT_EQ(rig.window.notes.size(), 1u);
}

TEST(AlsaFileDevice, AMissingDeviceGivesTheErrorBoxNotACrash) {
  AlsaRig rig({}, false);
  EXPECT_FALSE(rig.deviceReady);
  EXPECT_FALSE(PortAudioSoundSystem().HasInput());

  MemorySound sound;
  // Creating the sound needs no device, so it succeeds here and the missing device shows up when
  // it is played.
  ASSERT_TRUE(sound.Create(BuildCanonicalWav(rig.signal.data(), 1000, 44100)));
  EXPECT_FALSE(sound.Play());

  rig.window.soundRange = {0, 22050};
  rig.playback->OnPlay();
  EXPECT_EQ(rig.window.deviceErrors.size(), 1u);
  EXPECT_FALSE(rig.timers.Running(SoundTimer::kPlayCursor));
  rig.playback->StartContinuousPlay();
  EXPECT_EQ(rig.window.deviceErrors.size(), 2u);
  EXPECT_FALSE(rig.playback->ContinuousPlayRunning());

  rig.recorder->StartRecording();
  // The count has grown by one with each attempt: short play, continuous play, then recording.
  ASSERT_EQ(rig.window.deviceErrors.size(), 3u);
  for (const auto& box : rig.window.deviceErrors) EXPECT_EQ(box.first, "Major error !");
  EXPECT_EQ(rig.window.log.Texts(), std::vector<std::string>{"record stream make failed."});
  EXPECT_FALSE(rig.window.recording);
}
