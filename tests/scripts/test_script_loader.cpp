// Loading the script of a sound: the side files, the question, the download
// from a loopback server, the page conversion, and what the window gets back.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/encoding.h"
#include "platform/prompter.h"
#include "scripts/script_cutting.h"
#include "scripts/script_loader.h"
#include "scripts/script_memos.h"
#include "support/loopback_server.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

std::string Fixture(const std::string& name) { return ReadFileBytes(std::string(KIVREL_FIXTURES) + "/scripts/" + name); }

// Builds the lines a loader should hold for a side file. The cut into pieces of at most chunk
// bytes is made on the CP932 text and each piece is converted afterwards. Converting first would
// move the cuts, because a kana takes two bytes in CP932 and three in UTF-8.
std::vector<std::string> Utf8Lines(const std::string& cp932, size_t chunk) {
  std::vector<std::string> lines;
  for (const std::string& piece : ReadLines(ToTextMode(cp932), chunk)) lines.push_back(Cp932ToUtf8(piece));
  return lines;
}

// Gives each test its own web folder, sounds folder, server, prompter and log. The pages are
// copied from the fixtures, so a test can add pages of its own without touching them.
class ScriptLoading : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so no test runs against a server that is
  // down or a page that is not there.
  void SetUp() override {
    ASSERT_TRUE(m_server.Running());
    for (const char* page : {"esl.html", "st.html", "storynory.html", "storynory-utf8.html", "std.txt", "std2.html",
                             "std3.html", "voa.html", "voa2.html"})
      ASSERT_TRUE(WriteFileBytes(m_web.Path(page), Fixture(page)));
    // A base path without an extension. The side files are this string plus a suffix, such as
    // "episode 7-ScriptUrl.txt", and the blank in the name has to survive that.
    m_base = m_sounds.Path("episode 7");
  }
  // The ASSERT leaves just this helper when the write fails; the calling test is marked as failed
  // but runs on.
  void WriteUrlFile(const std::string& line) { ASSERT_TRUE(WriteFileBytes(m_base + kScriptUrlSuffix, line)); }
  std::string Edited() const { return ReadFileBytes(m_base + kEditedScriptSuffix); }

  // m_web has to be declared before m_server, because members are built in order of declaration
  // and the server takes its root from m_web.
  ScratchFolder m_web{"web"}, m_sounds{"sounds"};
  LoopbackServer m_server{m_web.Root()};
  std::string m_base;
  // One prompter serves all loaders of a test, so the questions in Asked() add up over several
  // loads.
  ScriptedPrompter m_prompter;
  CollectedLog m_log;
};

}  // namespace

TEST_F(ScriptLoading, AnEditedScriptIsReadAndNothingIsAsked) {
  // CP932 with CR LF, one line longer than a chunk; no address file at all.
  const std::string longLine(12000, 'a');
  // The middle line is 12000 letters and its line end. With pieces of 5000 bytes that gives 5000,
  // 5000 and 2000 letters, the last piece carrying the newline. With the first line and "last",
  // which has no line end, there are five entries.
  const std::string cp932 = Utf8ToCp932("一行目　です\r\n") + longLine + "\r\nlast";
  ASSERT_TRUE(WriteFileBytes(m_base + kEditedScriptSuffix, cp932));
  ScriptLoader loader(m_prompter, m_log.Sink());
  loader.LoadScript(m_base);
  EXPECT_EQ(loader.ScriptLines(), (std::vector<std::string>{"一行目　です\n", std::string(5000, 'a'),
                                                            std::string(5000, 'a'), std::string(2000, 'a') + "\n",
                                                            "last"}));
  // This is the whole log: an edited script ends the search before the missing address file could
  // be reported.
  EXPECT_EQ(m_log.Texts(), std::vector<std::string>{"edited script file, exist"});
  EXPECT_TRUE(m_prompter.Asked().empty());
  const std::vector<CArchMemo> memos = MakeScriptLineMemos(loader.ScriptLines());
  ASSERT_EQ(memos.size(), 5u);
  EXPECT_EQ(memos[0].m_content, "一行目　です\n");

  // Loading again starts from an empty list; an empty base path does nothing.
  loader.LoadScript(m_base);
  EXPECT_EQ(loader.ScriptLines().size(), 5u);
  // The count stays 5 and does not fall to 0, so the empty path has to be turned away before the
  // old list is cleared.
  loader.LoadScript("");
  EXPECT_EQ(loader.ScriptLines().size(), 5u);
}

