// Dictation: word normalisation and matching, revealing the script words, the
// check's preconditions, the restore command and the pass command.
#include <gtest/gtest.h>

#include "memos/dictation.h"
#include "memos/memo_messages.h"

using namespace kivrel;

namespace {

DictationContext Shown() {
  DictationContext c;
  c.currentMemo = 0;
  c.memoListEmpty = false;
  return c;
}

// Checks `typed` against the pieces and returns the new shape texts.
std::vector<std::string> Check(const std::vector<std::string>& pieces, const std::string& typed) {
  Dictation d;
  for (const std::string& p : pieces) d.AppendScriptPiece(p);
  const auto result = d.OnDictationCheck(&typed, Shown());
  if (!result) return {};
  return RevealScriptWords(*result, pieces);
}

}  // namespace

TEST(Dictation, NormalisesCaseEntitiesPunctuationAndQuotes) {
  const struct {
    const char* word;
    const char* normal;
  } cases[] = {
      {"Don't", "don't"},
      {"don\u2019t", "don't"},
      {"END.", "end"},
      {"&amp;", "and"},
      {"&quot;yes&quot;", "yes"},
      {"\u201CHello,\u201D", "hello"},
      {"\"Why?!\"", "why"},
      {"(maybe);", "maybe"},
      {"Time:", "time"},
      {"Caf\u00C9", "caf\u00C9"},  // only ASCII letters change case
  };
  for (const auto& c : cases) EXPECT_EQ(NormaliseDictationWord(c.word), c.normal) << c.word;
}

TEST(Dictation, SplitsAtSpacesOnly) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitDictationWords("  one  two three "), (V{"one", "two", "three"}));
  EXPECT_EQ(SplitDictationWords(""), V{});
  EXPECT_EQ(SplitDictationWords("tab\there"), V{"tab\there"});
}

TEST(Dictation, RevealsTheWordsTheLearnerTypedInOrder) {
  using V = std::vector<std::string>;
  const struct {
    V pieces;
    const char* typed;
    V shown;
  } cases[] = {
      // The curly apostrophe, capitals and punctuation do not count; the full
      // stop of a hidden word gets its own dash.
      {{"We don't know."}, "we don\u2019t", {" We don't ----- "}},
      {{"hello, world."}, "HELLO WORLD", {" hello, world. "}},
      {{"Don't stop"}, "dont", {" Don't ---- "}},
      {{"salt &amp; pepper"}, "and", {" ---- &amp; ------ "}},
      // Out of order: only the words in order are revealed.
      {{"We don't know."}, "know we", {" -- ----- know. "}},
      // A typed word reveals one place only, the earliest that keeps the order.
      {{"to be or not to be"}, "to be", {" to be -- --- -- -- "}},
      {{"to be or not to be"}, "be to be", {" -- be -- --- to be "}},
      // Hyphens join or part words either way.
      {{"a cold-hearted man"}, "cold hearted", {" - cold-hearted --- "}},
      {{"a cold hearted man"}, "Cold-Hearted", {" - cold hearted --- "}},
      {{"a cold-hearted man"}, "cold", {" - ------------ --- "}},
      // Punctuation standing alone is no word to type; words count on across
      // pieces; a line break in the field separates words.
      {{"yes \u2014 the cat", "saw the  dog"}, "the\ndog", {" --- \u2014 the --- ", " --- --- dog "}},
      // Non-ASCII letters take one dash each, not one per byte.
      {{"caf\u00E9 \u201Cnoir\u201D"}, "", {" ---- ------ "}},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.pieces, c.typed), c.shown) << c.typed;
}

