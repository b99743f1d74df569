/*
 * Checks the text form of the analysis settings in both directions: writing a wave and work pair
 * out as a block of bracketed names, and reading an edited block back into the pair. The
 * validation tests start from one fixture, alter or drop fields in its block and validate the
 * result against the block as first written. They then look at the returned outcome, its log lines
 * and the state left in the pair, because an accepted edit is stored in the two objects while a
 * rejected one hands back the old block.
 */
#include <gtest/gtest.h>

#include "analysis/parameter_block.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"

using namespace kivrel;

namespace {

// A pair as the window has it after opening a 44.1 kHz file of 500,000 samples.
struct OpenedPair {
  CWavPara wave;
  CWorkMemory work;
  std::string block;
  OpenedPair() {
    wave.m_sampleRate = 44100;
    wave.m_bitsPerSample = 16;
    wave.m_channelCount = 1;
    wave.m_totalSamples = 500000;
    wave.m_executionSize = 441000;
    wave.m_analysisInput.assign(441000, 1.0);
    wave.m_noiseParameter = 5e-4f;
    wave.SetDisplayRange(0, 8000, -160, 0);
    // The geometry comes before the span length, which is read from it. 853 frames at interval 512
    // cover 4096 + 852 * 512 = 440320 samples, the size the block prints, out of the 441000 held.
    // EXPECT is used because ASSERT returns from the function and cannot stand in a constructor.
    EXPECT_EQ(work.SetGeometry(4096, 441000, 0, 512, 853), 0);
    wave.SetSpanLength(work.m_spanLength);
    // Written last, since the block is a snapshot of the values set above.
    block = WriteParameterBlock(wave, work, kSenseNormal);
  }
  // Accepted values are stored in wave and work, while block keeps the old text.
  ValidationOutcome Validate(const std::string& text) { return ValidateParameters(text, block, wave, work); }
};

// Replaces the first match. A missing pattern is reported and the text comes back unchanged, so
// the pattern has to match the written block character for character.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TEST(ParameterBlock, WrittenForm) {
  OpenedPair p;
  EXPECT_EQ(p.block,
            "    ///// wave file parameter /////     \n"
            "[SampleFreq]=44100 [QuantBit]=16 [ChannelCount]=1 [TotalLength]=500000 [TotalSec]=11.338[s] \n"
            "     ///// execution parameter /////     \n"
            "[SenseMode(normal or fine)]= normal \n"
            "[SsftSize]=4096 [SsftSec]=0.093[s] [Interval]=512 [RepeatTimes]=853 [NoiseParameter]=0.0005000000 "
            "[ExcutionSize]=440320 [ExcutionSec]=9.985[s] [FreqrRnage]=[0,8000] [dBRnage]=[-160.0,0.0] ");
  p.wave.m_startPos = 44100;
  p.wave.m_spanOffset = 100;
  // The span offset counts from the start position: 44100 + 100 = 44200 samples, and 44200 / 44100
  // gives 1.002 s.
  EXPECT_EQ(PositionText(p.wave), " 44200 - 1.002[s]  ");
  EXPECT_EQ(BlockFromMemoFileForm(BlockToMemoFileForm(p.block)), p.block);
  EXPECT_EQ(BlockToMemoFileForm("a\nb\n").substr(0, 7), "a&#xD;b");
}

TEST(ParameterBlock, ValuesEndAtTheNextBracketAndAreTrimmed) {
  std::string value, low, high;
  ASSERT_TRUE(FindParameterValue("[Interval]= 512  [RepeatTimes]=9", "[Interval]=", &value));
  EXPECT_EQ(value, "512");
  // A range opens with a bracket of its own, so it cannot end at the next opening bracket as a
  // plain value does. Its limits are split at the comma and trimmed separately.
  ASSERT_TRUE(FindParameterRange("[FreqrRnage]= [ 10 , 7000 ] [dBRnage]=", "[FreqrRnage]=", &low, &high));
  EXPECT_EQ(low, "10");
  EXPECT_EQ(high, "7000");
  EXPECT_FALSE(FindParameterValue("[SsftSize]=4096", "[Interval]=", &value));
  long n = 0;
  EXPECT_FALSE(ParseLong("12x", &n));
  EXPECT_FALSE(ParseLong("", &n));
  double r = 0;
  EXPECT_TRUE(ParseReal("-1e-3", &r));
  // The C library's strtod accepts nan and hexadecimal, so refusing them takes more than a call to
  // it.
  EXPECT_FALSE(ParseReal("nan", &r));
  EXPECT_FALSE(ParseReal("0x10", &r));
}

