// 16-bit copies of sounds Kivrel cannot analyse as they are.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/wav_para.h"
#include "sound/sound_convert.h"
#include "support/wav_fixture.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// A private folder per test, emptied and removed at the end.
class Folder {
 public:
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer with its
  // own terminating NUL. If the folder cannot be made, m_path is empty.
  Folder() {
    std::string pattern = TempPath("convert-XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_path = ::mkdtemp(name.data()) ? name.data() : "";
  }
  // Files() returns a finished list with the directory already closed, so names can be removed
  // while looping over it. The files go first because rmdir only takes an empty folder.
  ~Folder() {
    for (const std::string& f : Files()) std::remove((m_path + "/" + f).c_str());
    ::rmdir(m_path.c_str());
  }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }
  // Lists the names without "." and "..". readdir gives no particular order, so the sort is what
  // lets tests compare the result with a literal list.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(m_path.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
      ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string m_path;
};

// Float samples as the raw bytes of a WAV with format tag 3.
std::vector<uint8_t> FloatWav(const std::vector<float>& samples, int rate) {
  // Each float takes two int16_t slots, and memcpy keeps its bit pattern instead of converting the
  // value. MakeWavBytes counts two bytes per slot, so 8 floats become 16 slots and a data size of
  // 32 bytes.
  std::vector<int16_t> raw(samples.size() * 2);
  std::memcpy(raw.data(), samples.data(), samples.size() * 4);
  WavSpec spec;
  spec.formatTag = 3;
  spec.bits = 32;
  spec.sampleRate = uint32_t(rate);
  return MakeWavBytes(spec, raw);
}

std::vector<int16_t> ReadBack(CWavPara& wave) {
  wave.m_startPos = 0;
  wave.FillPlaySamples();
  return wave.m_playSamples;
}

}  // namespace

TEST(SoundConvert, SixteenBitWavRoundTripsExactlyWithoutItsExtraChunks) {
  Folder dir;
  std::vector<int16_t> samples = HarmonicTone(20000, 22050, 180, 9000);
  // The two ends of the 16-bit range would show scaling or clipping by even one step, which the
  // tone alone could hide: its overtones add up to less than 20551.
  samples[7] = -32768;
  samples[8] = 32767;
  WavSpec spec;
  spec.sampleRate = 22050;
  // The LIST chunk takes 60 bytes, so the samples of talk.wav start at 12 + 24 + 60 + 8 = 104. The
  // m_dataOffset check below therefore fails if the chunk is carried into the copy.
  spec.between = MakeListInfoChunk();
  ASSERT_TRUE(WriteFile(dir / "talk.wav", MakeWavBytes(spec, samples)));
  const ConvertOutcome made = ConvertTo16BitWav(dir / "talk.wav", dir / "copy.wav", false);
  ASSERT_TRUE(made.ok) << made.error;
  EXPECT_EQ(made.frames, 20000);
  CWavPara wave;
  ASSERT_EQ(wave.Load((dir / "copy.wav").c_str()), 0) << wave.m_loadProblem;
  EXPECT_EQ(wave.m_dataOffset, CWavPara::kHeaderBytes);  // the plain header Kivrel writes
  EXPECT_EQ(wave.m_sampleRate, 22050);
  EXPECT_EQ(ReadBack(wave), samples);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"copy.wav", "talk.wav"}));  // no temporary file left
  struct stat st;
  ASSERT_EQ(::stat((dir / "copy.wav").c_str(), &st), 0);
  // mkstemp, for one, creates files with mode 0600, so a copy that kept such a mode would fail
  // here.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A float WAV is refused with its reason; its copy is analysable, with
// out-of-range samples clipped rather than wrapped.
TEST(SoundConvert, FloatWavIsRefusedThenConverted) {
  Folder dir;
  const std::vector<float> samples = {0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 0.25f, 1.0f / 32768, -1.0f};
  ASSERT_TRUE(WriteFile(dir / "float.wav", FloatWav(samples, 48000)));
  CWavPara refused;
  EXPECT_EQ(refused.Load((dir / "float.wav").c_str()), kResultNotPcm);
  EXPECT_NE(refused.m_loadProblem.find("float"), std::string::npos) << refused.m_loadProblem;
  std::string description;
  ASSERT_TRUE(SixteenBitCopyWouldHelp(dir / "float.wav", &description));
  EXPECT_NE(description.find("32-bit float"), std::string::npos) << description;
  EXPECT_NE(description.find("48000 Hz"), std::string::npos) << description;

  // The name is asked for before the copy exists, so it carries no number. The same call at the
  // end of the test finds that name taken and gets "-2".
  const std::string copy = SixteenBitCopyPath(dir / "float.wav");
  EXPECT_EQ(copy, dir / "float-16bit.wav");
  ASSERT_TRUE(ConvertTo16BitWav(dir / "float.wav", copy, false).ok);
  // The copy is already 16-bit PCM, so the answer has to be no, or a copy could be offered of a
  // copy. The description pointer may be null.
  EXPECT_FALSE(SixteenBitCopyWouldHelp(copy, nullptr));
  CWavPara wave;
  ASSERT_EQ(wave.Load(copy.c_str()), 0);
  // Full scale is 32768: 0.5 gives 16384, 0.25 gives 8192 and 1/32768 gives 1. The samples at 1.5
  // and -1.5 would be 49152 and -49152, and stop at 32767 and -32768.
  EXPECT_EQ(ReadBack(wave), (std::vector<int16_t>{0, 16384, -16384, 32767, -32768, 8192, 1, -32768}));
  // The next copy never takes the name of the first.
  EXPECT_EQ(SixteenBitCopyPath(dir / "float.wav"), dir / "float-16bit-2.wav");
}