TEST(Dictation, TitleOfAMemoMadeFromTheScriptGivesItAway) {
  const struct {
    const char* title;
    bool givesAway;
  } cases[] = {
      {"We don't know.", true},             // the line itself
      {"we DONT know #12", true},           // the line with more
      {"We don't", false},                  // two words of it
      {"don't know where", false},          // not a run of the line
      {"Create by Kivrel for SoundMemo", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TitleGivesScriptAway(c.title, {"We don't know."}), c.givesAway) << c.title;
  EXPECT_TRUE(TitleGivesScriptAway("one two three", {"zero one two three four"}));
}

TEST(Dictation, HiddenTextAndShortResults) {
  EXPECT_EQ(HiddenScriptText("Hi  there."), " -- ------ ");
  EXPECT_EQ(HiddenScriptText(""), " ");
  // Words beyond the result are left out.
  EXPECT_EQ(RevealScriptWords({0}, {"one two", "three"}), (std::vector<std::string>{" one ", " "}));
}

TEST(Dictation, MatchPointsAtTheLastEqualTypedWord) {
  EXPECT_EQ(MatchDictationWords({"a", "b.", "c"}, {"B", "x", "a", "b"}), (std::vector<int>{2, 3, -1}));
}

TEST(Dictation, CheckKeepsTheTextButDoesNothingWithoutAShownMemo) {
  Dictation d;
  d.AppendScriptPiece("line one\nline two");
  const std::string typed = "one";
  DictationContext c = Shown();
  const struct {
    const char* name;
    void (*change)(DictationContext&);
  } guards[] = {
      {"no memo shown", [](DictationContext& x) { x.currentMemo = -1; }},
      {"tour", [](DictationContext& x) { x.tourRunning = true; }},
      {"recording", [](DictationContext& x) { x.recording = true; }},
      {"no memos", [](DictationContext& x) { x.memoListEmpty = true; }},
  };
  for (const auto& g : guards) {
    DictationContext blocked = c;
    g.change(blocked);
    EXPECT_FALSE(d.OnDictationCheck(&typed, blocked)) << g.name;
  }
  EXPECT_EQ(d.LatestWords(), "one");
  EXPECT_EQ(d.DictationScript(), "line one\nline two ");

  // The check itself leaves the reference with spaces for line breaks.
  const auto result = d.OnDictationCheck(&typed, c);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (std::vector<int>{-1, 0, -1, -1}));  // "one" of "line one"
  EXPECT_EQ(d.DictationScript(), "line one line two ");

  // Without a dictation field the check runs on no typed words.
  EXPECT_EQ(*d.OnDictationCheck(nullptr, c), (std::vector<int>{-1, -1, -1, -1}));
  EXPECT_EQ(d.LatestWords(), "one");

  Dictation empty;
  EXPECT_FALSE(empty.OnDictationCheck(&typed, c));
  empty.AppendScriptPiece("   ");
  EXPECT_FALSE(empty.OnDictationCheck(&typed, c));
}

TEST(Dictation, RestorePutsTheLastTextOnlyIntoAnEmptyField) {
  Dictation d;
  const std::string emptyField;
  DictationRestore r = d.OnRestoreDictation(&emptyField);
  EXPECT_EQ(r.message, "latest enterd words : not kept.");
  EXPECT_FALSE(r.fieldText);

  const std::string typed = "we don't know";
  d.OnDictationCheck(&typed, DictationContext());  // kept even though nothing is shown
  r = d.OnRestoreDictation(&emptyField);
  EXPECT_TRUE(r.message.empty());
  EXPECT_EQ(r.fieldText, typed);

  const std::string busyField = "something";
  r = d.OnRestoreDictation(&busyField);
  EXPECT_EQ(r.message, "dictation area : not empty.");
  EXPECT_FALSE(r.fieldText);

  r = d.OnRestoreDictation(nullptr);
  EXPECT_EQ(r.message, "dictation area : not found. something wrong.");
  EXPECT_FALSE(r.fieldText);
}

TEST(Dictation, PassLowersThePriorityOneStep) {
  MemoList list;
  for (int n = 0; n < 3; ++n) {
    Memo m;
    m.m_param.m_memoNo = m.m_marker.m_memoNo = n;
    m.m_marker.m_priority = n == 0 ? "" : std::to_string(n);
    m.m_items.resize(1);
    m.m_items[0].m_memoNo = n;
    list.Append(m);
  }
  const struct {
    int memo;
    bool busy;
    bool change;
    int priority;
    const char* message;
  } cases[] = {
      {0, false, true, 1, ""},  // high (no text) to medium
      {1, false, true, 2, ""},  // medium to low
      {2, false, false, 0, ""},  // low stays, silently
      {0, true, false, 0, ""},
      {-1, false, false, 0, ""},
      {7, false, false, 0, memo_messages::kNotFound},
  };
  for (const auto& c : cases) {
    const PriorityStep step = LowerMemoPriority(list, c.memo, c.busy);
    EXPECT_EQ(step.change, c.change) << c.memo;
    if (c.change) {
      EXPECT_EQ(step.memoNumber, c.memo);
      EXPECT_EQ(step.priority, c.priority);
    }
    EXPECT_EQ(step.message, c.message) << c.memo;
  }
  EXPECT_FALSE(LowerMemoPriority(MemoList(), 0, false).change);
}