// Each row makes one edit. The last row passes the field checks, as its confirmation line shows,
// and is rejected afterwards for the execution size.
TEST(ParameterValidation, RejectionsRestoreThePreviousBlock) {
  struct Case {
    const char* from;
    const char* to;
    std::vector<std::string> tail;  // the last log lines
  } cases[] = {
      {"= normal", "= coarse", {"[SenseMode]に誤りがあるようです。パラメータを戻します。"}},
      {"[SsftSize]=4096", "[SsftSize]=abc", {"[Ssftsize]に誤りがあるようです。パラメータを戻します。"}},
      {"[SsftSize]=4096",
       "[SsftSize]=3000",
       {"[Ssftsize]に誤りがあるようです。[Ssftsize]は 256 512 1024 2048 4096 ",
        " 8192 16384 32768 のいずれかにしてください。パラメータを戻します。"}},
      {"[Interval]=512", "[Interval]=x", {"[Interval]に誤りがあるようです。パラメータを戻します。"}},
      {"[Interval]=512", "[Interval]=0", {"[Interval]に誤りがあるようです。パラメータを戻します。"}},
      {"[RepeatTimes]=853", "[RepeatTimes]=", {"[RepeatTimes]に誤りがあるようです。パラメータを戻します。"}},
      {"[NoiseParameter]=0.0005000000", "[NoiseParameter]=small",
       {"[NoiseParameter]に誤りがあるようです。パラメータを戻します。"}},
      {"[0,8000]", "[a,8000]", {"[FreqrRnage]の下限値に誤りがあるようです。パラメータを戻します。"}},
      {"[0,8000]", "[0,]", {"[FreqrRnage]の上限値に誤りがあるようです。パラメータを戻します。"}},
      {"[-160.0,0.0]", "[x,0.0]", {"[dBRnage]の下限値に誤りがあるようです。パラメータを戻します。"}},
      {"[-160.0,0.0]", "[-160.0,y]", {"[dBRnage]の上限値に誤りがあるようです。パラメータを戻します。"}},
      {"[Interval]=512", "[Interval]=48000",
       {"パラメータを確認しました。", "[ExcutionSize]が所定のサイズを超えました。パラメータを戻します。"}},
  };
  for (const Case& c : cases) {
    // A fresh pair for each row keeps a wrongly stored edit from reaching the next one.
    OpenedPair p;
    const ValidationOutcome out = p.Validate(Replace(p.block, c.from, c.to));
    EXPECT_EQ(out.kind, ValidationOutcome::kRejected) << c.to;
    EXPECT_EQ(out.block, p.block) << c.to;
    EXPECT_EQ(out.messages.front(), "パラメータを確認します。");
    // The extra one stands for the opening line. This has to be an ASSERT because the next check
    // steps back from the end by the tail's size.
    ASSERT_GE(out.messages.size(), c.tail.size() + 1);
    EXPECT_EQ(std::vector<std::string>(out.messages.end() - long(c.tail.size()), out.messages.end()), c.tail)
        << c.to;
    EXPECT_EQ(p.work.m_frameCount, 853);
    EXPECT_EQ(p.wave.m_noiseParameter, 5e-4f);
  }
}

TEST(ParameterValidation, OldBlockWithoutSenseModeIsNormal) {
  OpenedPair p;
  // The pair is already in normal mode, so assuming it changes nothing: the geometry is kept and
  // the returned block has the line back.
  const std::string old = Replace(p.block, "[SenseMode(normal or fine)]= normal \n", "");
  const ValidationOutcome out = p.Validate(old);
  EXPECT_EQ(out.kind, ValidationOutcome::kAccepted);
  EXPECT_EQ(out.messages, (std::vector<std::string>{"パラメータを確認します。",
                                                     "not exist [SenseMode(normal or fine)].",
                                                     "it seems old version parameter list. normal sense mode asume",
                                                     "パラメータを確認しました。"}));
  EXPECT_EQ(out.block, p.block);
}

TEST(ParameterValidation, LevelRangeOnlyKeepsTheGeometryAndSpan) {
  OpenedPair p;
  // Setting up a new geometry would put the offset back to 0, so a surviving value shows that this
  // path did not.
  p.wave.m_spanOffset = 1234;
  const ValidationOutcome out = p.Validate(Replace(p.block, "[-160.0,0.0]", "[-100.0,0.0]"));
  EXPECT_EQ(out.kind, ValidationOutcome::kAccepted);
  EXPECT_TRUE(out.rangesChanged);
  EXPECT_EQ(p.wave.m_dbLow, -100.0);
  EXPECT_EQ(p.wave.m_spanOffset, 1234);
  EXPECT_NE(out.block.find("[dBRnage]=[-100.0,0.0] "), std::string::npos);
}

TEST(ParameterValidation, TooManyFramesAreReducedAndGeometryIsNew) {
  OpenedPair p;
  p.wave.m_spanOffset = 99;
  const ValidationOutcome out =
      p.Validate(Replace(Replace(p.block, "[RepeatTimes]=853", "[RepeatTimes]=5000"), "= normal", "= fine"));
  ASSERT_EQ(out.kind, ValidationOutcome::kAcceptedNewGeometry);
  EXPECT_EQ(p.work.m_frameCount, 853);  // (441000 - 4096 - 1) / 512
  // The frame count ends at its old 853, so the mode is the edit that still differs from the old
  // geometry.
  EXPECT_EQ(p.work.m_senseMode, 1);
  EXPECT_EQ(p.wave.m_spanOffset, 0);
  // The span can move by what it leaves over, here 680 samples.
  EXPECT_EQ(p.wave.m_maxSpanOffset, 441000 - 440320);
  EXPECT_EQ(out.messages.back(), "need re-calculation memory  0 - 0.000[s]   moved.");
  EXPECT_NE(out.block.find("[SenseMode(normal or fine)]= fine \n"), std::string::npos);
  EXPECT_NE(out.block.find("[RepeatTimes]=853 "), std::string::npos);
}

TEST(ParameterValidation, NoiseChangeRebuildsWithoutTheMovedLine) {
  OpenedPair p;
  // The spaces are trimmed before parsing, and the value is written back with ten decimals.
  const ValidationOutcome out = p.Validate(Replace(p.block, "0.0005000000", " 0.001 "));
  ASSERT_EQ(out.kind, ValidationOutcome::kAcceptedNewGeometry);
  EXPECT_EQ(out.messages.back(), "パラメータを確認しました。");
  EXPECT_EQ(p.wave.m_noiseParameter, 0.001f);
  EXPECT_NE(out.block.find("[NoiseParameter]=0.0010000000 "), std::string::npos);
}
