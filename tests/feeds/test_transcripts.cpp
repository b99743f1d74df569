// Transcripts in the four formats of the podcast namespace, and the memos the
// timed ones make.
#include <gtest/gtest.h>

#include "feeds/cue_memos.h"
#include "feeds/transcript_cues.h"
#include "memos/content_tags.h"

using namespace kivrel;

namespace {

// Checks the path from a transcript document to memos: each timed format is read into cues,
// fragments are joined into sentences, and cues become script lines and memos placed in a sound.
// One expected list is shared by the three timed formats, so they must agree on times, speakers
// and text. The sound described here is ten seconds long and gives the memo test its sample rate
// and its end. Untimed documents yield only lines, and the last table covers recognising the
// format.
TranscriptSound TenSeconds() {
  TranscriptSound s;
  s.sampleRate = 44100;
  s.bitsPerSample = 16;
  s.channelCount = 1;
  // Ten seconds at 44100 samples each; the memo test counts on a cue that starts at 9.5 s and runs
  // past this end.
  s.totalSamples = 441000;
  s.maxExecutionSize = 441000;
  s.freqHigh = 8000;
  return s;
}

struct Expected {
  double start, end;
  std::string speaker, text;
};

// The size is checked first and fatally, so the loop never indexes past the cues. A fatal
// assertion leaves only this helper, not the calling test, and needs the void return type.
void ExpectCues(const CueRead& read, const std::vector<Expected>& expected) {
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.cues.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(read.cues[i].start_s, expected[i].start, 1e-9) << i;
    EXPECT_NEAR(read.cues[i].end_s, expected[i].end, 1e-9) << i;
    EXPECT_EQ(read.cues[i].speaker, expected[i].speaker) << i;
    EXPECT_EQ(read.cues[i].text, expected[i].text) << i;
  }
}

}  // namespace

TEST(TranscriptCues, TheThreeTimedFormatsGiveTheSameCues) {
  const std::vector<Expected> expected = {{1.5, 3.25, "Ann", "Hello & welcome."},
                                          {3.5, 5.0, "Bob", "Thanks, Ann."},
                                          {3723.0, 3724.5, "", "Late line"}};
  // The NOTE block contains a timing line and must still be skipped whole. Hours may be left out
  // of a time, the cue name "intro" is not text, and the cue whose start equals its end is
  // dropped. Voice tags give the speaker; other tags vanish, and a line break becomes a space.
  ExpectCues(ReadWebVtt("\xEF\xBB\xBFWEBVTT - a show\r\nKind: captions\r\n\r\nNOTE a comment\r\nwith 00:00:00.000 --> 00:00:01.000\r\n\r\n"
                        "intro\r\n00:01.500 --> 00:03.250 align:start\r\n<v Ann>Hello &amp;\r\n<i>welcome</i>.</v>\r\n\r\n"
                        "00:00:03.500 --> 00:00:05.000\r\n<v.loud Bob>Thanks, Ann.\r\n\r\n"
                        "00:00:06.000 --> 00:00:06.000\r\nzero length\r\n\r\n"
                        "01:02:03.000 --> 01:02:04.500\r\n<c.yellow>Late</c> <00:01:02.500>line\r\n"),
             expected);
  ExpectCues(ReadSrt("1\n00:00:01,500 --> 00:00:03,250\n<v Ann>Hello &amp; welcome.\n\n2\n00:00:03,500 --> 00:00:05,000\n"
                     "<v Bob>{\\an8}Thanks,\nAnn.\n\n3\n01:02:03,000 --> 01:02:04,500\nLate line"),
             expected);
  // Times may be numbers or clock strings, even within one segment. Segments that end before they
  // start, lack an end or a body, or are not objects are left out without spoiling the rest.
  ExpectCues(ReadTranscriptJson(R"({"version":"1.0.0","segments":[
      {"speaker":"Ann","startTime":1.5,"endTime":3.25,"body":"Hello &amp; welcome."},
      {"speaker":"Bob","startTime":"00:00:03.500","endTime":5,"body":"Thanks, Ann."},
      {"startTime":9,"endTime":8,"body":"backwards"},
      {"startTime":3723,"endTime":3724.5,"body":"Late line"},
      {"startTime":1,"body":"no end"}, 7, {"startTime":1,"endTime":2}]})"),
             expected);
}

TEST(TranscriptCues, BrokenDocumentsAreRefusedWithTheReason) {
  // Cues in SRT form without the WEBVTT header are not taken for WebVTT.
  EXPECT_FALSE(ReadWebVtt("1\n00:00:01,000 --> 00:00:02,000\nx\n").ok);
  EXPECT_FALSE(ReadSrt("no cues here\n").ok);
  for (const char* json : {"", "[1,2]", "{\"segments\": 3}", "{\"segments\": [", "{\"segments\": []}"})
    EXPECT_FALSE(ReadTranscriptJson(json).ok) << json;
  // A valid header is not enough: the only cue has an unreadable end time, so nothing is left to
  // return.
  EXPECT_FALSE(ReadWebVtt("WEBVTT\n\n00:00:01.000 --> x\ntext\n").ok);
}

