// Memo files: byte-exact reading and writing of what the Windows program
// wrote, the reader's tolerance of damaged files, and the save procedure with
// its question, temporary file and replacement.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "memo_test_util.h"
#include "memos/memo_file.h"
#include "memos/memo_messages.h"
#include "memos/open_kind.h"
#include "platform/file_util.h"

using namespace kivrel;
using namespace kivrel_test;
namespace msg = kivrel::memo_messages;

namespace {

// One record in the file's layout (CP932 text, CR LF).
std::string Record(const std::string& content, const std::string& priority, const std::string& numbers) {
  return Sjis(content) + "\r\n" + Sjis(priority) + "\r\n" + numbers;
}
const std::string kZeros = "0\r\n0\r\n0\r\n0\r\n0.000000\r\n0.000000\r\n";

MemoList Parse(const std::string& bytes, MemoParseResult* result = nullptr) {
  MemoList list;
  const MemoParseResult r = ParseMemoFile(bytes, &list);
  if (result) *result = r;
  return list;
}

// A memo of a title and further items, as the add command makes them.
Memo SimpleMemo(int number, const std::vector<std::string>& texts) {
  Memo m;
  m.m_param.m_content = "    ///// wave file parameter /////     \n[SampleFreq]=44100 ";
  m.m_param.m_executionSize = 441000;
  m.m_param.m_memoNo = number;
  m.m_marker.m_content = kMarkerText;
  m.m_marker.m_memoNo = number;
  for (size_t i = 0; i < texts.size(); ++i) {
    CArchMemo item;
    item.m_content = texts[i];
    item.m_memoNo = number;
    item.m_itemNo = int32_t(i);
    m.m_items.push_back(item);
  }
  return m;
}

class MemoFileTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  CollectedLog log;
  ScriptedPrompter prompter;
  std::string sound = dir.Path("talk.wav");
  std::string wmo = dir.Path("talk.wmo");
  std::string txt = dir.Path("talk.txt");

  SaveOutcome Save(MemoList& list, int* kind) { return SaveMemoFile(sound, kind, list, prompter, log.Sink()); }
  // The temporary files a save leaves beside the memo file.
  std::vector<std::string> Temps() const { return PathsStartingWith(TemporaryPrefixFor(wmo)); }
  MemoReadResult Read(MemoList& list, int kind) { return ReadMemoFile(sound, kind, {1000, 100}, list, log.Sink()); }
};

}  // namespace

TEST(MemoFileFormat, WindowsFileReadsAndWritesBackByteForByte) {
  const std::string bytes = ReadBytes(Fixture("talk.wmo"));
  ASSERT_FALSE(bytes.empty());
  MemoParseResult result;
  const MemoList list = Parse(bytes, &result);
  ASSERT_TRUE(result.headerOk);
  ASSERT_TRUE(result.complete);
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(SerializeMemoFile(list), bytes);

  const Memo& first = list.At(0);
  EXPECT_EQ(first.m_items.at(0).m_content, "彼は「Ｈｅｌｌｏ」と言った。\n二行目　全角スペース");
  EXPECT_EQ(first.m_items.at(2).m_content, "[SoundMemo]=20240105-213344 ");
  EXPECT_EQ(first.m_items.at(2).m_itemNo, 2);
  EXPECT_EQ(first.m_param.m_content.find("&#xD;"), std::string::npos);
  EXPECT_NE(first.m_param.m_content.find("\n[SsftSize]=4096"), std::string::npos);
  EXPECT_EQ(first.m_param.m_spanOffset, 12288);
  EXPECT_FLOAT_EQ(first.m_items.at(0).m_xRatio, 0.4125f);
  EXPECT_EQ(first.m_items.at(0).m_freq, 7521);

  EXPECT_EQ(list.At(1).m_items.at(1).m_content, "①Ⅱ№ ～ 髙﨑 [ImageMemo]=pic.png");
  EXPECT_EQ(list.At(1).m_items.at(0).m_content, "ｶﾀｶﾅ半角 and ASCII ~\\");
  const int priorities[] = {0, 2, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.At(size_t(i)).Priority(), priorities[i]);
    EXPECT_EQ(list.At(size_t(i)).m_marker.m_content, "▲");
    EXPECT_EQ(list.At(size_t(i)).m_param.m_memoNo, i);
  }
  EXPECT_EQ(result.memoExecutionSize, 441000);
}

