// kivrel.log: dated lines and a size limit.
#include <gtest/gtest.h>

#include <regex>

#include "platform/log_file.h"
#include "support/loopback_server.h"

using namespace kivrel;
using namespace kivrel_test;

TEST(LogFile, LinesCarryTheDateAndTheFileRotatesAtItsLimit) {
  ScratchFolder dir("log");
  const std::string path = dir.Path("kivrel.log");
  ASSERT_TRUE(WriteFileBytes(path, "from an earlier run\n"));
  {
    LogFile log;
    ASSERT_TRUE(log.Open(path, 200));
    // The line break inside the text becomes one space and the one at its end adds no empty line.
    log.Write(0, "first\r\nline\n");
    const std::string first = ReadFileBytes(path);
    // Time 0 falls in 1969 or 1970 depending on the time zone. The leading line break requires the
    // earlier run's text to be still there, so opening appends.
    EXPECT_TRUE(std::regex_search(first, std::regex("\n(19[67][0-9]-[0-9]{2}-[0-9]{2} [0-9:]{8} [+-][0-9]{4}) "
                                                    "first line\n$")))
        << first;
    // Lines of 33 or 34 bytes, 670 in all, are more than two files of 200 bytes can hold, so the
    // oldest must go.
    for (int i = 0; i < 20; ++i) log.Write(std::time(nullptr), "line " + std::to_string(i));
  }
  const std::string current = ReadFileBytes(path), older = ReadFileBytes(path + ".1");
  EXPECT_LE(current.size(), 200u);
  EXPECT_LE(older.size(), 200u);
  EXPECT_NE(current.find(" line 19\n"), std::string::npos);
  EXPECT_EQ(older.find("from an earlier run"), std::string::npos);  // two rotations: only the latest is kept
  EXPECT_EQ(current.size() + older.size() > 200u, true);
  EXPECT_FALSE(FileExists(path + ".2"));
}