// Each case stops before the question is put. The third file does hold a [StdScript] address, but
// on its second line, and still counts as having none.
TEST_F(ScriptLoading, AddressFileProblems) {
  struct Case {
    const char* content;  // nullptr: no file
    const char* message;
  };
  const Case cases[] = {
      {nullptr, "not exist, url file for script"},
      {"", "internal error"},
      {"[Mp3]=http://127.0.0.1/ep.mp3\n[StdScript]=http://127.0.0.1/x\n", "not found, url for script"},
  };
  for (const Case& c : cases) {
    // Clears away what the previous case wrote. The result is ignored because there may be nothing
    // to remove.
    std::remove((m_base + kScriptUrlSuffix).c_str());
    // A null content leaves the file out, while "" writes an empty one; the two give different
    // messages.
    if (c.content) WriteUrlFile(c.content);
    CollectedLog log;
    ScriptLoader loader(m_prompter, log.Sink());
    loader.LoadScript(m_base);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{c.message});
    EXPECT_TRUE(loader.ScriptLines().empty());
  }
  EXPECT_TRUE(m_prompter.Asked().empty());
}

TEST_F(ScriptLoading, DecliningTheDownloadFetchesNothing) {
  WriteUrlFile("[StorynoryScript]=" + m_server.Url("storynory.html") + "\n");
  for (PromptAnswer answer : {PromptAnswer::kNo, PromptAnswer::kCancel, PromptAnswer::kOther}) {
    // One answer is queued for each load, since each load asks once.
    m_prompter.AddAnswer(answer);
    CollectedLog log;
    ScriptLoader loader(m_prompter, log.Sink());
    loader.LoadScript(m_base);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"スクリプトをダウンロードしません"});
    EXPECT_TRUE(loader.ScriptLines().empty());
  }
  // Three loads, three questions: a refusal is not remembered. The ASSERT also guards the index 0
  // below.
  ASSERT_EQ(m_prompter.Asked().size(), 3u);
  EXPECT_EQ(m_prompter.Asked()[0].caption, "スクリプトのダウンロード");
  EXPECT_EQ(m_prompter.Asked()[0].message, "スクリプトをダウンロードしますか？");
  // With neither side file written, a later load starts from the same state and can ask again.
  EXPECT_FALSE(FileExists(m_base + kDownloadedScriptSuffix));
  EXPECT_FALSE(FileExists(m_base + kEditedScriptSuffix));
}

// A failed download names the address or the file and the reason; only a
// server that could not be reached is blamed on the network.
TEST_F(ScriptLoading, AFailedDownloadLeavesNoScriptAndSaysWhy) {
  // Relies on nothing listening on port 1 of this machine, so that the connection is refused at
  // once without leaving the loopback.
  const std::string refused = "http://127.0.0.1:1/page.html";
  struct Case {
    std::string address;
    std::string firstLine, secondLine;
  };
  const std::string failed = "スクリプトの取得ができませんでした";
  // In the first case the server answers, in the second the address is not a web address, and in
  // the third nobody answers. The hint to check the network belongs to the third alone.
  for (const Case& c : {Case{m_server.Url("missing.html"), failed, m_server.Url("missing.html") + ": HTTP status 404"},
                        Case{"file:///etc/hostname", failed, "file:///etc/hostname: "},
                        Case{refused, failed + "。ネットワーク環境をご確認ください", refused + ": "}}) {
    SCOPED_TRACE(c.address);
    WriteUrlFile("[Std2Script]=" + c.address);
    m_prompter.AddAnswer(PromptAnswer::kYes);
    CollectedLog log;
    ScriptLoader loader(m_prompter, log.Sink());
    loader.LoadScript(m_base);
    const std::vector<std::string> lines = log.Texts();
    // Has to be an ASSERT, since the lines below index up to 2.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "スクリプトをダウンロードします");
    EXPECT_EQ(lines[1], c.firstLine);
    // rfind with position 0 tests whether the line begins with the text. The reason after the
    // colon is left open for the file and the refused address; for the missing page the expected
    // text includes the status.
    EXPECT_EQ(lines[2].rfind(c.secondLine, 0), 0u) << lines[2];
    EXPECT_EQ(loader.LastFailure().what, c.address);
    EXPECT_TRUE(loader.ScriptLines().empty());
    // It also matters to the next round, which would read an edited script left here instead of
    // asking.
    EXPECT_FALSE(FileExists(m_base + kEditedScriptSuffix));
  }
}

