// Script pages to Shift_JIS: what CP932 has is converted, what it lacks is
// written as its nearest ASCII, and pages that are not UTF-8 are left alone.
#include <gtest/gtest.h>

#include "platform/encoding.h"
#include "scripts/page_encoding.h"

using namespace kivrel;

TEST(PageEncoding, ConvertsAndTransliterates) {
  struct Case {
    const char* utf8;
    const char* asConverted;  // as UTF-8 again
  };
  const Case cases[] = {
      {"plain ASCII <p>text</p>\r\n", "plain ASCII <p>text</p>\r\n"},
      {"\xEF\xBB\xBFwith a byte order mark", "with a byte order mark"},
      {"かえるの王子さま「はい」", "かえるの王子さま「はい」"},
      {"Zo\u00eb met Beyonc\u00e9 at a caf\u00e9", "Zoe met Beyonce at a cafe"},
      {"\u00c6sop, Stra\u00dfe, \u0152uvre, \u0141\u00f3d\u017a, \u0130stanbul", "AEsop, Strasse, OEuvre, Lodz, Istanbul"},
      {"e\u0301 combining, non\u00a0breaking", "e combining, non breaking"},
      {"1\u20132 \u20ac5 \u00bd \u2122 \u00ab\u00bb \U0001F600", "1-2 EUR5 1/2 (TM) <<>> ?"},
      // CP932 has these: kept as they are.
      {"\u201cquoted\u201d \u2018x\u2019 \u00d7 \u00f7 \u2026", "\u201cquoted\u201d \u2018x\u2019 \u00d7 \u00f7 \u2026"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> cp932 = Utf8PageToCp932(c.utf8);
    ASSERT_TRUE(cp932) << c.utf8;
    EXPECT_EQ(Cp932ToUtf8(*cp932), c.asConverted) << c.utf8;
  }
  for (const char* notUtf8 : {"caf\xe9", "It\x92s", "\x82\xa9\x82\xa6\x82\xe9",  // Windows-1252, Shift_JIS
                              "\xc0\xaf overlong", "\xed\xa0\x80 surrogate", "cut \xe3\x81"})
    EXPECT_FALSE(Utf8PageToCp932(notUtf8)) << notUtf8;
  // Long pages go through in pieces without losing any.
  std::string longPage;
  for (int i = 0; i < 20000; ++i) longPage += "caf\u00e9 \u65e5\u672c ";
  const std::optional<std::string> converted = Utf8PageToCp932(longPage);
  ASSERT_TRUE(converted);
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "cafe \u65e5\u672c ";
  EXPECT_EQ(Cp932ToUtf8(*converted), expected);
}
