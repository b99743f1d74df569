// Transcript import: which lines make memos, titles and items, the default
// parameter block of each range, where the execution block goes, and the
// line that ends an import.
#include <gtest/gtest.h>

#include "analysis/parameter_block.h"
#include "analysis/wav_para.h"
#include "memo_test_util.h"
#include "memos/memo_messages.h"
#include "memos/transcript_import.h"

using namespace kivrel;
using namespace kivrel_test;
namespace msg = kivrel::memo_messages;

namespace {

TranscriptSound Sound(int rate, int totalSamples, int maxExecution = 441000) {
  TranscriptSound s;
  s.sampleRate = rate;
  s.bitsPerSample = 16;
  s.channelCount = 1;
  s.totalSamples = totalSamples;
  s.maxExecutionSize = maxExecution;
  s.freqHigh = 8000;
  return s;
}

struct Imported {
  bool completed = false;
  MemoList list;
  std::vector<MarkerPlacement> markers;
  std::vector<std::string> log;
};

// Lines in UTF-8, written as a Windows transcript (CP932, CR LF).
Imported Import(const std::vector<std::string>& lines, const TranscriptSound& sound) {
  std::string bytes;
  for (const std::string& line : lines) bytes += Sjis(line) + "\r\n";
  Imported r;
  CollectedLog log;
  r.completed = ParseTranscript(bytes, sound, {1000, 100}, "/d/talk.trn", r.list, r.markers, log.Sink());
  r.log = log.Texts();
  return r;
}

std::vector<std::string> Texts(const Memo& memo) {
  std::vector<std::string> out;
  for (const CArchMemo& item : memo.m_items) out.push_back(item.m_content);
  return out;
}

std::string Value(const std::string& block, const char* key) {
  std::string value;
  EXPECT_TRUE(FindParameterValue(block, key, &value)) << key;
  return value;
}

}  // namespace

TEST(TranscriptImport, WindowsTranscriptBecomesMemos) {
  ScratchDir dir;
  const std::string sound = dir.Path("talk.wav");
  const std::vector<int16_t> silence(242550);  // 5.5 s at 44.1 kHz
  ASSERT_TRUE(WriteCanonicalWav(sound, silence.data(), silence.size(), 44100));
  ASSERT_TRUE(WriteBytes(dir.Path("talk.trn"), ReadBytes(Fixture("talk.trn"))));
  CWavPara wave;
  ASSERT_EQ(wave.Load(sound.c_str()), kResultOk);

  MemoList list;
  list.Append(Memo());  // the memos of the previous file go
  CollectedLog log;
  const TranscriptImportResult r = ImportTranscript(sound, wave, {1000, 100}, list, log.Sink());
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{msg::kExpandRangeSize, dir.Path("talk.trn") + " : trn file read."}));
  ASSERT_EQ(list.Count(), 3u);

  EXPECT_EQ(Texts(list.At(0)), (std::vector<std::string>{"Hello there, how are you? Speaker A", "I'm fine.", ""}));
  EXPECT_EQ(Texts(list.At(1)), std::vector<std::string>{"not exist label body in trn file."});
  EXPECT_EQ(Texts(list.At(2)), (std::vector<std::string>{"% not a comment Speaker B", "5 5.0-6.0 out of sequence",
                                                         "4 4.0-5.0", "日本語の 行"}));

  // Records of the first memo. The sound is shorter than the execution bound:
  // the block starts at 0 and the span at the label.
  const Memo& m = list.At(0);
  EXPECT_EQ(m.m_param.m_startPos, 0);
  EXPECT_EQ(m.m_param.m_spanOffset, 22050);
  EXPECT_EQ(m.m_param.m_executionSize, 441000);
  EXPECT_EQ(m.m_param.m_freq, wave.m_freqHigh);
  EXPECT_EQ(m.m_param.m_priority, "");
  EXPECT_EQ(m.m_marker.m_content, "▲");
  EXPECT_FLOAT_EQ(m.m_marker.m_xRatio, 22050.0f / 242550.0f);
  EXPECT_EQ(m.m_marker.m_yRatio, 0.0f);
  const CArchMemo& title = m.m_items[0];
  EXPECT_FLOAT_EQ(title.m_xRatio, 0.01f);
  EXPECT_FLOAT_EQ(title.m_yRatio, 0.01f);
  EXPECT_EQ(title.m_freq, 7900);
  EXPECT_FLOAT_EQ(m.m_items[1].m_yRatio, 0.11f);
  EXPECT_EQ(m.m_items[1].m_freq, 7110);  // int(7900 - 1 × 0.1 × 7900)
  EXPECT_EQ(m.m_items[2].m_freq, 6320);
  EXPECT_EQ(m.m_items[2].m_itemNo, 2);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(list.At(i).m_param.m_memoNo, int(i));

  ASSERT_EQ(r.markers.size(), 3u);
  EXPECT_EQ(r.markers[0], (MarkerPlacement{90, 0, 0, 0, 0}));
  EXPECT_EQ(r.markers[2].y, 50);
  EXPECT_FLOAT_EQ(list.At(2).m_marker.m_yRatio, 0.5f);
}