TEST_F(ScriptLoading, AUtf8PageIsConvertedToShiftJisAndCut) {
  // This address line ends in CR LF, others here in LF or in nothing. The line end must not become
  // part of the address, or the page would not be found.
  WriteUrlFile("[StorynoryScript]=" + m_server.Url("storynory-utf8.html") + "\r\n");
  m_prompter.AddAnswer(PromptAnswer::kYes);
  ScriptLoader loader(m_prompter, m_log.Sink());
  loader.LoadScript(m_base);
  EXPECT_EQ(m_log.Texts(), (std::vector<std::string>{"スクリプトをダウンロードします", "スクリプトをダウンロードしました"}));
  const std::string expected =
      "かえるの王子さま\n\n"
      "<div class='story'>むかしむかし、ある国に お姫さま がいました。\n\n"
      "お姫さまは金のまりを持っていました。それはとても美しいまりでした。\n\n"
      "<h4>おしまい</h4>\n";
  // Both side files are Shift_JIS now; the window gets UTF-8.
  EXPECT_EQ(ReadFileBytes(m_base + kDownloadedScriptSuffix), Utf8ToCp932(Fixture("storynory-utf8.html")));
  EXPECT_EQ(Edited(), Utf8ToCp932(expected));
  // The chunk of 5000 counts bytes of the Shift_JIS text, hence the way through Utf8ToCp932 before
  // the cut.
  EXPECT_EQ(loader.ScriptLines(), Utf8Lines(Utf8ToCp932(expected), 5000));
  EXPECT_EQ(loader.ScriptLines()[0], "かえるの王子さま\n");
}

// Letters Shift_JIS lacks keep their base letter instead of vanishing
// ("Zoe met Beyonce at a cafe", not "Zo met Beyonc at a caf").
TEST_F(ScriptLoading, LettersShiftJisLacksAreWrittenAsTheirBaseLetters) {
  ASSERT_TRUE(WriteFileBytes(m_web.Path("accents.html"),
                             "<html><body><div class='story'>Zo\u00eb met Beyonc\u00e9 at a caf\u00e9 \u2013 "
                             "\u201cna\u00efve\u201d, 5 \u20ac, se\u00f1or \u0141\u00f3d\u017a.<br>\n"
                             "<h4>\u304a\u3057\u307e\u3044</h4></body></html>\n"));
  WriteUrlFile("[StorynoryScript]=" + m_server.Url("accents.html"));
  m_prompter.AddAnswer(PromptAnswer::kYes);
  ScriptLoader loader(m_prompter, m_log.Sink());
  loader.LoadScript(m_base);
  EXPECT_EQ(m_log.Texts(), (std::vector<std::string>{"スクリプトをダウンロードします", "スクリプトをダウンロードしました"}));
  // The <br> and the page's own line end each give a newline, so an empty line stands between the
  // text at index 0 and the heading at index 2.
  ASSERT_EQ(loader.ScriptLines().size(), 3u);
  // The dash becomes "-" and the euro sign "EUR", while the curly quotes stay because Shift_JIS
  // has them.
  EXPECT_EQ(loader.ScriptLines()[0],
            "<html><body><div class='story'>Zoe met Beyonce at a cafe - \u201cnaive\u201d, 5 EUR, senor Lodz.\n");
  EXPECT_EQ(loader.ScriptLines()[2], "<h4>\u304a\u3057\u307e\u3044</h4></body></html>\n");
}

