/*
 * Checks how script text turns into spoken words and how spelling alone gives phones. Word lists
 * are first joined into one spaced line, so a failure shows the whole phrase. The case tables run
 * through non-fatal checks that print the input, so one wrong case does not hide those after it.
 * The tests share no state and need no order.
 */
#include <gtest/gtest.h>

#include "align/letter_sounds.h"
#include "align/script_words.h"

namespace kivrel {
namespace {

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The dash literal is split before "and" because a hex escape takes in every hex digit that
// follows, and the a is one.
TEST(ScriptWords, ReadsTextAsItIsSpoken) {
  const struct {
    const char* text;
    const char* spoken;
  } cases[] = {
      {"Good morning, everyone!", "good morning everyone"},
      {"\"Don't,\" she said.", "don't she said"},
      {"It\xE2\x80\x99s Mr. Smith\xE2\x80\x94" "and Dr. Jones.", "it's mister smith and doctor jones"},
      {"In 1998 we paid $5 for 3 apples.", "in nineteen ninety eight we paid five dollars for three apples"},
      {"1,250 people, 2005 and 1900", "one thousand two hundred fifty people two thousand five and nineteen hundred"},
      {"The 21st of May, 3.14 and 45%", "the twenty first of may three point one four and forty five percent"},
      {"the 1990s, the U.S.A. & well-known", "the nineteen nineties the u s a and well known"},
      {"Rock 'n' roll (live)", "rock n roll live"},
      {"section 6b, an mp3 file", "section six b an mp three file"},
      {"\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF hello", "hello"},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Joined(SpokenWords(c.text)), c.spoken) << c.text;
}

// The flag asks for the year reading: 2024 gives "twenty twenty four" with it and "two thousand
// twenty four" without.
TEST(ScriptWords, NumbersAndYears) {
  EXPECT_EQ(Joined(NumberWords(0)), "zero");
  EXPECT_EQ(Joined(NumberWords(1000001)), "one million one");
  EXPECT_EQ(Joined(NumberWords(1905, true)), "nineteen oh five");
  EXPECT_EQ(Joined(NumberWords(2024, true)), "twenty twenty four");
  EXPECT_EQ(Joined(NumberWords(2024, false)), "two thousand twenty four");
}

TEST(ScriptWords, KeepLineNumbers) {
  const std::vector<ScriptWord> words = ScriptWords({"One two.\n", "\n", "Three.\n"});
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].line, 0);
  EXPECT_EQ(words[1].line, 0);
  EXPECT_EQ(words[2].word, "three");
  EXPECT_EQ(words[2].line, 2);
}

TEST(LetterSounds, CommonSpellings) {
  const struct {
    const char* word;
    const char* phones;
  } cases[] = {
      {"grimsby", "G R IH M S B IY"},
      {"shate", "SH EY T"},          // silent e lengthens the vowel
      {"knight", "N AY T"},          // silent k, igh
      {"cyborgs", "S IH B AO R G S"},  // soft c
      {"station", "S T AE SH AH N"},
      {"o'neil", "AA N EY L"},
      {"unmodified", "AH N M AA D IH F AY D"},  // beginnings and endings read apart
      {"frobnamed", "F R AA B N AE M D"},
      {"named", "N EY M D"},                  // the stem's silent e, lost to the ending
      {"blicketed", "B L IH K EH T IH D"},
      {"glorped", "G L AO R P T"},
      {"rewrite", "R IY R AY T"},
      {"glimness", "G L IH M N AH S"},
      {"uncle", "AH N K L"},                  // too short for a beginning
      {"123", ""},
  };
  // A word with no letters, such as 123, must give an empty string.
  for (const auto& c : cases) EXPECT_EQ(PhonesByRule(c.word), c.phones) << c.word;
}

}  // namespace
}  // namespace kivrel