TEST(TranscriptImport, OneSecondAt44100GivesTheDocumentedBlock) {
  const Imported r = Import({"1 1.0-2.0 one second"}, Sound(44100, 882000));
  ASSERT_EQ(r.list.Count(), 1u);
  const CArchMemo& p = r.list.At(0).m_param;
  EXPECT_EQ(p.m_content,
            "    ///// wave file parameter /////     \n[SampleFreq]=44100 [QuantBit]=16 [ChannelCount]=1 "
            "[TotalLength]=882000 [TotalSec]=20.000000[s] \n     ///// execution parameter /////     \n"
            "[SsftSize]=4096 [SsftSec]=0.093[s] [Interval]=512 [RepeatTimes]=78 [NoiseParameter]=0.0005000000 "
            "[ExcutionSize]=40448 [ExcutionSec]=0.917188[s] [FreqrRnage]=[0,8000] [dBRnage]=[-160.0,0.0]");
  // Long enough for the bound: the block starts at the label, the span at its start.
  EXPECT_EQ(p.m_startPos, 44100);
  EXPECT_EQ(p.m_spanOffset, 0);
  EXPECT_EQ(r.log, std::vector<std::string>{"/d/talk.trn : trn file read."});
  // The window's parameter reader finds what it needs in it.
  EXPECT_EQ(Value(p.m_content, kKeySsftSize), "4096");
  EXPECT_EQ(Value(p.m_content, kKeyInterval), "512");
  EXPECT_EQ(Value(p.m_content, kKeyRepeatTimes), "78");
  EXPECT_EQ(Value(p.m_content, kKeyNoiseParameter), "0.0005000000");
}

TEST(TranscriptImport, LowRateBlockAndFrequencies) {
  const Imported r = Import({"1 0.0-1.0 low", "title", "a", "b"}, Sound(16000, 160000));
  ASSERT_EQ(r.list.Count(), 1u);
  const Memo& m = r.list.At(0);
  // (16000 - 2048 - 0 - 1) / 256 = 54 frames, 55 × 256 = 14080 samples.
  EXPECT_EQ(m.m_param.m_content,
            "    ///// wave file parameter /////     \n[SampleFreq]=16000 [QuantBit]=16 [ChannelCount]=1 "
            "[TotalLength]=160000 [TotalSec]=10.000000[s] \n     ///// execution parameter /////     \n"
            "[SsftSize]=2048 [SsftSec]=0.047[s] [Interval]=256 [RepeatTimes]=54 [NoiseParameter]=0.0005000000 "
            "[ExcutionSize]=14080 [ExcutionSec]=0.880000[s] [FreqrRnage]=[0,6000] [dBRnage]=[-130.0,0.0]");
  EXPECT_EQ(m.m_items[0].m_freq, 5900);
  EXPECT_EQ(m.m_items[1].m_freq, int(5900 - 1 * 0.1 * 5900));
  EXPECT_EQ(m.m_items[2].m_freq, int(5900 - 2 * 0.1 * 5900));
}

TEST(TranscriptImport, ShortRangesExpandAndLongOnesAreCut) {
  const Imported shortRange = Import({"1 0.5-0.55 short"}, Sound(44100, 882000));
  EXPECT_EQ(shortRange.log.front(), msg::kExpandRangeSize);
  EXPECT_EQ(Value(shortRange.list.At(0).m_param.m_content, kKeyRepeatTimes), "10");
  EXPECT_EQ(Value(shortRange.list.At(0).m_param.m_content, "[ExcutionSize]="), "5632");

  // 20 s of a 30 s sound is cut to the bound of 441000 samples.
  const Imported longRange = Import({"1 0.0-20.0 long"}, Sound(44100, 1323000));
  EXPECT_EQ(longRange.log.front(), msg::kTimeRangeLimited);
  EXPECT_EQ(Value(longRange.list.At(0).m_param.m_content, kKeyRepeatTimes), "853");
}

TEST(TranscriptImport, ExecutionBlockEndsInsideTheSound) {
  // 600000 samples, bound 441000: blocks start at most at 158999 and the span
  // offset makes up the rest.
  const Imported r = Import({"1 1.0-2.0 early", "2 10.0-11.0 late"}, Sound(44100, 600000));
  ASSERT_EQ(r.list.Count(), 2u);
  EXPECT_EQ(r.list.At(0).m_param.m_startPos, 44100);
  EXPECT_EQ(r.list.At(0).m_param.m_spanOffset, 0);
  EXPECT_EQ(r.list.At(1).m_param.m_startPos, 158999);
  EXPECT_EQ(r.list.At(1).m_param.m_spanOffset, 441000 - 158999);
  EXPECT_FLOAT_EQ(r.list.At(1).m_marker.m_xRatio, 441000.0f / 600000.0f);
  EXPECT_EQ(r.markers[1].x, 735);
  EXPECT_EQ(r.markers[1].y, 25);
}

