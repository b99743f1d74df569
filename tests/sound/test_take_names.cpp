// Which take names from a memo file may become a file that is deleted.
#include <gtest/gtest.h>

#include "sound/recording_model.h"

using namespace kivrel;

TEST(TakeNames, OnlyTheTimeStampedFormIsATakeFile) {
  struct Case {
    const char* name;
    bool take;
  };
  const Case cases[] = {
      {"20240105-213344.wav", true},
      {"20240105-213344", false},        // no extension
      {"20240105-213344.WAV", false},
      {"2024015-213344.wav", false},     // a digit short
      {"20240105-2133440.wav", false},
      {"2024010a-213344.wav", false},
      {"EditedScript.txt", false},       // another side file of the episode
      {"../lesson-20240105-213344.wav", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTakeFileName(c.name), c.take) << c.name;
}