TEST(MemoFileFormat, EmptyListIsTwoLines) {
  EXPECT_EQ(SerializeMemoFile(MemoList()), "Ver. 4.00\r\n0\r\n");
  MemoParseResult result;
  EXPECT_TRUE(Parse("Ver. 4.00\r\n0\r\n", &result).Empty());
  EXPECT_TRUE(result.complete);
}

TEST(MemoFileFormat, LineBreaksTravelAsEntityAndComeBack) {
  MemoList list;
  list.Append(SimpleMemo(0, {"first\nsecond"}));
  const std::string bytes = SerializeMemoFile(list);
  EXPECT_NE(bytes.find("first&#xD;second\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("[SampleFreq]=44100 \r\n"), std::string::npos);
  const MemoList back = Parse(bytes);
  EXPECT_EQ(back.At(0).m_items.at(0).m_content, "first\nsecond");
  EXPECT_EQ(back.At(0).m_param.m_content, list.At(0).m_param.m_content);
  // What the Windows program wrote for a line break, wherever it stands.
  EXPECT_EQ(Parse("Ver. 4.00\r\n1\r\n" + Record("p", "", kZeros) + Record("m", "", kZeros) + "1\r\n" +
                  Record("a&#xD;&#xD;b&#xD;", "", kZeros))
                .At(0)
                .m_items.at(0)
                .m_content,
            "a\n\nb\n");
}

// Each text as one stored line: CP932 text keeps the bytes the Windows program
// writes; what CP932 cannot hold, and an '&' that would read as a reference,
// travel as character references; everything comes back as typed.
TEST(MemoFileFormat, EveryTextComesBackAndCp932TextKeepsItsBytes) {
  const struct {
    std::string text;    // UTF-8, as typed
    std::string stored;  // the line's bytes, without CR LF
  } cases[] = {
      {"podcast は英語で", Sjis("podcast は英語で")},
      {"①Ⅱ№ ～ 髙﨑　全角", Sjis("①Ⅱ№ ～ 髙﨑　全角")},
      {"[pɑ́dkæ̀st]", "[p&#x251;&#x301;dk&#xE6;&#x300;st]"},
      {"café 😀", "caf&#xE9; &#x1F600;"},
      {"Tom & Jerry &amp; &#; &#x; &#xZZ;", "Tom & Jerry &amp; &#; &#x; &#xZZ;"},
      {"&#x41; &#x3042; &#x0251; &#x251", "&#x41; &#x3042; &#x0251; &#x251"},  // never written as references
      {"typed &#xD; by hand", "typed &#x26;#xD; by hand"},
      {"&#x251; and &#x26;", "&#x26;#x251; and &#x26;#x26;"},
      {"&&#xE6;\n&", "&&#x26;#xE6;&#xD;&"},
      {"æ&#xD;", "&#xE6;&#x26;#xD;"},
  };
  for (const auto& c : cases) {
    MemoList list;
    list.Append(SimpleMemo(0, {c.text}));
    const std::string bytes = SerializeMemoFile(list);
    EXPECT_NE(bytes.find("\r\n" + c.stored + "\r\n"), std::string::npos) << c.text;
    const MemoList back = Parse(bytes);
    ASSERT_EQ(back.Count(), 1u) << c.text;
    EXPECT_EQ(back.At(0).m_items.at(0).m_content, c.text);
    EXPECT_EQ(SerializeMemoFile(back), bytes) << c.text;
  }
}

// Every text of up to four pieces that could be taken for references, as
// typed: each comes back as it was (the escaping of '&' is never ambiguous).
TEST(MemoFileFormat, TextsMadeOfReferencePiecesComeBackAsTyped) {
  const std::vector<std::string> pieces = {"&", "#x", "D;", "26;", "251;", "E6", "0", ";", "\n", "ɑ", "ア", "&#x"};
  std::vector<std::string> texts, level = {""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const std::string& text : level)
      for (const std::string& piece : pieces) longer.push_back(text + piece);
    texts.insert(texts.end(), longer.begin(), longer.end());
    level = std::move(longer);
  }
  MemoList list;
  list.Append(SimpleMemo(0, texts));
  const MemoList back = Parse(SerializeMemoFile(list));
  ASSERT_EQ(back.Count(), 1u);
  ASSERT_EQ(back.At(0).m_items.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(back.At(0).m_items[i].m_content, texts[i]);
}

TEST(MemoFileFormat, LfOnlyFilesReadTheSameAndAreWrittenWithCrLf) {
  const std::string crlf = ReadBytes(Fixture("talk.wmo"));
  std::string lf;
  for (char c : crlf)
    if (c != '\r') lf += c;
  const MemoList fromLf = Parse(lf);
  EXPECT_EQ(fromLf, Parse(crlf));
  EXPECT_EQ(SerializeMemoFile(fromLf), crlf);
}

TEST(MemoFileFormat, MarkerTextIsDroppedAndItsPriorityKept) {
  const std::string bytes = "Ver. 4.00\r\n1\r\n" + Record("block", "", kZeros) + Record("anything", "2", kZeros) +
                            "1\r\n" + Record("title", "", kZeros);
  const MemoList list = Parse(bytes);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.At(0).m_marker.m_content, "▲");
  EXPECT_EQ(list.At(0).Priority(), 2);
}

TEST(MemoFileFormat, ItemsAreRenumberedByPosition) {
  Memo m = SimpleMemo(5, {"title", "one", "two", "three"});
  m.m_items.erase(m.m_items.begin() + 2);  // items 0, 1, 3
  MemoList list;
  list.Append(m);
  const MemoList back = Parse(SerializeMemoFile(list));
  ASSERT_EQ(back.At(0).m_items.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back.At(0).m_items.at(size_t(i)).m_itemNo, i);
  EXPECT_EQ(back.At(0).m_items.at(2).m_content, "three");
  EXPECT_EQ(back.At(0).m_marker.m_memoNo, 0);
}

TEST(MemoFileFormat, FirstLineNeedsVerWithinNineteenCharacters) {
  const struct {
    std::string line;
    bool accepted;
  } cases[] = {
      {"Ver. 4.00", true},
      {"Ver. 9.99 beta", true},
      {"old Ver.", true},
      {"123456789012345Ver.", true},   // ends at the 19th character
      {"1234567890123456Ver.", false},  // reaches the 20th
      {"Ver. 4.00 and a long remark", false},  // the rest would be read as the count
      {"ver. 4.00", false},
      {"", false},
  };
  for (const auto& c : cases) {
    MemoParseResult result;
    Parse(c.line + "\r\n0\r\n", &result);
    EXPECT_EQ(result.headerOk, c.accepted) << c.line;
  }
}

// A count that cannot be read is no file of memos, never a file of none.
TEST(MemoFileFormat, UnreadableCountsAreNotTakenForZero) {
  const std::string memo = Record("p", "", kZeros) + Record("m", "", kZeros);
  const struct {
    std::string bytes;
    bool countOk;
    size_t memos;
  } cases[] = {
      {"Ver. 4.00\r\nx\r\n" + memo + "0\r\n", false, 0},
      {"Ver. 4.00\r\n-1\r\n" + memo + "0\r\n", false, 0},
      {"Ver. 4.00\r\n+1\r\n" + memo + "0\r\n", false, 0},
      {"Ver. 4.00\r\n1x\r\n" + memo + "0\r\n", false, 0},
      {"Ver. 4.00\r\n99999999999\r\n" + memo + "0\r\n", false, 0},
      {"Ver. 4.00\r\n", false, 0},
      {"Ver. 4.00\r\n1\r" + memo + "0\r\n", false, 0},  // a lone CR ends no line
      {"Ver. 4.00\r\n  2\n" + memo + "1\r\n" + Record("t", "", kZeros) + memo + "oops\r\n", true, 1},
      {"Ver. 4.00\r\n2\r\n" + memo + "-1\r\n" + memo + "0\r\n", true, 0},
  };
  for (const auto& c : cases) {
    MemoParseResult result;
    const MemoList list = Parse(c.bytes, &result);
    EXPECT_TRUE(result.headerOk) << c.bytes;
    EXPECT_EQ(result.countOk, c.countOk) << c.bytes;
    EXPECT_FALSE(result.complete) << c.bytes;
    EXPECT_EQ(list.Count(), c.memos) << c.bytes;
  }
  // A file of CR-only lines has no first line the reader can end.
  MemoParseResult result;
  Parse("Ver. 4.00\r0\r", &result);
  EXPECT_FALSE(result.headerOk);
}

TEST(MemoFileFormat, NumbersAreTakenAsScanfTakesThem) {
  const struct {
    std::string text;
    int32_t value;
  } integers[] = {{"  42", 42}, {"+7", 7}, {"-3", -3},
                  {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
  for (const auto& c : integers) {
    const std::string bytes = "Ver. 4.00\r\n1\r\n" + Record("p", "", c.text + "\r\n0\r\n0\r\n0\r\n0.5\r\n0.5\r\n") +
                              Record("m", "", kZeros) + "0\r\n";
    MemoParseResult result;
    const MemoList list = Parse(bytes, &result);
    ASSERT_EQ(list.Count(), 1u) << c.text;
    EXPECT_EQ(list.At(0).m_param.m_executionSize, c.value) << c.text;
  }
  const struct {
    std::string text;
    float value;
  } reals[] = {{"0.412500", 0.4125f}, {"1e-3", 0.001f}, {"-.25", -0.25f}, {"7", 7.0f}, {"1e60", INFINITY}};
  for (const auto& c : reals) {
    const std::string bytes =
        "Ver. 4.00\r\n1\r\n" + Record("p", "", "0\r\n0\r\n0\r\n0\r\n" + c.text + "\r\n0\r\n") +
        Record("m", "", kZeros) + "0\r\n";
    const MemoList list = Parse(bytes);
    ASSERT_EQ(list.Count(), 1u) << c.text;
    EXPECT_EQ(list.At(0).m_param.m_xRatio, c.value) << c.text;
  }
  // Text after a number puts the lines out of step: the memo's item count is
  // then read from a text line, and the memo is not taken for an empty one.
  for (const std::string number : {"12abc", "x"}) {
    MemoParseResult outOfStep;
    EXPECT_TRUE(Parse("Ver. 4.00\r\n1\r\n" + Record("p", "", number + "\r\n0\r\n0\r\n0\r\n0.5\r\n0.5\r\n") +
                      Record("m", "", kZeros) + "0\r\n",
                      &outOfStep)
                    .Empty())
        << number;
    EXPECT_FALSE(outOfStep.complete) << number;
  }
  const MemoList nan = Parse("Ver. 4.00\r\n1\r\n" + Record("p", "", "0\r\n0\r\n0\r\n0\r\nnan\r\n0\r\n") +
                             Record("m", "", kZeros) + "0\r\n");
  EXPECT_TRUE(std::isnan(nan.At(0).m_param.m_xRatio));
}

TEST(MemoFileFormat, FileThatEndsEarlyKeepsTheCompleteMemos) {
  const std::string bytes = ReadBytes(Fixture("talk.wmo"));
  const MemoList full = Parse(bytes);
  // Cut the file at every byte: never more memos than fit, the ones kept as
  // in the full file, and damage reported whenever one is missing.
  for (size_t length = 0; length < bytes.size(); ++length) {
    MemoParseResult result;
    const MemoList part = Parse(bytes.substr(0, length), &result);
    ASSERT_LE(part.Count(), full.Count());
    if (!result.headerOk) continue;
    EXPECT_EQ(result.complete, part.Count() == full.Count()) << length;
    for (size_t i = 0; i < part.Count(); ++i) {
      EXPECT_EQ(part.At(i).m_items.size(), full.At(i).m_items.size()) << length;
      EXPECT_EQ(part.At(i).m_param.m_content, full.At(i).m_param.m_content) << length;
    }
  }
}

TEST(MemoFileFormat, ClaimingMoreMemosThanItHoldsEndsAtTheEndOfTheFile) {
  std::string bytes = ReadBytes(Fixture("talk.wmo"));
  bytes.replace(bytes.find("\r\n3\r\n"), 5, "\r\n2000000000\r\n");
  // And an item count far beyond the file in the last memo.
  bytes.replace(bytes.rfind("\r\n1\r\n"), 5, "\r\n2000000000\r\n");
  MemoParseResult result;
  const MemoList list = Parse(bytes, &result);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(list.Count(), 2u);
}

TEST_F(MemoFileTest, ReadsAndSavesTheSameBytes) {
  const std::string original = ReadBytes(Fixture("talk.wmo"));
  ASSERT_TRUE(WriteBytes(wmo, original));
  MemoList list;
  const MemoReadResult read = Read(list, kOpenMemoFile);
  ASSERT_TRUE(read.read);
  EXPECT_FALSE(read.damaged);
  EXPECT_EQ(read.path, wmo);
  EXPECT_EQ(read.memoExecutionSize, 441000);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{wmo + " : メモ を読み込みました。"});
  // Markers for a 1000 x 100 strip, from the stored ratios, with the memo's priority.
  ASSERT_EQ(read.markers.size(), 3u);
  EXPECT_EQ(read.markers[1], (MarkerPlacement{472, 25, 1, 0, 2}));
  EXPECT_EQ(read.markers[2], (MarkerPlacement{666, 50, 2, 0, 1}));

  log.lines.clear();
  int kind = kOpenMemoFile;
  EXPECT_EQ(Save(list, &kind), SaveOutcome::kSaved);
  EXPECT_TRUE(list.UnreadMemoFile().empty());
  EXPECT_EQ(ReadBytes(wmo), original);
  EXPECT_TRUE(Temps().empty());
  EXPECT_TRUE(prompter.Asked().empty());
  EXPECT_EQ(log.Texts(), std::vector<std::string>{wmo + " メモ を保存しました。"});
}

TEST_F(MemoFileTest, OpenKindChoosesTheFileRead) {
  const std::string wmoBytes = "Ver. 4.00\r\n0\r\n";
  const std::string txtBytes = "Ver. 4.00\r\n1\r\n" + Record("p", "", kZeros) + Record("m", "", kZeros) + "0\r\n";
  const struct {
    bool haveWmo, haveTxt;
    int kind;
    int memos;  // -1: nothing read
  } cases[] = {
      {true, true, kOpenSound, 0},       {false, true, kOpenSound, 1},   {false, false, kOpenSound, -1},
      {true, true, kOpenMemoFile, 0},    {false, true, kOpenMemoFile, -1}, {true, true, kOpenOldMemo, 1},
      {true, false, kOpenOldMemo, -1},   {true, true, kOpenTranscript, -1},
  };
  for (const auto& c : cases) {
    std::remove(wmo.c_str());
    std::remove(txt.c_str());
    if (c.haveWmo) WriteBytes(wmo, wmoBytes);
    if (c.haveTxt) WriteBytes(txt, txtBytes);
    MemoList list;
    list.Append(SimpleMemo(0, {"old"}));  // whatever was open before is gone either way
    log.lines.clear();
    const MemoReadResult r = Read(list, c.kind);
    EXPECT_EQ(r.read, c.memos >= 0) << c.haveWmo << c.haveTxt << c.kind;
    EXPECT_EQ(int(list.Count()), std::max(c.memos, 0));
    if (c.memos < 0) {
      EXPECT_EQ(log.Texts(), std::vector<std::string>{msg::kCannotRead});
    }
  }
}

TEST_F(MemoFileTest, RejectedFirstLineLeavesNoMemos) {
  WriteBytes(wmo, "memo file\r\n1\r\n" + Record("p", "", kZeros) + Record("m", "", kZeros) + "0\r\n");
  MemoList list;
  list.Append(SimpleMemo(0, {"old"}));
  EXPECT_FALSE(Read(list, kOpenMemoFile).read);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(log.Texts(), std::vector<std::string>{msg::kInvalidContent});
}

TEST_F(MemoFileTest, DamagedFileKeepsCompleteMemosAndSaysSo) {
  const std::string bytes = ReadBytes(Fixture("talk.wmo"));
  WriteBytes(wmo, bytes.substr(0, bytes.size() - 30));
  MemoList list;
  const MemoReadResult r = Read(list, kOpenMemoFile);
  EXPECT_TRUE(r.read);
  EXPECT_TRUE(r.damaged);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(r.markers.size(), 2u);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{msg::kInvalidContent});
}

// Whatever a memo file holds that the reader could not take in, it may hold
// memos: saving (the command or the one after a take) replaces it only when
// the learner says so.
TEST_F(MemoFileTest, AMemoFileThatCouldNotBeReadIsReplacedOnlyWhenTheLearnerAgrees) {
  const std::string whole = ReadBytes(Fixture("talk.wmo"));
  const struct {
    const char* name;
    std::string bytes;
    const char* logged;
    size_t memos;
  } cases[] = {
      {"count not a number", "Ver. 4.00\r\nthree\r\n" + whole.substr(14), msg::kInvalidContent, 0},
      {"negative count", "Ver. 4.00\r\n-3\r\n" + whole.substr(14), msg::kInvalidContent, 0},
      {"long first line", "Ver. 4.00 (c) a learner's notes\r\n" + whole.substr(11), msg::kInvalidContent, 0},
      {"ends early", whole.substr(0, whole.size() - 30), msg::kInvalidContent, 2},
      {"first line without Ver.", "memos\r\n" + whole.substr(11), msg::kInvalidContent, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(wmo, c.bytes);
    MemoList list;
    log.lines.clear();
    Read(list, kOpenSound);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{c.logged});
    EXPECT_EQ(list.Count(), c.memos);
    EXPECT_EQ(list.UnreadMemoFile(), wmo);
    list.Append(SimpleMemo(7, {"added after opening"}));

    int kind = kOpenSound;
    prompter.AddAnswer(PromptAnswer::kNo);
    EXPECT_EQ(Save(list, &kind), SaveOutcome::kDeclined);
    ASSERT_FALSE(prompter.Asked().empty());
    EXPECT_EQ(prompter.Asked().back().caption, "Confirm to overwrite");
    EXPECT_EQ(prompter.Asked().back().message, wmo + msg::kUnreadOverwriteQuestion);
    EXPECT_EQ(ReadBytes(wmo), c.bytes);
    EXPECT_TRUE(Temps().empty());

    const size_t asked = prompter.Asked().size();
    prompter.AddAnswer(PromptAnswer::kYes);
    EXPECT_EQ(Save(list, &kind), SaveOutcome::kSaved);
    EXPECT_EQ(ReadBytes(wmo), SerializeMemoFile(list));
    EXPECT_EQ(Save(list, &kind), SaveOutcome::kSaved);  // the file now is the learner's list
    EXPECT_EQ(prompter.Asked().size(), asked + 1);
  }
  // Nothing to ask about when there is no file, or when it was read whole.
  std::remove(wmo.c_str());
  MemoList list;
  Read(list, kOpenSound);
  EXPECT_TRUE(list.UnreadMemoFile().empty());
  EXPECT_EQ(prompter.Unexpected(), 0);
}

// A FIFO (or any other file that is not a regular one) named like a memo file
// is not opened: reading would wait for a writer for ever.
TEST_F(MemoFileTest, AFifoNamedLikeAMemoFileIsNotReadAndNotReplaced) {
  ASSERT_EQ(mkfifo(wmo.c_str(), 0644), 0);
  MemoList list;
  EXPECT_FALSE(Read(list, kOpenMemoFile).read);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{msg::kCannotRead});
  EXPECT_EQ(list.UnreadMemoFile(), wmo);

  // With the old memo text beside it, that is read instead; saving still asks.
  const std::string txtBytes = "Ver. 4.00\r\n1\r\n" + Record("p", "", kZeros) + Record("m", "", kZeros) + "0\r\n";
  WriteBytes(txt, txtBytes);
  log.lines.clear();
  EXPECT_TRUE(Read(list, kOpenSound).read);
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.UnreadMemoFile(), wmo);
  int kind = kOpenSound;
  prompter.AddAnswer(PromptAnswer::kYes);
  EXPECT_EQ(Save(list, &kind), SaveOutcome::kFailed);  // not a file that can be replaced
  struct stat st;
  ASSERT_EQ(lstat(wmo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  for (const std::string& t : Temps()) std::remove(t.c_str());

  std::string bytes;
  EXPECT_FALSE(ReadWholeFile(wmo, &bytes));
  EXPECT_FALSE(CanOpenForReading(wmo));
  EXPECT_FALSE(ReadWholeFile("/dev/zero", &bytes));  // a device would never end
  EXPECT_EQ(OpenRegularFileForReading(dir.Root()), -1);
}

// The temporary file of a save is a new hidden file: no other episode's memo
// file ("talk-0.wmo" belongs to "talk-0.wav") is ever written or removed.
TEST_F(MemoFileTest, SavingTouchesNoOtherEpisodesFile) {
  const std::string other = dir.Path("talk-0.wmo");
  const std::string otherBytes = ReadBytes(Fixture("talk.wmo"));
  WriteBytes(other, otherBytes);
  WriteBytes(wmo, "Ver. 4.00\r\n0\r\n");
  chmod(wmo.c_str(), 0640);
  MemoList list;
  list.Append(SimpleMemo(0, {"mine"}));
  int kind = kOpenMemoFile;
  EXPECT_EQ(Save(list, &kind), SaveOutcome::kSaved);
  EXPECT_EQ(ReadBytes(other), otherBytes);
  EXPECT_EQ(ReadBytes(wmo), SerializeMemoFile(list));
  EXPECT_TRUE(Temps().empty());
  struct stat st;
  ASSERT_EQ(stat(wmo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the learner's permissions stay
  EXPECT_EQ(TemporaryPrefixFor(wmo), dir.Path(".talk.wmo."));
}

TEST_F(MemoFileTest, NoSoundPathDoesNothing) {
  MemoList list;
  list.Append(SimpleMemo(0, {"kept"}));
  const MemoReadResult r = ReadMemoFile("", kOpenSound, {1000, 100}, list, log.Sink());
  EXPECT_FALSE(r.read);
  EXPECT_EQ(list.Count(), 1u);
  int kind = kOpenSound;
  EXPECT_EQ(SaveMemoFile("", &kind, list, prompter, log.Sink()), SaveOutcome::kNoSound);
  EXPECT_TRUE(log.lines.empty());
}

// "talk.WAV" reads and saves "talk.wmo", like any other episode.
TEST_F(MemoFileTest, CapitalExtensionReadsAndSavesBesideTheSound) {
  sound = dir.Path("talk.WAV");
  WriteBytes(wmo, "Ver. 4.00\r\n0\r\n");
  MemoList list;
  EXPECT_TRUE(Read(list, kOpenSound).read);
  log.lines.clear();
  int kind = kOpenSound;
  EXPECT_EQ(Save(list, &kind), SaveOutcome::kSaved);
  EXPECT_EQ(ReadBytes(wmo), "Ver. 4.00\r\n0\r\n");

  sound = dir.Path("talk.aiff");
  log.lines.clear();
  EXPECT_FALSE(Read(list, kOpenSound).read);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{msg::kNotWavExtension});
}

TEST_F(MemoFileTest, SavingOverAMemoFileAfterAnImportAsksFirst) {
  const std::string existing = "Ver. 4.00\r\n0\r\n";
  WriteBytes(wmo, existing);
  MemoList list;
  list.Append(SimpleMemo(0, {"imported"}));
  int kind = kOpenTranscript;

  prompter.AddAnswer(PromptAnswer::kNo);
  EXPECT_EQ(Save(list, &kind), SaveOutcome::kDeclined);
  ASSERT_EQ(prompter.Asked().size(), 1u);
  EXPECT_EQ(prompter.Asked()[0].caption, "Confirm to overwrite");
  EXPECT_EQ(prompter.Asked()[0].message,
            wmo + " is exist.\n current memo list is inported from .txt or .trn file.  \n Do you want to overwrite? ");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], std::make_pair(LogLevel::kStatus, std::string("quit to save")));
  EXPECT_EQ(ReadBytes(wmo), existing);
  EXPECT_EQ(kind, kOpenTranscript);

  log.lines.clear();
  prompter.AddAnswer(PromptAnswer::kOther);
  EXPECT_EQ(Save(list, &kind), SaveOutcome::kDeclined);
  EXPECT_EQ(log.lines.at(0), std::make_pair(LogLevel::kError, std::string("Unexpected choice, quit to save")));
  EXPECT_EQ(ReadBytes(wmo), existing);

  prompter.AddAnswer(PromptAnswer::kYes);
  EXPECT_EQ(Save(list, &kind), SaveOutcome::kSaved);
  EXPECT_EQ(kind, kOpenMemoFile);
  EXPECT_EQ(ReadBytes(wmo), SerializeMemoFile(list));
  EXPECT_EQ(Save(list, &kind), SaveOutcome::kSaved);
  EXPECT_EQ(prompter.Asked().size(), 3u);  // no question once agreed
  EXPECT_EQ(prompter.Unexpected(), 0);
}

