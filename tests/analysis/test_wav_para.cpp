/*
 * Tests loading WAV files into CWavPara, the display range it accepts, and the canonical WAV
 * writer. Most load tests describe a file as a WavSpec, turn it into bytes with MakeWavBytes,
 * write those to a temporary file and check the result code and fields that Load leaves. Block
 * tests then set m_startPos and call FillAnalysisInput or FillPlaySamples, which copy the block
 * from a read window that may have to move. That order matters, because both fill calls take their
 * position from m_startPos.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "analysis/wav_para.h"
#include "support/wav_fixture.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

// Ties a file on disk to a scope: the destructor removes whatever stands at the path, a FIFO
// included, and ignores failure, so a test that never got to write the file still ends normally.
// The pointer from c_str() is valid only while the object lives.
class TempFile {
 public:
  explicit TempFile(const std::string& name) : m_path(TempPath(name)) {}
  ~TempFile() { std::remove(m_path.c_str()); }
  const std::string& path() const { return m_path; }
  const char* c_str() const { return m_path.c_str(); }

 private:
  std::string m_path;
};

// The temporary file is gone when this returns, yet callers go on to fill blocks from the wave, so
// loading must leave it able to do so without the path. EXPECT is used because the ASSERT macros
// need a function returning void.
int LoadBytes(CWavPara& wave, const std::vector<uint8_t>& bytes) {
  TempFile file("load.wav");
  EXPECT_TRUE(WriteFile(file.path(), bytes));
  return wave.Load(file.c_str());
}

// Values climb from -1000 to 999 and repeat every 2000 entries. The count is in frames, so two
// channels double the length and the ramp runs on across the interleaved pair.
std::vector<int16_t> Ramp(int count, int channels = 1) {
  std::vector<int16_t> s(size_t(count) * channels);
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(int(i % 2000) - 1000);
  return s;
}

}  // namespace

TEST(WavLoad, ResultCodesForBadFiles) {
  struct Case {
    const char* what;
    WavSpec spec;
    size_t truncateTo;  // 0: whole file
    int expected;
  };
  // Each spec departs from the defaults in one field, so a result code can be put down to that
  // field. The untouched mono spec serves the truncated case.
  WavSpec riff, wave, fmt, bits24, bits8, three, data, mono;
  riff.riff = "RIFX";
  wave.wave = "WAVX";
  fmt.fmt = "fmX ";
  bits24.bits = 24;
  bits8.bits = 8;
  three.channels = 3;
  data.data = "LIST";
  const Case cases[] = {
      {"wrong RIFF tag", riff, 0, 2},
      {"wrong WAVE tag", wave, 0, 2},
      {"wrong fmt tag", fmt, 0, 2},
      {"24-bit samples", bits24, 0, 5},
      {"8-bit samples", bits8, 0, 5},
      {"three channels", three, 0, 4},
      {"no data chunk after fmt", data, 0, 2},
      {"header cut short", mono, 30, 2},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = MakeWavBytes(c.spec, Ramp(100));
    // 30 bytes end inside the fmt chunk: its body starts at byte 20, so only 10 of its 16 bytes
    // remain.
    if (c.truncateTo) bytes.resize(c.truncateTo);
    CWavPara w;
    EXPECT_EQ(LoadBytes(w, bytes), c.expected) << c.what;
  }
  CWavPara missing;
  EXPECT_EQ(missing.Load("/nonexistent/kivrel/none.wav"), 2);
  // The first message is the general failure and the last is the specific reason. Code 2 has the
  // general line alone, and a reason passed by the caller comes out last.
  EXPECT_EQ(LoadFailureMessages(4),
            (std::vector<std::string>{"ファイルの読み込みに失敗しました。",
                                      "wavファイルのチャンネル数は1か2になるようにしてください。"}));
  EXPECT_EQ(LoadFailureMessages(5).back(), "wavファイルの量子化数は16になるようにしてください。");
  EXPECT_EQ(LoadFailureMessages(2).size(), 1u);
  EXPECT_EQ(LoadFailureMessages(5, "このファイルの量子化数は 24 です。").back(), "このファイルの量子化数は 24 です。");
}

// Editors and converters put LIST, fact or other chunks around the samples and
// write longer format chunks; the samples must come from the data chunk itself
// however far into the file it starts, also when the window is re-read.
TEST(WavLoad, SamplesComeFromTheDataChunkWhateverChunksSurroundIt) {
  struct Case {
    const char* what;
    WavSpec spec;
  };
  WavSpec list, fmt18, extensible, several;
  list.between = MakeListInfoChunk();
  fmt18.fmtLength = 18;
  extensible.fmtLength = 40;
  // 0xFFFE marks the extensible format, where the real sample format stands in the subformat field
  // of the 40-byte chunk.
  extensible.formatTag = 0xFFFE;
  several.fmtLength = 18;
  several.between = MakeChunk("fact", std::string(4, '\x10'));
  // Three bytes of content make an odd-sized chunk, which RIFF pads to an even length. A loader
  // that skips only the stated size would look for the next chunk one byte early.
  const std::vector<uint8_t> odd = MakeChunk("junk", "odd");
  several.between.insert(several.between.end(), odd.begin(), odd.end());
  const std::vector<uint8_t> info = MakeListInfoChunk();
  several.between.insert(several.between.end(), info.begin(), info.end());
  WavSpec piped = list;
  piped.dataBytes = 0xFFFFFFFF;  // written to a pipe: the size was never filled in
  const Case cases[] = {{"LIST/INFO chunk", list},
                        {"18-byte fmt", fmt18},
                        {"extensible PCM", extensible},
                        {"fact, odd junk and LIST", several},
                        {"unknown data size", piped}};
  const int total = 5000;
  std::vector<int16_t> interleaved(size_t(total) * 2);
  for (int i = 0; i < total; ++i) {
    // The right channel is the negated left, so a sample taken from the wrong channel shows by its
    // sign.
    interleaved[2 * size_t(i)] = int16_t(i);
    interleaved[2 * size_t(i) + 1] = int16_t(-i);
  }
  for (const Case& c : cases) {
    for (const int channels : {1, 2}) {
      WavSpec spec = c.spec;
      spec.channels = int16_t(channels);
      // For one channel this prefix still holds left and right values mixed (0, 0, 1, -1, ...), so
      // the loop below overwrites it with the plain ramp.
      std::vector<int16_t> samples(interleaved.begin(), interleaved.begin() + total * channels);
      if (channels == 1)
        for (int i = 0; i < total; ++i) samples[size_t(i)] = int16_t(i);
      const std::vector<uint8_t> bytes = MakeWavBytes(spec, samples);
      TempFile file("chunks.wav");
      ASSERT_TRUE(WriteFile(file.path(), bytes));
      CWavPara wave(300);
      wave.m_windowCapacity = 1000;  // so that moving the block re-reads the window
      ASSERT_EQ(wave.Load(file.c_str()), 0) << c.what << " " << wave.m_loadProblem;
      // The samples are the last thing in the image, so their offset is the file size less two
      // bytes per sample.
      EXPECT_EQ(wave.m_dataOffset, (long long)(bytes.size() - samples.size() * 2)) << c.what;
      // This also holds for the piped case: a size of 0xFFFFFFFF is taken as unknown and the
      // frames are counted from what the file holds.
      EXPECT_EQ(wave.m_totalSamples, total) << c.what;
      EXPECT_EQ(wave.m_channelCount, channels);
      EXPECT_EQ(wave.m_maxSample, total - 1) << c.what;
      EXPECT_EQ(wave.m_minSample, 0) << c.what;
      // Neighbouring starts lie more than the 1000-frame window apart, forwards and then
      // backwards, so each move needs a fresh read.
      for (const int start : {0, 4000, 1500}) {
        wave.m_startPos = start;
        wave.FillAnalysisInput();
        wave.FillPlaySamples();
        for (int i : {0, 1, 299}) {
          ASSERT_EQ(wave.m_analysisInput[size_t(i)], start + i) << c.what << " at " << start;
          ASSERT_EQ(wave.m_playSamples[size_t(i)], start + i) << c.what << " at " << start;
        }
      }
    }
  }
}

TEST(WavLoad, RefusesWhatItCannotAnalyseAndSaysWhy) {
  struct Case {
    const char* what;
    WavSpec spec;
    int expected;
    // Text that must occur somewhere in m_loadProblem; the full wording is left free.
    const char* reasonHolds;
  };
  WavSpec floats, extFloat, mp3, highRate, zeroRate, bits24, ext24, lost, shortFmt;
  floats.formatTag = 3;
  floats.bits = 32;
  extFloat.formatTag = 0xFFFE;
  extFloat.fmtLength = 40;
  extFloat.subFormat = 3;
  extFloat.bits = 32;
  mp3.formatTag = 0x55;
  // 2147483648 is one more than a signed 32-bit integer can hold.
  highRate.sampleRate = 0x80000000u;
  zeroRate.sampleRate = 0;
  bits24.bits = 24;
  ext24.formatTag = 0xFFFE;
  ext24.fmtLength = 40;
  ext24.bits = 24;
  // A chunk that claims more than the file holds hides the data chunk.
  lost.between = {'L', 'I', 'S', 'T', 0xFF, 0xFF, 0xFF, 0x7F};
  // The bits-per-sample field occupies bytes 14 and 15 of the format chunk, so 14 bytes end just
  // before it.
  shortFmt.fmtLength = 14;
  const Case cases[] = {
      {"float samples", floats, kResultNotPcm, "float"},
      {"extensible float", extFloat, kResultNotPcm, "float"},
      {"MP3 in a WAV", mp3, kResultNotPcm, "MP3"},
      {"rate of 2^31", highRate, kResultBadInput, "2147483648 Hz"},
      {"rate of 0", zeroRate, kResultBadInput, "(0 Hz)"},
      {"24-bit PCM", bits24, kResultBitDepth, "24"},
      {"extensible 24-bit PCM", ext24, kResultBitDepth, "24"},
      {"chunk running past the end", lost, kResultBadInput, "data"},
      {"14-byte fmt", shortFmt, kResultBadInput, "fmt"},
  };
  for (const Case& c : cases) {
    CWavPara wave;
    EXPECT_EQ(LoadBytes(wave, MakeWavBytes(c.spec, Ramp(100))), c.expected) << c.what;
    EXPECT_NE(wave.m_loadProblem.find(c.reasonHolds), std::string::npos) << c.what << ": " << wave.m_loadProblem;
    // A refused file must leave the rate at 0, the state in which SetDisplayRange returns 3.
    EXPECT_EQ(wave.m_sampleRate, 0) << c.what;
  }
  // A FIFO is refused at once instead of waiting for a writer.
  TempFile fifo("fifo.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  CWavPara wave;
  EXPECT_EQ(wave.Load(fifo.c_str()), kResultBadInput);
  EXPECT_EQ(wave.m_loadProblem, "通常のファイルではありません。");
}

TEST(WavLoad, MonoFileFieldsAndBlock) {
  const std::vector<int16_t> samples = HarmonicTone(50000, 22050, 200);
  CWavPara wave;
  WavSpec spec;
  spec.sampleRate = 22050;
  ASSERT_EQ(LoadBytes(wave, MakeWavBytes(spec, samples)), 0);
  EXPECT_EQ(wave.m_sampleRate, 22050);
  EXPECT_EQ(wave.m_bitsPerSample, 16);
  EXPECT_EQ(wave.m_channelCount, 1);
  EXPECT_EQ(wave.m_totalSamples, 50000);
  EXPECT_EQ(wave.m_executionSize, 50000);  // shorter than the 441000 bound
  EXPECT_EQ(wave.m_overviewStep, 1);
  EXPECT_EQ(wave.m_overviewCount, 50000);
  EXPECT_EQ(wave.m_maxSample, *std::max_element(samples.begin(), samples.end()));
  EXPECT_EQ(wave.m_minSample, *std::min_element(samples.begin(), samples.end()));
  // The stored length counts one more than the characters of the name.
  EXPECT_EQ(wave.m_fileNameLength, int(wave.m_fileName.size()) + 1);
  wave.m_startPos = 0;
  wave.FillAnalysisInput();
  wave.FillPlaySamples();
  for (int i : {0, 1, 777, 49999}) {
    EXPECT_EQ(wave.m_analysisInput[size_t(i)], samples[size_t(i)]);
    EXPECT_EQ(wave.m_playSamples[size_t(i)], samples[size_t(i)]);
    EXPECT_EQ(wave.m_overviewSamples[i], samples[size_t(i)]);
  }
}

TEST(WavLoad, TwoChannelFileUsesLeftChannel) {
  std::vector<int16_t> interleaved;
  for (int i = 0; i < 1000; ++i) {
    interleaved.push_back(int16_t(i % 100));          // left: 0..99
    interleaved.push_back(int16_t(-5000 + i % 7));    // right
  }
  WavSpec spec;
  spec.channels = 2;
  CWavPara wave;
  ASSERT_EQ(LoadBytes(wave, MakeWavBytes(spec, interleaved)), 0);
  EXPECT_EQ(wave.m_totalSamples, 1000);
  EXPECT_EQ(wave.m_maxSample, 99);
  EXPECT_EQ(wave.m_minSample, 0);
  EXPECT_EQ(wave.m_maxLeft, 99);
  // i % 7 reaches 6, so the right channel peaks at -5000 + 6 = -4994.
  EXPECT_EQ(wave.m_maxRight, -4994);
  EXPECT_EQ(wave.m_minRight, -5000);
  wave.FillAnalysisInput();
  // Frame 123 holds 123 % 100 = 23 on the left.
  EXPECT_EQ(wave.m_analysisInput[123], 23);
  EXPECT_EQ(wave.m_overviewRight[5], -5000 + 5);
}

TEST(WavLoad, ShortDataChunkReadsMissingSamplesAsZero) {
  std::vector<int16_t> samples(1000, 1234);
  WavSpec spec;
  spec.dataBytes = 4000;  // claims 2000 samples, holds 1000
  CWavPara wave;
  ASSERT_EQ(LoadBytes(wave, MakeWavBytes(spec, samples)), 0);
  ASSERT_EQ(wave.m_totalSamples, 2000);
  wave.FillAnalysisInput();
  EXPECT_EQ(wave.m_analysisInput[999], 1234);
  for (int i = 1000; i < 2000; ++i) ASSERT_EQ(wave.m_analysisInput[size_t(i)], 0) << i;
  // The file stores nothing but 1234, so a minimum of 0 shows that the absent frames count towards
  // the extremes as well. Unlike the unknown size of a piped file, a merely overstated size is
  // kept as the length.
  EXPECT_EQ(wave.m_minSample, 0);
  EXPECT_EQ(wave.m_maxSample, 1234);
}

TEST(WavLoad, OverviewOfAVeryLongFile) {
  // 26,460,000 frames stated, nothing stored: the overview step is 21.
  WavSpec spec;
  spec.dataBytes = 26460000LL * 2;
  CWavPara wave;
  ASSERT_EQ(LoadBytes(wave, MakeWavBytes(spec, {})), 0);
  EXPECT_EQ(wave.m_totalSamples, 26460000);
  // 26,460,000 frames at a step of 21 give the 1,260,000 overview points checked next.
  EXPECT_EQ(wave.m_overviewStep, 21);
  EXPECT_EQ(wave.m_overviewCount, 1260000);
  EXPECT_EQ(wave.m_executionSize, 441000);
}

TEST(WavLoad, ExecutionBoundFromAMemoFile) {
  // The constructor argument takes the place of the 441000 bound. The file is longer than it, so
  // the bound and not the file length sets the block size.
  CWavPara wave(100000);
  ASSERT_EQ(LoadBytes(wave, MakeWavBytes(WavSpec{}, Ramp(300000))), 0);
  EXPECT_EQ(wave.m_executionSize, 100000);
  EXPECT_EQ(wave.m_analysisInput.size(), 100000u);
}

// Files around the window capacity: the window stays put for a file it holds
// whole and moves for a file one frame longer.
TEST(WavLoad, ReadWindowMovesOnlyForLongerFiles) {
  const int capacity = CWavPara::kWindowCapacity;
  for (int extra : {0, 1}) {
    const int total = capacity + extra;
    std::vector<int16_t> samples(static_cast<size_t>(total));
    // The modulus keeps values within 16 bits while neighbouring frames still differ, so a block
    // shifted by one frame is noticed.
    for (int i = 0; i < total; ++i) samples[size_t(i)] = int16_t(i % 30011);
    TempFile file("window.wav");
    ASSERT_TRUE(WriteFile(file.path(), MakeWavBytes(WavSpec{}, samples)));
    samples = {};
    CWavPara wave;
    ASSERT_EQ(wave.Load(file.c_str()), 0);
    // The last block ends on the last frame. With one extra frame that lies just outside a window
    // starting at 0, so the window must move to 1, which is total - capacity.
    wave.m_startPos = total - wave.m_executionSize;
    wave.FillAnalysisInput();
    EXPECT_EQ(wave.m_windowStart, extra == 0 ? 0 : total - capacity) << "extra " << extra;
    for (int i : {0, 1, wave.m_executionSize - 1})
      EXPECT_EQ(wave.m_analysisInput[size_t(i)], (wave.m_startPos + i) % 30011) << i;
    wave.m_startPos = 0;
    wave.FillPlaySamples();
    EXPECT_EQ(wave.m_windowStart, 0);
    EXPECT_EQ(wave.m_playSamples[12345], 12345);
  }
}

// The window is read a piece at a time as blocks need it, and pieces are
// given back when many are held: wherever the block goes, in whatever order,
// it gets the file's samples, and frames that a short data chunk lacks read
// as silence.
TEST(WavLoad, BlocksGetTheFileSamplesWhereverTheyRoamInTheWindow) {
  const int total = 7500000;  // seven or eight pieces of the window, one channel each
  const int present = total - 100000;
  auto left = [](int i) { return int16_t((i * 7919) & 0x7FFF); };
  std::vector<int16_t> samples(size_t(present) * 2);
  for (int i = 0; i < present; ++i) {
    samples[2 * size_t(i)] = left(i);
    samples[2 * size_t(i) + 1] = int16_t(-left(i));
  }
  WavSpec spec;
  spec.channels = 2;
  // Four bytes per two-channel frame: the header states 30,000,000 bytes while 29,600,000 are
  // stored.
  spec.dataBytes = int64_t(total) * 4;
  TempFile file("roam.wav");
  ASSERT_TRUE(WriteFile(file.path(), MakeWavBytes(spec, samples)));
  samples = {};
  CWavPara wave;
  ASSERT_EQ(wave.Load(file.c_str()), 0);
  ASSERT_EQ(wave.m_totalSamples, total);
  const int block = wave.m_executionSize;
  // 0 and 1048000 come up twice, so blocks are also fetched again after visits elsewhere. The
  // blocks at 7000000 and at the end both run past frame 7400000, where the stored samples stop
  // and zeros are expected.
  for (const int start : {0, 7000000, 3145000, 1048000, 6300000, 2097000, 5200000, 4194000, 0, 1048000,
                          total - block}) {
    wave.m_startPos = start;
    wave.FillAnalysisInput();
    wave.FillPlaySamples();
    for (int i = 0; i < block; ++i) {
      const int16_t expected = start + i < present ? left(start + i) : int16_t(0);
      ASSERT_EQ(wave.m_playSamples[size_t(i)], expected) << "block at " << start << ", frame " << i;
      ASSERT_EQ(wave.m_analysisInput[size_t(i)], expected) << "block at " << start << ", frame " << i;
    }
  }
}

TEST(WavDisplayRange, ClampsToNyquistAndZeroDb) {
  struct Case {
    int fLow, fHigh;
    double dbLow, dbHigh;
    int eLow, eHigh;
    double eDbLow, eDbHigh;
  } cases[] = {
      {0, 30000, -160, 5, 0, 22050, -160, 0},
      {-5, 8000, -160, 0, 0, 8000, -160, 0},
      {30000, 8000, -160, 0, 0, 8000, -160, 0},
      {9000, 8000, -160, 0, 0, 8000, -160, 0},
      {100, -1, -160, 0, 100, 22050, -160, 0},
      {0, 8000, -10, -20, 0, 8000, -210, -20},
  };
  CWavPara none;
  // With no sample rate there is no upper frequency to clamp to, so the call is refused. Setting
  // m_sampleRate by hand below is enough to make it work without a file.
  EXPECT_EQ(none.SetDisplayRange(0, 8000, -160, 0), 3);
  CWavPara wave;
  wave.m_sampleRate = 44100;
  for (const Case& c : cases) {
    ASSERT_EQ(wave.SetDisplayRange(c.fLow, c.fHigh, c.dbLow, c.dbHigh), 0);
    EXPECT_EQ(wave.m_freqLow, c.eLow);
    EXPECT_EQ(wave.m_freqHigh, c.eHigh);
    EXPECT_EQ(wave.m_dbLow, c.eDbLow);
    EXPECT_EQ(wave.m_dbHigh, c.eDbHigh);
  }
}

TEST(WavWriter, CanonicalLayoutRoundTrips) {
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1000};
  const std::vector<uint8_t> image = BuildCanonicalWav(samples.data(), samples.size(), 16000);
  // A 44-byte header and six samples of two bytes each.
  ASSERT_EQ(image.size(), 44u + 12u);
  WavSpec spec;
  spec.sampleRate = 16000;
  // The production builder and the fixture's must agree byte for byte.
  EXPECT_EQ(image, MakeWavBytes(spec, samples));
  TempFile file("written.wav");
  ASSERT_TRUE(WriteCanonicalWav(file.path(), samples.data(), samples.size(), 16000));
  CWavPara wave;
  ASSERT_EQ(wave.Load(file.c_str()), 0);
  // m_startPos is not set here, so this also relies on Load leaving the block at the first frame.
  wave.FillPlaySamples();
  EXPECT_EQ(std::vector<int16_t>(wave.m_playSamples.begin(), wave.m_playSamples.end()), samples);
  EXPECT_FALSE(WriteCanonicalWav("/nonexistent/dir/x.wav", samples.data(), samples.size(), 16000));
}
