// Cutting scripts out of pages of each site's shape, and the rules the
// cutting is built from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripts/script_cutting.h"
#include "scripts/script_sites.h"
#include "support/loopback_server.h"

using namespace kivrel;
using kivrel_test::ReadFileBytes;

namespace {

std::string Fixture(const std::string& name) { return ReadFileBytes(std::string(KIVREL_FIXTURES) + "/scripts/" + name); }

}  // namespace

TEST(ScriptSites, TagsAreTestedInTableOrderAnywhereInTheLine) {
  struct Case {
    const char* line;
    std::optional<ScriptSite> site;
  };
  const Case cases[] = {
      {"[Std2Script]=http://a/", ScriptSite::kStd2},
      {"[StdScript]=http://a/", ScriptSite::kStd},
      {"[StScript]=http://a/ [EslScript]=http://b/", ScriptSite::kEsl},
      {"notes before the tag [Voa2Script]=http://a/", ScriptSite::kVoa2},
      {"[VoaScript]=x [StorynoryScript]=y", ScriptSite::kStorynory},
      {"[Std3Script]=http://a/\r\n", ScriptSite::kStd3},
      {"[Mp3]=http://a/episode.mp3", std::nullopt},
      {"[eslscript]=http://a/", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FindScriptSite(c.line), c.site) << c.line;
  EXPECT_EQ(InfoOf(ScriptSite::kVoa2).chunk_bytes, 15000u);
  EXPECT_EQ(InfoOf(ScriptSite::kEsl).chunk_bytes, 1000u);
  EXPECT_EQ(InfoOf(ScriptSite::kSt).chunk_bytes, 2000u);
  EXPECT_FALSE(InfoOf(ScriptSite::kSt).convertsWithNkf);
}

TEST(ScriptCutting, LinesAreReadInChunksAsInTextMode) {
  EXPECT_EQ(ReadLines(ToTextMode("ab\r\ncd\r\r\nlast"), 5000), (std::vector<std::string>{"ab\n", "cd\r\n", "last"}));
  // A line longer than the chunk comes in pieces; the line feed stays with the last.
  EXPECT_EQ(ReadLines("abcdefg\nh\n", 3), (std::vector<std::string>{"abc", "def", "g\n", "h\n"}));
  EXPECT_EQ(ReadLines("abc\n", 4), (std::vector<std::string>{"abc\n"}));
  EXPECT_TRUE(ReadLines("", 10).empty());
  EXPECT_EQ(ReadLines("ab", 0), (std::vector<std::string>{"a", "b"}));
}

TEST(ScriptCutting, ReplacementsDoNotRescanWhatTheyInsert) {
  std::string text = "aaaa";
  EXPECT_EQ(ReplaceAll(text, "aa", "a"), 2u);
  EXPECT_EQ(text, "aa");
  text = "<br><br>";
  ReplaceAll(text, "<br>", "<br>\n");
  EXPECT_EQ(text, "<br>\n<br>\n");
  EXPECT_EQ(ReplaceAll(text, "", "x"), 0u);
}

TEST(ScriptCutting, WordsInOrderCompareFirstOccurrences) {
  EXPECT_TRUE(ContainsInOrder("sectionHeader Related Articles", {"sectionHeader", "Related", "Articles"}));
  EXPECT_FALSE(ContainsInOrder("Related sectionHeader Articles", {"sectionHeader", "Related", "Articles"}));
  EXPECT_FALSE(ContainsInOrder("sectionHeader Related", {"sectionHeader", "Related", "Articles"}));
  EXPECT_FALSE(ContainsInOrder("End of Article, Article End", {"Article", "End"}));
  EXPECT_TRUE(ContainsInOrder("<title>x</title>", {"<title>", "</title>"}));
}

TEST(ScriptCutting, TagRemoval) {
  struct Case {
    const char* in;
    const char* tag;
    UnclosedTag unclosed;
    const char* out;
  };
  const Case cases[] = {
      // Every occurrence of the same tag text goes in one round.
      {"<span class=\"a\">x</span><span class=\"a\">y\n", "<span class=", UnclosedTag::kDropRestOfLine,
       " x</span> y\n"},
      {"<a href=\"1\">one</a> <a href=\"2\">two</a>\n", "<a href=", UnclosedTag::kDropRestOfLine, " one</a>  two</a>\n"},
      // No ">" on the line: the rest of the line goes, its line feed stays.
      {"text <span class=\"open\n", "<span class=", UnclosedTag::kDropRestOfLine, "text \n"},
      {"a <span class=\"x\">b <span class=\"open", "<span class=", UnclosedTag::kDropRestOfLine, "a  b "},
      // The voa2 rule takes the line feed too and leaves one space.
      {"text <span class=\"open\n", "<span ", UnclosedTag::kUpToLineBreak, "text  "},
      {"text <span x", "<span ", UnclosedTag::kUpToLineBreak, "text  "},
      // A removal that forms the tag again still ends.
      {"<span<span a>>\n", "<span ", UnclosedTag::kDropRestOfLine, " \n"},
      {"<span <span <span \n", "<span ", UnclosedTag::kDropRestOfLine, "\n"},
  };
  for (const Case& c : cases) {
    std::string line = c.in;
    RemoveTags(line, c.tag, c.unclosed);
    EXPECT_EQ(line, c.out) << c.in;
  }
}

TEST(ScriptCutting, CleaningListsInTheirOrder) {
  std::string a = "<a href=\"x\">link</a>&rsquo;<font size=2>f</font>&mdash;<br>";
  CleanPageLine(a);
  EXPECT_EQ(a, " link ' f  - \n");
  std::string quot = "&quot;q&quot;";
  CleanPageLine(quot, {true, false});
  EXPECT_EQ(quot, " q ");
  std::string plain = "&quot;<br>";
  CleanPageLine(plain, {false, true});
  EXPECT_EQ(plain, "&quot;<br>");

  std::string b = "<td>\tIt\x92s <b>a</b> \x92x\x92" "a<br>\n";
  StripTableMarkup(b);
  EXPECT_EQ(b, "It's a \x92x'a\n");
}

TEST(ScriptCutting, StDateRule) {
  EXPECT_TRUE(StDateRuleApplies("/episodes/st-20100521-EditedScript.txt"));
  EXPECT_TRUE(StDateRuleApplies("/episodes/20100611/a-EditedScript.txt"));
  EXPECT_FALSE(StDateRuleApplies("/episodes/st-20100518-EditedScript.txt"));
}

TEST(ScriptCutting, EachSiteOnAPageOfItsShape) {
  struct Case {
    ScriptSite site;
    const char* page;
    bool keepLinks;
    std::string expected;
  };
  const Case cases[] = {
      {ScriptSite::kSt, "st.html", false,
       "Cherry blossoms\nMarch 2010\n\n"
       "Spring has come to  Tokyo .\n\n"
       "People gather under the trees.\n\n"
       "</p>\n"
       "<h4>Words</h4>\n"},
      {ScriptSite::kSt, "st.html", true,
       "Cherry blossoms\nMarch 2010\n\n"
       "Spring has come to <a href=\"http://example.com/tokyo\">Tokyo</a>.\n\n"
       "People gather under the trees.\n\n"
       "</p>\n"
       "<h4>Words</h4>\n"},
      // CR LF page; the start line keeps its marker and its "<br>" becomes a line feed.
      {ScriptSite::kStorynory, "storynory.html", false,
       "The Frog Prince\n\n"
       "<div class='story'>Once upon a time\n\n"
       "there lived a  princess  who had\n"
       "a golden ball.\n\n"
       "<h4>Share this story</h4>\n"},
      {ScriptSite::kStd2, "std2.html", false,
       "<p>Hello  world  and  friends .\n\n\n"
       "\"Quote\"  -   it is  'fine'</p>\n\n"
       " Red   blue  x 2    under \n\n"},
      {ScriptSite::kStd3, "std3.html", false, "<p> Anna:  She said  hello  twice.</p>\n\n"},
      // The start marker split over two lines does not open the body; the
      // line that opens it is not written, the line that closes it is.
      {ScriptSite::kVoa, "voa.html", false,
       "<p>This is the  first  paragraph.</p>\n\n"
       "<p>Second\nparagraph's end.</p>\n\n"
       "<h2 class=\"sectionHeader\">Comments</h2>\n\n"},
      // An unclosed span takes its line feed with it.
      {ScriptSite::kVoa2, "voa2.html", false,
       "<p>The  president  spoke\ntoday.</p>\n<p>Again.</p>\n"
       " <P>Upper</P>\n"
       " <p>Open  continues here.</p>\n"
       " <!-- Article End --> "},
      // A title inside the body is written twice; 0x92 before a letter is an apostrophe.
      {ScriptSite::kEsl, "esl.html", false,
       "<HTML><HEAD><TITLE>English as a Second Language Podcast</TITLE></HEAD>"
       "Lisa:It's late.\n"
       "Tom: I've got to go.\n"
       "<title>Episode 512</title><title>Episode 512</title>"
       "Script by Dr. Lucy Tse."},
  };
  for (const Case& c : cases) {
    const std::string page = Fixture(c.page);
    ASSERT_FALSE(page.empty()) << c.page;
    EXPECT_EQ(CutScriptPage(c.site, page, c.keepLinks), c.expected) << c.page;
  }
  const std::string std = Fixture("std.txt");
  EXPECT_EQ(CutScriptPage(ScriptSite::kStd, std), std);
}

TEST(ScriptCutting, MarkersAreSeenOnlyWithinOneChunk) {
  // The esl reads 1000 bytes at a time: a body marker beyond them is in the
  // next piece, which opens the body on its own and is not written.
  const std::string longLine = std::string(1000, 'x') + "podcast_table_home tail\nbody text<br>\nScript by A.\n";
  EXPECT_EQ(CutScriptPage(ScriptSite::kEsl, longLine), "body text\nScript by A.");
  const std::string split = std::string(990, 'x') + "podcast_table_home\nbody\n";
  EXPECT_EQ(CutScriptPage(ScriptSite::kEsl, split), "");
}