// A page that is not UTF-8 (here Windows-1252, with its 0x92 apostrophes) is
// cut as it was downloaded.
TEST_F(ScriptLoading, APageThatIsNotUtf8IsCutAsDownloaded) {
  // 0x92 without a lead byte before it, and 0xe9 followed by a blank, are both malformed in UTF-8,
  // which is what marks the page as something else.
  const std::string page = "<html><body><div class='story'>It\x92s caf\xe9 time.<br>\n<h4>end</h4>\n";
  ASSERT_TRUE(WriteFileBytes(m_web.Path("western.html"), page));
  WriteUrlFile("[StorynoryScript]=" + m_server.Url("western.html"));
  m_prompter.AddAnswer(PromptAnswer::kYes);
  ScriptLoader loader(m_prompter, m_log.Sink());
  loader.LoadScript(m_base);
  EXPECT_EQ(m_log.Texts(), (std::vector<std::string>{"スクリプトをダウンロードします", "スクリプトをダウンロードしました"}));
  EXPECT_EQ(ReadFileBytes(m_base + kDownloadedScriptSuffix), page);
  EXPECT_EQ(Edited(), CutScriptPage(ScriptSite::kStorynory, page));
}

TEST_F(ScriptLoading, StPagesAreNotConvertedAndKeepTheirLinksOnTheirDates) {
  // With an empty search path nkf cannot be found, so an attempt to convert the page would show up
  // as an extra line in the log.
  ProgramSearch nowhere;
  nowhere.path = "";
  for (const std::string& name : {std::string("st 20100521"), std::string("st 20100522")}) {
    const std::string base = m_sounds.Path(name);
    ASSERT_TRUE(WriteFileBytes(base + kScriptUrlSuffix, "[StScript]=" + m_server.Url("st.html")));
    m_prompter.AddAnswer(PromptAnswer::kYes);
    CollectedLog log;
    ScriptLoader loader(m_prompter, log.Sink(), nowhere);
    loader.LoadScript(base);
    // No nkf warning: this site is never converted.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"スクリプトをダウンロードします", "スクリプトをダウンロードしました"}));
    // The two passes differ in the date within the base name alone. On 20100521 the links stay;
    // one day later they are cut.
    const bool dated = name == "st 20100521";
    EXPECT_EQ(ReadFileBytes(base + kEditedScriptSuffix), CutScriptPage(ScriptSite::kSt, Fixture("st.html"), dated));
    // Looks at the links themselves, because the comparison above would also pass if CutScriptPage
    // ignored its dated argument.
    EXPECT_EQ(ReadFileBytes(base + kEditedScriptSuffix).find("<a href=") != std::string::npos, dated);
  }
}

TEST_F(ScriptLoading, EverySiteThroughTheWholeProcedure) {
  for (const ScriptSiteInfo& info : ScriptSites()) {
    // The last branch takes whatever is left, so a site added to ScriptSites() needs a branch of
    // its own here or it is tested with voa2.html.
    const std::string page = info.site == ScriptSite::kEsl         ? "esl.html"
                             : info.site == ScriptSite::kSt        ? "st.html"
                             : info.site == ScriptSite::kStorynory ? "storynory.html"
                             : info.site == ScriptSite::kStd       ? "std.txt"
                             : info.site == ScriptSite::kStd2      ? "std2.html"
                             : info.site == ScriptSite::kStd3      ? "std3.html"
                             : info.site == ScriptSite::kVoa       ? "voa.html"
                                                                   : "voa2.html";
    // A base of its own for each site; with a shared one the second load would find the first
    // one's edited script and download nothing.
    const std::string base = m_sounds.Path(std::string(info.extractor));
    // The tag already carries its "=", so the address follows it directly.
    ASSERT_TRUE(WriteFileBytes(base + kScriptUrlSuffix, std::string(info.tag) + m_server.Url(page) + "\n"));
    m_prompter.AddAnswer(PromptAnswer::kYes);
    CollectedLog log;
    ScriptLoader loader(m_prompter, log.Sink());
    loader.LoadScript(base);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"スクリプトをダウンロードします", "スクリプトをダウンロードしました"}))
        << info.extractor;
    // What nkf made of the page is what was cut, with the site's chunk size.
    const std::string downloaded = ReadFileBytes(base + kDownloadedScriptSuffix);
    // The expected cut is made from the page as it lies on the disk, not from the fixture, because
    // a conversion may have changed its bytes.
    const std::string edited = ReadFileBytes(base + kEditedScriptSuffix);
    EXPECT_EQ(edited, CutScriptPage(info.site, downloaded)) << info.extractor;
    // Two empty strings would pass the comparison above, so the cut is also required to have found
    // something.
    EXPECT_FALSE(edited.empty()) << info.extractor;
    EXPECT_EQ(loader.ScriptLines(), Utf8Lines(edited, info.chunk_bytes)) << info.extractor;
  }
  EXPECT_EQ(m_prompter.Unexpected(), 0);
}