// Another container (24-bit stereo FLAC) and more than two channels.
TEST(SoundConvert, OtherContainersAndChannelCounts) {
  Folder dir;
  struct Case {
    const char* name;
    int format, channels, expectChannels;
  };
  const Case cases[] = {{"deep.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 2},
                        {"three.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 1}};
  for (const Case& c : cases) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = c.channels;
    info.format = c.format;
    SNDFILE* f = sf_open((dir / c.name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<int> frames(size_t(1000) * size_t(c.channels));
    // libsndfile treats an int sample as full scale over 32 bits, so the shift puts the value in
    // the upper 16 bits and the 16-bit copy holds i * 3 + k * 300 itself.
    for (int i = 0; i < 1000; ++i)
      for (int k = 0; k < c.channels; ++k) frames[size_t(i * c.channels + k)] = (i * 3 + k * 300) << 16;
    ASSERT_EQ(sf_writef_int(f, frames.data(), 1000), 1000);
    // Closing completes the header and flushes the data, so it has to come before the file is
    // loaded or converted.
    sf_close(f);
    CWavPara refused;
    EXPECT_NE(refused.Load((dir / c.name).c_str()), 0) << c.name;
    ASSERT_TRUE(SixteenBitCopyWouldHelp(dir / c.name, nullptr)) << c.name;
    const std::string copy = SixteenBitCopyPath(dir / c.name);
    const ConvertOutcome made = ConvertTo16BitWav(dir / c.name, copy, false);
    ASSERT_TRUE(made.ok) << made.error;
    CWavPara wave;
    ASSERT_EQ(wave.Load(copy.c_str()), 0) << c.name;
    EXPECT_EQ(wave.m_channelCount, c.expectChannels) << c.name;
    ReadBack(wave);
    // Left channel (or the mix of three: 3i + 300).
    const int expected = c.expectChannels == 2 ? 3 * 500 : 3 * 500 + 300;
    // Index 500 means frame 500, even for stereo: interleaved samples would give the left value of
    // frame 250, which is 750. The three channels hold 1500, 1800 and 2100 there, with a mean of
    // 1800.
    EXPECT_EQ(wave.m_playSamples[500], expected) << c.name;
  }
}

// The learner's existing file is never replaced without being asked to, and a
// failed conversion leaves nothing behind.
TEST(SoundConvert, ExistingTargetsAndFailuresLeaveFilesAlone) {
  Folder dir;
  ASSERT_TRUE(WriteFile(dir / "in.wav", FloatWav({0.1f, 0.2f, 0.3f}, 16000)));
  ASSERT_TRUE(WriteFile(dir / "mine.wav", {'k', 'e', 'e', 'p'}));
  ConvertOutcome refused = ConvertTo16BitWav(dir / "in.wav", dir / "mine.wav", false);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("exists"), std::string::npos);
  std::string kept;
  {
    std::FILE* f = std::fopen((dir / "mine.wav").c_str(), "rb");
    char buf[16];
    // buf has no terminating NUL, so the count returned by fread sets the length of the string.
    kept.assign(buf, std::fread(buf, 1, sizeof buf, f));
    std::fclose(f);
  }
  EXPECT_EQ(kept, "keep");
  // The same call with true as its last argument may replace the file. Loading it afterwards
  // proves that the four bytes of "keep" have become a WAV.
  EXPECT_TRUE(ConvertTo16BitWav(dir / "in.wav", dir / "mine.wav", true).ok);
  CWavPara wave;
  EXPECT_EQ(wave.Load((dir / "mine.wav").c_str()), 0);

  ASSERT_TRUE(WriteFile(dir / "text.wav", {'h', 'e', 'l', 'l', 'o'}));
  EXPECT_FALSE(SixteenBitCopyWouldHelp(dir / "text.wav", nullptr));
  EXPECT_FALSE(ConvertTo16BitWav(dir / "text.wav", dir / "out.wav", false).ok);
  EXPECT_FALSE(ConvertTo16BitWav(dir / "in.wav", dir / "no-such-folder/out.wav", false).ok);
  // Covers both failures, an unreadable source and a target folder that does not exist: neither
  // out.wav nor a temporary file may appear in the list.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"in.wav", "mine.wav", "text.wav"}));
}
