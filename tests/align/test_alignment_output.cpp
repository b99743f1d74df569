// Script lines written into a transcript by the aligner come back from the
// transcript import as the very text of the script, whatever they hold.
#include <gtest/gtest.h>

#include "align/alignment_output.h"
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