TEST_F(MemoFileTest, ImportWithoutAMemoFileSavesWithoutAsking) {
  MemoList list;
  list.Append(SimpleMemo(0, {"from old text"}));
  for (int importedFrom : {kOpenOldMemo, kOpenTranscript}) {
    std::remove(wmo.c_str());
    int kind = importedFrom;
    EXPECT_EQ(Save(list, &kind), SaveOutcome::kSaved);
    EXPECT_EQ(kind, kOpenMemoFile);
  }
  // A sound opened with only its ".txt" beside it is kind 0: its first save writes the ".wmo" silently.
  std::remove(wmo.c_str());
  WriteBytes(txt, SerializeMemoFile(list));
  MemoList read;
  ASSERT_TRUE(Read(read, kOpenSound).read);
  int kind = kOpenSound;
  EXPECT_EQ(Save(read, &kind), SaveOutcome::kSaved);
  EXPECT_EQ(ReadBytes(wmo), ReadBytes(txt));
  EXPECT_TRUE(prompter.Asked().empty());
}

TEST_F(MemoFileTest, FailedSavesLeaveTheMemoFileAsItWas) {
  const std::string existing = ReadBytes(Fixture("talk.wmo"));
  MemoList list;
  list.Append(SimpleMemo(0, {"new"}));
  const struct {
    FileOp op;
    bool tempKept;  // a half-written copy is not kept; a complete one is, and the log says where
  } faults[] = {{FileOp::kCreate, false}, {FileOp::kWrite, false}, {FileOp::kReplace, true}};
  for (const auto& f : faults) {
    WriteBytes(wmo, existing);
    for (const std::string& t : Temps()) std::remove(t.c_str());
    log.lines.clear();
    {
      ScopedFileFault fault([&](FileOp op, const std::string&) { return op == f.op; });
      int kind = kOpenMemoFile;
      EXPECT_EQ(Save(list, &kind), SaveOutcome::kFailed);
    }
    EXPECT_EQ(ReadBytes(wmo), existing);
    ASSERT_EQ(Temps().size(), f.tempKept ? 1u : 0u);
    if (f.tempKept) {
      EXPECT_EQ(log.Texts(), (std::vector<std::string>{msg::kCannotSave, "save " + Temps()[0] + " , temporary"}));
      EXPECT_EQ(ReadBytes(Temps()[0]), SerializeMemoFile(list));
    } else {
      EXPECT_EQ(log.Texts(), std::vector<std::string>{msg::kCannotSave});
    }
  }
}

TEST_F(MemoFileTest, ReadOnlyMemoFileIsNotReplaced) {
  const std::string existing = "Ver. 4.00\r\n0\r\n";
  WriteBytes(wmo, existing);
  chmod(wmo.c_str(), 0444);
  MemoList list;
  list.Append(SimpleMemo(0, {"new"}));
  int kind = kOpenMemoFile;
  {
    // Root may write read-only files; the hook refuses as the system refuses others.
    ScopedFileFault fault([&](FileOp op, const std::string& path) { return op == FileOp::kWrite && path == wmo; });
    EXPECT_EQ(Save(list, &kind), SaveOutcome::kFailed);
  }
  // The complete copy waits beside it, and the log says where.
  ASSERT_EQ(Temps().size(), 1u);
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{msg::kCannotSave, "save " + Temps()[0] + " , temporary"}));
  EXPECT_EQ(ReadBytes(wmo), existing);
  EXPECT_EQ(ReadBytes(Temps()[0]), SerializeMemoFile(list));
}
