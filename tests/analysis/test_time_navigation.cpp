/*
 * Checks the helpers that turn typed times into sample positions, place a block around a position,
 * print seconds as clock text and choose a level range for a picture. Each is called directly with
 * fixed inputs, and the tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis/time_navigation.h"

namespace kivrel {
namespace {

TEST(TimeNavigation, JumpTextReadsTimesAndSampleCounts) {
  struct Case {
    const char* text;
    int rate;
    long long samples;  // -1: refused
  };
  // A bare number is a sample count once it reaches the rate and seconds below it, so at 44100 Hz
  // the text 44100 means one second but 44099 means 44099 seconds.
  const Case cases[] = {
      {"90", 44100, 90LL * 44100},
      {"1:30", 44100, 90LL * 44100},
      {"30:00", 44100, 1800LL * 44100},          // minute 30 of an episode
      {"1:02:03", 44100, 3723LL * 44100},
      {" 1:30.5 ", 44100, 3991050},
      {"90s", 16000, 90LL * 16000},
      {"0.25", 16000, 4000},
      {"441000", 44100, 441000},                 // a sample count, as the field always took
      {"44100", 44100, 44100},
      {"44099", 44100, 44099LL * 44100},         // below one second's worth: seconds
      {"7200", 8000, 7200LL * 8000},
      {"", 44100, -1},
      {"-5", 44100, -1},
      {"1:75", 44100, -1},
      {"1.5:30", 44100, -1},
      {"1:2:3:4", 44100, -1},
      {"abc", 44100, -1},
      {"1e5", 44100, -1},
      {":30", 44100, -1},
      {"90", 0, -1},
  };
  for (const Case& c : cases) {
    const std::optional<long long> got = ParseJumpText(c.text, c.rate);
    if (c.samples < 0) {
      EXPECT_FALSE(got.has_value()) << c.text;
    } else {
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(*got, c.samples) << c.text;
    }
  }
}

TEST(TimeNavigation, BlockAroundAClickStaysInsideTheFile) {
  const long long block = 441000, total = 3600LL * 44100;
  EXPECT_EQ(BlockStartAround(1800LL * 44100, block, total), 1800LL * 44100 - block / 2);
  EXPECT_EQ(BlockStartAround(0, block, total), 0);
  // The start is held to at most total - block - 1. For a file of one block that limit is -1, so
  // the lower limit of 0 has to win.
  EXPECT_EQ(BlockStartAround(total, block, total), total - block - 1);
  EXPECT_EQ(BlockStartAround(5000, block, block), 0);  // the file is one block
}

TEST(TimeNavigation, ClockText) {
  EXPECT_EQ(ClockText(7.25), "0:07.25");
  EXPECT_EQ(ClockText(90), "1:30.00");
  EXPECT_EQ(ClockText(3723), "1:02:03.00");
  // Rounding to hundredths comes before the split into minutes, or this would read 0:60.00.
  EXPECT_EQ(ClockText(59.999), "1:00.00");
  EXPECT_EQ(ClockText(-3), "0:00.00");
  EXPECT_EQ(ClockText(std::numeric_limits<double>::quiet_NaN()), "0:00.00");
}

TEST(TimeNavigation, LevelRangeFitsThePicture) {
  // A dim picture: most levels near -150 dB, its peaks at -92.3 dB.
  std::vector<double> db(1000);
  for (size_t i = 0; i < db.size(); ++i) db[i] = -150.0 + double(i % 100) * 0.5;
  db[10] = -92.3;
  // Minus infinity must not drag the low end down with it.
  db[20] = -std::numeric_limits<double>::infinity();
  const std::optional<LevelRange> range = FitLevelRange(db.data(), db.size());
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(range->high, -92);
  // The low end lies above the minimum of -150, so the few darkest levels fall outside the range.
  EXPECT_EQ(range->low, -148);
  // A flat picture still gets a range of 20 dB.
  const std::vector<double> flat(50, -60.0);
  const std::optional<LevelRange> narrow = FitLevelRange(flat.data(), flat.size());
  ASSERT_TRUE(narrow.has_value());
  EXPECT_EQ(narrow->high - narrow->low, 20);
  EXPECT_FALSE(FitLevelRange(nullptr, 0).has_value());
  const double nan = std::nan("");
  // A lone NaN leaves no usable level, which counts as an empty picture.
  EXPECT_FALSE(FitLevelRange(&nan, 1).has_value());
}

}  // namespace
}  // namespace kivrel
