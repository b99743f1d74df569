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
  std::string temp = dir.Path("talk-0.wmo");

  SaveOutcome Save(const MemoList& list, int* kind) { return SaveMemoFile(sound, kind, list, prompter, log.Sink()); }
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
  list.Append(SimpleMemo(0, {"first\nsecond", "typed &#xD; by hand"}));
  const std::string bytes = SerializeMemoFile(list);
  EXPECT_NE(bytes.find("first&#xD;second\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("[SampleFreq]=44100 \r\n"), std::string::npos);
  const MemoList back = Parse(bytes);
  EXPECT_EQ(back.At(0).m_items.at(0).m_content, "first\nsecond");
  EXPECT_EQ(back.At(0).m_items.at(1).m_content, "typed \n by hand");
  EXPECT_EQ(back.At(0).m_param.m_content, list.At(0).m_param.m_content);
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
      {"ver. 4.00", false},
      {"", false},
  };
  for (const auto& c : cases) {
    MemoParseResult result;
    Parse(c.line + "\r\n0\r\n", &result);
    EXPECT_EQ(result.headerOk, c.accepted) << c.line;
  }
  // The rest of a long first line is where the count is looked for: no count, no memos.
  MemoParseResult result;
  EXPECT_TRUE(Parse("Ver. 4.00 and a long remark\r\n1\r\n" + Record("p", "", kZeros), &result).Empty());
  EXPECT_TRUE(result.headerOk);
}

TEST(MemoFileFormat, NumbersAreTakenAsScanfTakesThem) {
  const struct {
    std::string text;
    int32_t value;
  } integers[] = {{"  42", 42}, {"+7", 7}, {"-3", -3}, {"12abc", 12},
                  {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"x", 0}};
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
  EXPECT_EQ(ReadBytes(wmo), original);
  EXPECT_FALSE(Exists(temp));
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

TEST_F(MemoFileTest, CapitalExtensionReadsButDoesNotSave) {
  sound = dir.Path("talk.WAV");
  WriteBytes(wmo, "Ver. 4.00\r\n0\r\n");
  MemoList list;
  EXPECT_TRUE(Read(list, kOpenSound).read);
  log.lines.clear();
  int kind = kOpenSound;
  EXPECT_EQ(Save(list, &kind), SaveOutcome::kFailed);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{msg::kNotWavExtension});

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
    std::vector<std::string> lines;
    bool tempKept;
  } faults[] = {
      {FileOp::kCreate, {msg::kCannotSave}, false},
      {FileOp::kWrite, {msg::kCannotSave}, false},  // a half-written copy is not kept
      {FileOp::kReplace, {msg::kCannotSave, "save " + temp + " , temporary"}, true},
  };
  for (const auto& f : faults) {
    WriteBytes(wmo, existing);
    std::remove(temp.c_str());
    log.lines.clear();
    {
      ScopedFileFault fault([&](FileOp op, const std::string&) { return op == f.op; });
      int kind = kOpenMemoFile;
      EXPECT_EQ(Save(list, &kind), SaveOutcome::kFailed);
    }
    EXPECT_EQ(log.Texts(), f.lines);
    EXPECT_EQ(ReadBytes(wmo), existing);
    EXPECT_EQ(Exists(temp), f.tempKept);
    if (f.tempKept) {
      EXPECT_EQ(ReadBytes(temp), SerializeMemoFile(list));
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
  EXPECT_EQ(log.Texts(), std::vector<std::string>{msg::kCannotSave});
  EXPECT_EQ(ReadBytes(wmo), existing);
  EXPECT_EQ(ReadBytes(temp), SerializeMemoFile(list));  // the complete copy waits beside it
}