TEST(TranscriptCues, FragmentsAndWordsAreJoinedIntoSentences) {
  std::vector<TranscriptCue> words;
  const char* text[] = {"So", "this", "is", "it.", "Next", "one?", "After", "a", "pause"};
  double t = 0;
  for (const char* w : text) {
    words.push_back({t, t + 0.3, "Ann", w});
    // Words last 0.3 s and normally start 0.4 s apart, leaving gaps of 0.1 s. After "a" the next
    // one starts 3 s later, a gap of 2.7 s, which must split the line even without a full stop.
    t += (std::string(w) == "a") ? 3.0 : 0.4;
  }
  // This follows "pause" after only 0.1 s and no full stop, so the change of speaker alone has to
  // start a new line.
  words.push_back({t, t + 0.5, "Bob", "Other speaker"});
  const std::vector<TranscriptCue> joined = JoinIntoSentences(words);
  ASSERT_EQ(joined.size(), 5u);
  EXPECT_EQ(joined[0].text, "So this is it.");
  // "it." is the fourth word: it starts at 1.2 s and ends at 1.5 s, and the joined cue takes its
  // end.
  EXPECT_NEAR(joined[0].end_s, 1.5, 1e-9);
  EXPECT_EQ(joined[1].text, "Next one?");
  EXPECT_EQ(joined[2].text, "After a");  // a long pause ends the line
  EXPECT_EQ(joined[3].text, "pause");
  EXPECT_EQ(joined[4].speaker, "Bob");
}

TEST(TranscriptCues, TimedCuesBecomeOneMemoEachAtTheirTimes) {
  const std::vector<TranscriptCue> cues = {
      {1.5, 3.25, "Ann", "Hello and welcome."}, {3.5, 5.0, "", "Thanks."}, {9.5, 12.0, "", "Past the end."}};
  const std::vector<std::string> lines = ScriptLinesForCues(cues);
  EXPECT_EQ(lines, (std::vector<std::string>{"Ann: Hello and welcome.", "Thanks.", "Past the end."}));
  const std::vector<Memo> memos = MemosForCues(cues, TenSeconds(), nullptr);
  // The third cue ends past the sound but starts inside it: kept, cut at the end.
  ASSERT_EQ(memos.size(), 3u);
  // Starts are seconds times 44100: 1.5 gives 66150, 3.5 gives 154350 and 9.5 gives 418950. A
  // piece is the script line, then the first and last character counted from 1. "Ann: " takes
  // five, so her words run from 6 to 23, while lines without a speaker start at 1.
  const struct {
    int startSample;
    std::string title, piece;
  } expected[] = {{66150, "Ann: Hello and welcome.", "[EslScript]=1 6 23"},
                  {154350, "Thanks.", "[EslScript]=2 1 7"},
                  {418950, "Past the end.", "[EslScript]=3 1 13"}};
  for (size_t i = 0; i < memos.size(); ++i) {
    const Memo& m = memos[i];
    EXPECT_EQ(m.m_param.m_startPos + m.m_param.m_spanOffset, expected[i].startSample) << i;
    ASSERT_EQ(m.m_items.size(), 2u);
    EXPECT_EQ(m.m_items[0].m_content, expected[i].title);
    EXPECT_EQ(m.m_items[1].m_content, expected[i].piece);
  }
}

TEST(TranscriptCues, UntimedTranscriptsGiveTheirLines) {
  // Headings, paragraphs, list items and <br> each end a line, runs of spaces shrink to one, and
  // script content is not text.
  EXPECT_EQ(TranscriptTextLines("<html><body><h1>Episode 1</h1><p>First   line.<br>Second line.</p>"
                                "<script>var x;</script><ul><li>Third &amp; last</li></ul></body></html>",
                                TranscriptFormat::kHtml),
            (std::vector<std::string>{"Episode 1", "First line.", "Second line.", "Third & last"}));
  // CRLF and a lone CR both end a line; blank lines and outer spaces are dropped.
  EXPECT_EQ(TranscriptTextLines("\xEF\xBB\xBFOne.\r\n\r\n  Two.  \rThree.", TranscriptFormat::kText),
            (std::vector<std::string>{"One.", "Two.", "Three."}));
  // Each row supplies just one clue beyond a neutral address: the declared type, the extension, or
  // the first characters. The extension is matched without regard to case and with the query
  // ignored, as in "t.VTT?a=1".
  const struct {
    const char *type, *url, *start;
    TranscriptFormat format;
  } formats[] = {{"text/vtt", "", "", TranscriptFormat::kWebVtt},
                 {"application/x-subrip", "", "", TranscriptFormat::kSrt},
                 {"application/srt", "", "", TranscriptFormat::kSrt},
                 {"application/json", "", "", TranscriptFormat::kJson},
                 {"text/html", "", "", TranscriptFormat::kHtml},
                 {"text/plain", "", "", TranscriptFormat::kText},
                 {"", "https://x/t.VTT?a=1", "", TranscriptFormat::kWebVtt},
                 {"", "https://x/t", "WEBVTT\n", TranscriptFormat::kWebVtt},
                 {"", "https://x/t", "1\n00:00:01,000 --> 00:00:02,000\n", TranscriptFormat::kSrt},
                 {"", "https://x/t", "{\"segments\":[]}", TranscriptFormat::kJson},
                 {"", "https://x/t", "<p>Hi</p>", TranscriptFormat::kHtml}};
  for (const auto& f : formats)
    EXPECT_EQ(TranscriptFormatOf(f.type, f.url, f.start), f.format) << f.type << " " << f.url;
}
