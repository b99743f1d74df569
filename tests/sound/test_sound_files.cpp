// The sound file streams: which files open, what they say about themselves,
// positions in time and bytes, and the recording file, over an in-memory device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sndfile.h>

#include "sound/sound_file_stream.h"
#include "sound/program_folder.h"
#include "sound_test_support.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// Writes `frames` frames of a counting signal in a libsndfile format.
bool WriteSoundFile(const std::string& path, int format, int rate, int channels, int frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<int16_t> samples(size_t(frames) * size_t(channels));
  // The count runs over interleaved samples, not frames, so left and right differ. Values run from
  // -10000 to 9999. The subtraction wraps in size_t, and the cast to int16_t brings back the
  // negative number: i = 0 gives -10000.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 37) % 20000 - 10000);
  sf_writef_short(f, samples.data(), frames);
  // libsndfile completes the header on closing, so the result of sf_close decides whether the file
  // counts as written.
  return sf_close(f) == 0;
}

// Everything a stream needs from outside, in one place. The context points back into this object,
// so a test declares the rig before its stream, and the stream is destroyed first.
struct FileRig {
  TempDir dir{"files"};
  FakeSoundSystem device;
  std::vector<std::pair<std::string, std::string>> boxes;
  CollectedLog log;
  FixedClock clock{{2024, 3, 3, 9, 5, 7}};
  std::optional<std::string> folder;

  FileRig() : folder(dir.path()) {}
  SoundFileContext Context() {
    SoundFileContext c;
    c.system = &device;
    c.clock = &clock;
    c.log = log.Sink();
    // Error boxes are collected as caption and message instead of being shown, so a test can count
    // them and check that a refusal was silent.
    c.deviceError = [this](const std::string& caption, const std::string& message) {
      boxes.push_back({caption, message});
    };
    // Reads folder at the time of the call, so a test can reset it to play the case where the
    // program's folder is unknown.
    c.programFolder = [this] { return folder; };
    return c;
  }
};

}  // namespace

