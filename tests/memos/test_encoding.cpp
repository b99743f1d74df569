// CP932 at the file boundary: characters the learner sees, bytes the Windows
// program wrote, and bytes that must survive even without a character.
#include <gtest/gtest.h>

#include <string>

#include "platform/encoding.h"

using namespace kivrel;

TEST(Cp932, KnownCharactersConvertBothWays) {
  struct Case {
    std::string cp932, utf8;
  } cases[] = {
      {"Ver. 4.00", "Ver. 4.00"},
      {"\\~", "\\~"},                              // Windows keeps ASCII here, not yen and overline
      {"\x81\xA3", "▲"},                           // the marker
      {"\x81\x40", "\u3000"},                      // full-width space
      {"\x81\x66\x81\x67\x81\x68", "\u2019\u201C\u201D"},  // quotes the script pages use
      {"\xB6\xC0\xB6\xC5", "ｶﾀｶﾅ"},                 // half-width katakana, one byte each
      {"\x93\xFA\x96\x7B\x8C\xEA", "日本語"},
      {"\x81\x60", "～"},                           // wave dash as Windows maps it (U+FF5E)
      {"\x87\x40\x87\x55\x87\x82", "①Ⅱ№"},          // NEC row 13
      {"\xFB\xFC\xFA\xB1", "髙﨑"},                   // IBM extension kanji
      {"\xF0\x40", "\uE000"},                      // user-defined area
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
    size_t lost = 99;
    EXPECT_EQ(Utf8ToCp932(c.utf8, &lost), c.cp932) << c.utf8;
    EXPECT_EQ(lost, 0u);
  }
}

TEST(Cp932, EveryByteStringComesBackUnchanged) {
  // All one- and two-byte strings, including undefined codes, duplicate codes
  // of the NEC/IBM rows, lone lead bytes and stray trail bytes.
  for (int first = 0; first < 256; ++first) {
    const std::string one(1, char(first));
    ASSERT_EQ(Utf8ToCp932(Cp932ToUtf8(one)), one) << first;
    for (int second = 0; second < 256; ++second) {
      const std::string two{char(first), char(second)};
      ASSERT_EQ(Utf8ToCp932(Cp932ToUtf8(two)), two) << first << "," << second;
    }
  }
  const std::string ragged = "\x81\n\xED\x40\x85\x40\xFD\xFE\xFF\x80\xA0x\x82";
  EXPECT_EQ(Utf8ToCp932(Cp932ToUtf8(ragged)), ragged);
}

TEST(Cp932, BytesWithoutACharacterStayOutOfTheText) {
  // A duplicate code (NEC-selected IBM row) keeps its two bytes as a unit, so
  // its trail byte does not show as "@"; a line break after a lone lead byte
  // stays a line break.
  EXPECT_EQ(Cp932ToUtf8("\xED\x40"), "\U0010FFED\U0010FF40");
  EXPECT_EQ(Cp932ToUtf8("a\x81\nb"), "a\U0010FF81\nb");
}

TEST(Cp932, CharactersOutsideCp932BecomeQuestionMarks) {
  size_t lost = 0;
  EXPECT_EQ(Utf8ToCp932("caf\u00E9 \U0001F600!", &lost), "caf? ?!");
  EXPECT_EQ(lost, 2u);
  EXPECT_FALSE(IsCp932Representable("\U0001F600"));
  EXPECT_TRUE(IsCp932Representable("メモ ▲"));
  // Broken UTF-8 is counted, not passed through.
  EXPECT_EQ(Utf8ToCp932("a\xC3", &lost), "a?");
  EXPECT_EQ(lost, 1u);
}