TEST_F(ScriptLoading, AFailureAfterTheDownloadLeavesNoEditedScriptBehind) {
  WriteUrlFile("[Std2Script]=" + m_server.Url("std2.html"));
  m_prompter.AddAnswer(PromptAnswer::kYes);
  ScriptLoader loader(m_prompter, m_log.Sink());
  // The fetch "succeeds" but leaves nothing readable where the page should be.
  loader.SetFetcher([](const std::string&, const std::string&, FetchFailure*) { return true; });
  loader.LoadScript(m_base);
  const std::vector<std::string> log = m_log.Texts();
  ASSERT_FALSE(log.empty());
  // Just the last line is compared; other messages may come before it.
  EXPECT_EQ(log.back(), "internal error");
  EXPECT_FALSE(FileExists(m_base + kEditedScriptSuffix));
  EXPECT_TRUE(loader.ScriptLines().empty());

  // Once the page is there, the next load offers the download again and succeeds.
  m_prompter.AddAnswer(PromptAnswer::kYes);
  // A new loader has no replaced fetcher, so this load really gets the page from the loopback
  // server. It needs the second queued answer, as the first one is used up.
  ScriptLoader again(m_prompter, m_log.Sink());
  again.LoadScript(m_base);
  EXPECT_FALSE(again.ScriptLines().empty());
}

// A page whose text cannot be found (a site that changed its layout, an error
// page served with status 200) gives no edited script: an empty one would
// stand for the script from then on and no download would be offered again.
TEST_F(ScriptLoading, AnEmptyCutIsAnErrorAndIsNotKept) {
  ASSERT_TRUE(WriteFileBytes(m_web.Path("moved.html"), "<html><body><p>This page has moved.</p></body></html>\n"));
  // Blanks and line ends alone count as no text, even for a plain text page.
  ASSERT_TRUE(WriteFileBytes(m_web.Path("blank.txt"), " \r\n\r\n"));
  for (const std::string& line : {"[StorynoryScript]=" + m_server.Url("moved.html"),
                                  "[StdScript]=" + m_server.Url("blank.txt")}) {
    WriteUrlFile(line);
    m_prompter.AddAnswer(PromptAnswer::kYes);
    CollectedLog log;
    ScriptLoader loader(m_prompter, log.Sink());
    loader.LoadScript(m_base);
    // Two lines: one for the start of the download and the error in place of the usual success
    // message.
    ASSERT_EQ(log.Texts().size(), 2u) << line;
    EXPECT_EQ(log.Texts().back(), "スクリプトの本文がページに見つかりませんでした。" + m_base + kEditedScriptSuffix +
                                      " は作りません")
        << line;
    EXPECT_FALSE(FileExists(m_base + kEditedScriptSuffix)) << line;
    EXPECT_TRUE(loader.ScriptLines().empty());
  }
  // Nothing else is left in the folder but the page and the address file.
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(m_sounds.Root().c_str())) {
    // Skips just "." and "..". Other names with a leading dot are collected, so a hidden temporary
    // file left behind would fail the test.
    while (dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != "..")) names.push_back(e->d_name);
    ::closedir(dir);
  }
  // readdir promises no order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"episode 7-DownloadedScript.txt", "episode 7-ScriptUrl.txt"}));
}