TEST(SoundFiles, WaveAndAiffFilesDescribeThemselves) {
  FileRig rig;
  // The information text depends on the encoding. PCM lists all four lines, ULAW stops after the
  // rate, ADPCM leaves out the bits and spells "Sampling Rate" with a capital R, and float gives
  // one line without a line break.
  struct Case {
    const char* name;
    int format, rate, channels;
    const char* type;
    const char* information;
  } cases[] = {
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, "WAVE file",
       "Data encoding: PCM signed little endian\nSampling rate: 44100\nBits per sample: 16\nNumber of channels: 2\n"},
      {"b.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, 1, "AIFF file",
       "Data encoding: PCM signed big endian\nSampling rate: 22050\nBits per sample: 16\nNumber of channels: 1\n"},
      {"c.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1, "WAVE file",
       "Data encoding: PCM unsigned little endian\nSampling rate: 8000\nBits per sample: 8\nNumber of channels: 1\n"},
      {"d.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, "WAVE file", "Data encoding: ULAW\nSampling rate: 8000\n"},
      {"e.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 22050, 1, "WAVE file",
       "Data encoding: Microsoft ADPCM\nSampling Rate: 22050\nNumber of channels: 1\n"},
      {"f.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, "WAVE file", "Data encoding: Unknown"},
  };
  for (const Case& c : cases) {
    const std::string path = rig.dir.File(c.name);
    ASSERT_TRUE(WriteSoundFile(path, c.format, c.rate, c.channels, 4000)) << c.name;
    std::unique_ptr<MMBoardFile> file = OpenSoundFileForPlay(path, rig.Context());
    ASSERT_TRUE(file) << c.name;
    EXPECT_EQ(file->GetStringType(), c.type) << c.name;
    EXPECT_EQ(file->GetStringInformation(), c.information) << c.name;
    EXPECT_FALSE(file->NeedWindow());
    EXPECT_EQ(file->GetRecordPath(), "");
    EXPECT_EQ(file->GetRecordName(), "");
    // The file type is 2 for AIFF and 1 for WAVE. The cast relies on OpenSoundFileForPlay
    // returning an MMBoardSoundFile for both.
    EXPECT_EQ(static_cast<MMBoardSoundFile*>(file.get())->FileType(), std::string(c.type) == "AIFF file" ? 2 : 1);
  }
  EXPECT_TRUE(rig.boxes.empty());
}

TEST(SoundFiles, OnlyWaveAndAiffOpen) {
  FileRig rig;
  // The FLAC and AU files are valid and libsndfile wrote them itself, so they can only be refused
  // for their type. c.wav has the right extension but no header, which shows that the name alone
  // is not enough.
  ASSERT_TRUE(WriteSoundFile(rig.dir.File("a.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 4000));
  ASSERT_TRUE(WriteSoundFile(rig.dir.File("b.au"), SF_FORMAT_AU | SF_FORMAT_PCM_16, 44100, 1, 4000));
  ASSERT_TRUE(WriteFile(rig.dir.File("c.wav"), std::vector<uint8_t>(200, 'x')));
  for (const char* name : {"a.flac", "b.au", "c.wav", "missing.wav"})
    EXPECT_FALSE(OpenSoundFileForPlay(rig.dir.File(name), rig.Context())) << name;
  // A file that cannot be opened is refused without an error box, unlike a missing output device
  // in the next test.
  EXPECT_TRUE(rig.boxes.empty());
}

TEST(SoundFiles, WithoutAnOutputDeviceTheOpenFailsAfterTheErrorBox) {
  FileRig rig;
  ASSERT_TRUE(WriteSoundFile(rig.dir.File("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 4000));
  // The file is a valid WAV, so the missing device is the only cause left for the failure.
  rig.device.hasOutput = false;
  EXPECT_FALSE(OpenSoundFileForPlay(rig.dir.File("a.wav"), rig.Context()));
  ASSERT_EQ(rig.boxes.size(), 1u);
  EXPECT_EQ(rig.boxes[0].first, "Major error !");
  EXPECT_EQ(rig.boxes[0].second, "Your system has no multimedia capabilities. We are exiting now.");
}

TEST(SoundFiles, TimesConvertToBytesAndBack) {
  // 3723.5 s is sample 164206350 at 44100 Hz, and 3723 s = 3600 + 2 * 60 + 3.
  const SoundTime t = SoundTimeOfSample(static_cast<long long>(3723.5 * 44100), 44100);
  EXPECT_EQ(t.hours, 1);
  EXPECT_EQ(t.minutes, 2);
  EXPECT_EQ(t.seconds, 3);
  EXPECT_EQ(t.milliseconds, 500);
  EXPECT_EQ(SoundTimeMs(t), 3723500);
  const SoundFormat mono16{44100, 1, 16};
  EXPECT_EQ(mono16.BytesOfTime(SoundTimeMs(t)), 328412700);  // 3723.5 s
  // Whole seconds only: the half second is dropped, not rounded up.
  EXPECT_EQ(mono16.SecondsOfBytes(328412700), 3723);
  const SoundTime block = SoundTimeOfSample(100000, 44100);
  EXPECT_EQ(block.seconds, 2);
  // 100000 / 44100 is 2.26757 s, so milliseconds are cut off at 267 where rounding would give 268.
  EXPECT_EQ(block.milliseconds, 267);
}

TEST(SoundFiles, LengthPositionsPauseAndStop) {
  FileRig rig;
  // 125 s at 1000 Hz.
  ASSERT_TRUE(WriteSoundFile(rig.dir.File("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000, 1, 125000));
  std::unique_ptr<MMBoardFile> file = OpenSoundFileForPlay(rig.dir.File("long.wav"), rig.Context());
  ASSERT_TRUE(file);
  const SoundTime length = file->GetLength();
  EXPECT_EQ(length.minutes, 2);
  EXPECT_EQ(length.seconds, 5);
  EXPECT_EQ(length.hours, 0);

  SoundTime at;
  at.minutes = 1;
  at.seconds = 10;
  at.milliseconds = 250;
  file->SetPosition(at);
  auto* sound = static_cast<MMBoardSoundFile*>(file.get());
  // 1 min 10.25 s is 70250 ms, which at 1000 Hz is 70250 frames of 2 bytes each, so 140500 bytes.
  EXPECT_EQ(sound->BytePosition(), 70250 * 2);
  EXPECT_EQ(file->GetPosition().seconds, 0);  // stopped: zero

  rig.device.CloseGate();
  ASSERT_TRUE(file->Play());
  EXPECT_FALSE(file->IsStopped());
  // Playing: whole seconds from where it started, at most one read ahead.
  const SoundTime playing = file->GetPosition();
  EXPECT_EQ(playing.minutes, 1);
  EXPECT_GE(playing.seconds, 10);
  EXPECT_LE(playing.seconds, 11);
  EXPECT_TRUE(file->Pause());
  EXPECT_TRUE(file->IsPaused());
  EXPECT_TRUE(file->Resume());
  EXPECT_FALSE(file->IsPaused());
  EXPECT_TRUE(file->Stop());
  EXPECT_TRUE(file->IsStopped());
  // Stopping brings the reported position back to zero, although playing began at 1 min 10 s.
  EXPECT_EQ(file->GetPosition().minutes, 0);
  EXPECT_FALSE(file->Record(1));  // a file opened for playing does not record
}

TEST(SoundFiles, PositionsLandOnWholeFramesAndPlayFromThere) {
  FileRig rig;
  ASSERT_TRUE(WriteSoundFile(rig.dir.File("st.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 2, 2000));
  std::unique_ptr<MMBoardFile> file = OpenSoundFileForPlay(rig.dir.File("st.wav"), rig.Context());
  ASSERT_TRUE(file);
  SoundTime at;
  at.milliseconds = 23;  // 1014.3 bytes: 1014 is even but inside frame 253
  file->SetPosition(at);
  // Frames are 4 bytes long, so the position goes back to byte 1012. Starting at 1014 would begin
  // with the right sample and swap the channels for the rest of the file.
  EXPECT_EQ(static_cast<MMBoardSoundFile*>(file.get())->BytePosition(), 253 * 4);
  ASSERT_TRUE(file->Play());
  // Play returns before the sound is over, so the samples are only compared once the stream has
  // stopped by itself.
  ASSERT_TRUE(WaitFor([&] { return file->IsStopped(); }));
  const std::vector<int16_t> played = rig.device.Played();
  ASSERT_EQ(played.size(), size_t(2000 - 253) * 2);
  // Frame 253 starts at sample 506, and 506 * 37 - 10000 = 8722. The right sample would give 8759.
  EXPECT_EQ(played[0], int16_t((253 * 2 * 37) % 20000 - 10000));  // the left sample first
  EXPECT_EQ(rig.device.shared->playedRate, 11025);
  EXPECT_EQ(rig.device.shared->playedChannels, 2);
}

TEST(SoundFiles, ARecordingStreamWritesTwoChannelsAtTheModelsRate) {
  FileRig rig;
  std::unique_ptr<MMBoardSoundFile> file = OpenSoundFileForRecord(44100, 16, rig.Context());
  ASSERT_TRUE(file);
  // The recording is written to temp.wav in the program's folder, while the record name is a
  // separate time stamp taken from the rig's fixed clock.
  EXPECT_EQ(file->GetRecordPath(), rig.dir.File("temp.wav"));
  EXPECT_EQ(file->GetRecordName(), "20240303-090507.wav");
  EXPECT_EQ(file->GetStringType(), "WAVE file");
  EXPECT_EQ(file->GetStringInformation(),
            "Data encoding: PCM signed little endian\nSampling rate: 44100\nBits per sample: 16\nNumber of "
            "channels: 2\n");
  EXPECT_TRUE(file->IsStopped());
  ASSERT_TRUE(file->Record(1));
  // No call to Stop: the recording has to end by itself after 44100 frames, one second at this
  // rate. The file is opened for reading only after that.
  ASSERT_TRUE(WaitFor([&] { return file->IsStopped(); }));
  SF_INFO info{};
  SNDFILE* f = sf_open(file->GetRecordPath().c_str(), SFM_READ, &info);
  ASSERT_TRUE(f);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.frames, 44100);
  sf_close(f);

  EXPECT_FALSE(OpenSoundFileForRecord(44100, 12, rig.Context()));
  EXPECT_FALSE(OpenSoundFileForRecord(0, 16, rig.Context()));
  rig.device.hasInput = false;
  EXPECT_FALSE(OpenSoundFileForRecord(44100, 16, rig.Context()));
  // A sample size of 12 bits and a rate of 0 are refused silently, so the one box comes from the
  // missing input device.
  EXPECT_EQ(rig.boxes.size(), 1u);
}

TEST(SoundFiles, WithoutTheProgramsFolderTheRecordingGoesToSafeWav) {
  FileRig rig;
  rig.folder.reset();
  char previous[4096];
  ASSERT_TRUE(::getcwd(previous, sizeof previous));
  // "safe.wav" is a relative path, so the test moves into its own folder first and the file is
  // removed along with it.
  ASSERT_EQ(::chdir(rig.dir.path().c_str()), 0);
  std::unique_ptr<MMBoardSoundFile> file = OpenSoundFileForRecord(16000, 16, rig.Context());
  // The result is kept in a variable and the old directory restored before anything about the
  // stream is asserted. A failing ASSERT leaves the function, and later tests would then run in a
  // folder that is gone.
  const bool exists = ::access((rig.dir.File("safe.wav")).c_str(), F_OK) == 0;
  ASSERT_EQ(::chdir(previous), 0);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetRecordPath(), "safe.wav");
  EXPECT_TRUE(exists);
  EXPECT_EQ(rig.log.Texts(), std::vector<std::string>{"getting dirname failed, \"safe.wav\" in current dir saved."});
}

TEST(SoundFiles, TheProgramsFolderIsTheExecutablesFolder) {
  const std::optional<std::string> folder = ExecutableFolder();
  ASSERT_TRUE(folder);
  // The test looks for its own executable, so this name has to match the name the test program is
  // built under. The folder comes without a slash at its end.
  EXPECT_EQ(::access((*folder + "/kivrel_sound_tests").c_str(), X_OK), 0) << *folder;
}
