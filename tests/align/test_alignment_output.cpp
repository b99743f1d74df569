// Script lines written into a transcript by the aligner come back from the
// transcript import as the very text of the script, whatever they hold; and a
// script that cannot be the sound's is refused before any aligning.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "align/alignment_output.h"
#include "align/script_words.h"
#include "memos/transcript_import.h"
#include "platform/encoding.h"

using namespace kivrel;

TEST(TranscriptText, EveryScriptLineComesBackFromTheImportAsWritten) {
  const std::vector<std::string> script = {
      "3 1-2 Today we talk about coffee.",    // reads as the next label
      "2 0.5-1.0 a line that looks like an old label",
      "+4 2-3 signed", "-1 0-1 negative",
      "% of the class came late.",            // reads as a comment
      "%",
      "café, naïve, Ærø — “quotes” and ✓",    // outside CP932
      "日本語のせりふ　全角スペース",          // CP932 with a full-width space
      "two  spaces,\ttab and  more   blanks",
      "R&D and &amp; and &#x33; and &#xE9; and &#x;",  // what looks like a reference
      "emoji 😀 and ʃ",
      "3 apples",                             // a number that cannot be a label
  };
  Alignment alignment;
  for (size_t i = 0; i < script.size(); ++i) {
    AlignedLine line;
    line.line = int(i);
    line.placed = true;
    line.start_s = double(i);
    line.end_s = double(i) + 0.9;
    alignment.lines.push_back(line);
  }
  const std::string bytes = Utf8ToCp932(TranscriptText(alignment, script, 100.0));
  size_t lost = 0;
  Utf8ToCp932(TranscriptText(alignment, script, 100.0), &lost);
  EXPECT_EQ(lost, 0u) << "every character fits the transcript's code page";

  TranscriptSound sound;
  sound.sampleRate = 44100;
  sound.bitsPerSample = 16;
  sound.channelCount = 1;
  sound.totalSamples = 44100 * 100;
  sound.maxExecutionSize = 441000;
  MemoList list;
  std::vector<MarkerPlacement> markers;
  ASSERT_TRUE(ParseTranscript(bytes, sound, {1000, 100}, "t.trn", list, markers, nullptr));
  ASSERT_EQ(list.Count(), script.size());
  for (size_t i = 0; i < script.size(); ++i) {
    const Memo& memo = list.At(i);
    ASSERT_EQ(memo.m_items.size(), 1u) << script[i];
    EXPECT_EQ(memo.m_items[0].m_content, script[i] + " #" + std::to_string(i + 1));
  }
}

TEST(TranscriptText, PlainLinesAreWrittenAsTheyAre) {
  // What the Windows program and older versions wrote stays what it was.
  for (const char* plain : {"Today we talk about coffee.", "It's 3 o'clock, 50% off!", "日本語 and English"})
    EXPECT_EQ(TranscriptBodyText(plain), plain);
  EXPECT_EQ(TranscriptBodyText("3 1-2 Today"), "&#x33; 1-2 Today");
  EXPECT_EQ(TranscriptBodyText("%x"), " %x");
  EXPECT_EQ(TranscriptBodyText("café"), "caf&#xE9;");
}

TEST(ScriptProportion, AScriptThatCannotBeTheSoundsIsRefusedBeforeAligning) {
  const std::string sentence = "My brother lives in a small town near the sea.";  // 10 words
  std::string page;
  for (int i = 0; i < 300; ++i) page += sentence + " ";
  struct Case {
    std::vector<std::string> lines;
    double seconds;
    const char* refusal;  // the start of the message; empty: aligned
  } cases[] = {
      {{sentence, sentence}, 9.0, ""},
      {std::vector<std::string>(20, sentence), 9.0, "the script has 200 words, more than 9.0 s"},
      {std::vector<std::string>(500, sentence), 1800.0, ""},
      {{sentence, page}, 3600.0, "line 2 of the script has 3000 words"},
      {{}, 0.0, ""},
  };
  for (const Case& c : cases) {
    const std::string why = ScriptOutOfProportion(c.lines, c.seconds);
    EXPECT_EQ(why.substr(0, std::string(c.refusal).size()), c.refusal) << why;
    EXPECT_EQ(why.empty(), std::string(c.refusal).empty()) << why;
  }
}

TEST(ScriptProportion, AlignSaysSoAtOnceForAPagePastedAsOneLine) {
  // 0.9 MB on one line against a second of sound (the script reader cuts it
  // into pieces of its own; the pieces are still far too many words).
  const std::string dir = ::testing::TempDir() + "kivrel-proportion-" + std::to_string(::getpid());
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  std::string line;
  while (line.size() < 900000) line += "the cat sat on the mat ";
  std::ofstream(dir + "/script.txt") << line << "\n";
  {
    std::ofstream wav(dir + "/ep.wav", std::ios::binary);
    const uint32_t rate = 16000, bytes = 2 * rate;
    auto put = [&](uint32_t v, int n) { for (int i = 0; i < n; ++i) wav.put(char((v >> (8 * i)) & 0xFF)); };
    wav << "RIFF";
    put(36 + bytes, 4);
    wav << "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(2 * rate, 4), put(2, 2), put(16, 2);
    wav << "data";
    put(bytes, 4);
    for (uint32_t i = 0; i < rate; ++i) put(uint32_t(int16_t(3000 * std::sin(i * 0.05))) & 0xFFFF, 2);
  }
  const std::string err = dir + "/err.txt";
  const int status = std::system(("timeout 60 '" KIVREL_CLI "' align '" + dir + "/ep.wav' --script '" + dir +
                                  "/script.txt' --trn '" + dir + "/ep.trn' 2>'" + err + "'")
                                     .c_str());
  std::ifstream in(err);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(WEXITSTATUS(status), 1) << said;
  EXPECT_NE(said.find("the script has"), std::string::npos) << said;
  std::system(("rm -rf '" + dir + "'").c_str());
}