TEST(TranscriptImport, WhichLinesAreLabels) {
  const TranscriptSound sound = Sound(44100, 882000);
  const struct {
    std::vector<std::string> lines;
    std::vector<std::vector<std::string>> memos;
  } cases[] = {
      // Numbering starts at 1: everything before label 1 is ignored.
      {{"2 0.0-1.0 two", "body", "1 1.0-2.0 one", "text"}, {{"text one"}}},
      // A label needs text after its range.
      {{"1 0.0-1.0", "1 0.0-1.0 ok"}, {{"not exist label body in trn file."}}},
      // Tabs and full-width spaces separate as spaces do.
      {{"1\t0.0-1.0\u3000\u3000a  b", "x"}, {{"x a b"}}},
      // Bad ranges make body lines.
      {{"1 0.0-1.0 ok", "title", "2 1.0-0.5 backwards", "2 -1.0-2.0 negative", "2 x-2.0 word", "2 1.0-inf y"},
       {{"title ok", "2 1.0-0.5 backwards", "2 -1.0-2.0 negative", "2 x-2.0 word", "2 1.0-inf y"}}},
      // Only a "%" at the very start makes a comment.
      {{"1 0.0-1.0 a", "%comment", " %kept", "\t%kept too"}, {{"%kept a", "%kept too"}}},
  };
  for (const auto& c : cases) {
    const Imported r = Import(c.lines, sound);
    ASSERT_EQ(r.list.Count(), c.memos.size()) << c.lines.front();
    for (size_t i = 0; i < c.memos.size(); ++i) EXPECT_EQ(Texts(r.list.At(i)), c.memos[i]) << c.lines.front();
  }
}

TEST(TranscriptImport, LabelPastTheEndStopsTheImport) {
  const Imported r = Import({"1 0.0-0.5 first", "body", "2 0.5-1.0 second", "3 0.6-0.7 never"}, Sound(44100, 44100));
  EXPECT_FALSE(r.completed);
  ASSERT_EQ(r.list.Count(), 1u);
  EXPECT_EQ(Texts(r.list.At(0)), std::vector<std::string>{"body first"});
  EXPECT_EQ(r.log, (std::vector<std::string>{"something wrong line : 2 0.5-1.0 second", "quit to read /d/talk.trn"}));
}

// A file that makes no memo (not a transcript, or labels that never start at
// 1) is a failed import, never an empty success.
TEST(TranscriptImport, AFileThatMakesNoMemoIsAFailedImport) {
  const TranscriptSound sound = Sound(44100, 882000);
  for (const std::vector<std::string>& lines :
       {std::vector<std::string>{}, {"% only a comment"}, {"2 0.0-1.0 two", "body"}, {"Ver. 4.00", "0"}}) {
    const Imported r = Import(lines, sound);
    EXPECT_FALSE(r.completed);
    EXPECT_TRUE(r.list.Empty());
    EXPECT_EQ(r.log, std::vector<std::string>{std::string(msg::kTrnNoLabel) + "/d/talk.trn"});
  }
}

TEST(TranscriptImport, LineEndsAndTheEndOfTheFile) {
  const TranscriptSound sound = Sound(44100, 882000);
  MemoList list;
  std::vector<MarkerPlacement> markers;
  // LF alone ends lines, CR is dropped anywhere, an unterminated last line and
  // everything after a 0xFF byte are not read.
  const std::string bytes = "1 0.0-1.0 a\ntit\rle\r\nitem\r\nno line end";
  ASSERT_TRUE(ParseTranscript(bytes, sound, {1000, 100}, "t.trn", list, markers, nullptr));
  EXPECT_EQ(Texts(list.At(0)), (std::vector<std::string>{"title a", "item"}));

  list.Clear();
  ASSERT_TRUE(ParseTranscript("1 0.0-1.0 a\r\nt\r\n\xFF\r\nlost\r\n", sound, {1000, 100}, "t.trn", list, markers,
                              nullptr));
  EXPECT_EQ(Texts(list.At(0)), std::vector<std::string>{"t a"});
}

TEST(TranscriptImport, MissingFilesAreReported) {
  ScratchDir dir;
  CWavPara wave;
  MemoList list;
  CollectedLog log;
  EXPECT_FALSE(ImportTranscript(dir.Path("none.wav"), wave, {1000, 100}, list, log.Sink()).completed);
  EXPECT_FALSE(ImportTranscript(dir.Path("none.mp3"), wave, {1000, 100}, list, log.Sink()).completed);
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{msg::kTrnReadFailed, msg::kNotWavExtension}));
  // A FIFO by the transcript's name is not waited on.
  ASSERT_EQ(mkfifo(dir.Path("fifo.trn").c_str(), 0644), 0);
  log.lines.clear();
  EXPECT_FALSE(ImportTranscript(dir.Path("fifo.wav"), wave, {1000, 100}, list, log.Sink()).completed);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{msg::kTrnReadFailed});
  list.Append(Memo());
  EXPECT_FALSE(ImportTranscript("", wave, {1000, 100}, list, log.Sink()).completed);
  EXPECT_EQ(list.Count(), 1u);
}
