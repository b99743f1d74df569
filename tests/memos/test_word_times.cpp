// The word times file: what is written reads back the same, what does not
// hold together is refused with a reason, and a failed write keeps the old file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "memos/word_times.h"

using namespace kivrel;

namespace {

// Two script lines with a gap between them, 0 and 4. Together they cover quotes and non-ASCII text
// that need care in JSON, an unplaced word between placed ones, and a whole line without times
// because it is not spoken.
WordTimes TwoLines() {
  WordTimes t;
  TimedLine a;
  a.line = 0;
  a.text = "Cold-hearted \"Mr.\" Smith \u2014 caf\u00E9";
  a.placed = true;
  a.uncertain = true;
  a.start_s = 0.5;
  a.end_s = 2.25;
  a.words = {{"cold", true, 0.5, 0.8}, {"hearted", true, 0.8, 1.2}, {"mister", false, 0, 0}, {"smith", true, 1.6, 2.2}};
  TimedLine b;
  b.line = 4;
  b.text = "Not in the sound.";
  b.notSpoken = true;
  b.words = {{"not", false, 0, 0}};
  t.lines = {a, b};
  return t;
}

// The process number keeps test runs that go on at the same time from touching each other's files.
std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "word-times-" + std::to_string(::getpid()) + "-" + name;
}

}  // namespace

TEST(WordTimes, WhatIsWrittenReadsBackTheSame) {
  const WordTimes t = TwoLines();
  const std::string json = WordTimesJson(t);
  const WordTimesRead read = ParseWordTimes(json);
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.times.lines.size(), 2u);
  const TimedLine& a = read.times.lines[0];
  EXPECT_EQ(a.text, t.lines[0].text);
  EXPECT_TRUE(a.placed && a.uncertain && !a.notSpoken);
  EXPECT_DOUBLE_EQ(a.end_s, 2.25);
  ASSERT_EQ(a.words.size(), 4u);
  EXPECT_FALSE(a.words[2].placed);
  EXPECT_DOUBLE_EQ(a.words[3].start_s, 1.6);
  EXPECT_EQ(read.times.lines[1].line, 4);
  EXPECT_TRUE(read.times.lines[1].notSpoken);
  EXPECT_FALSE(read.times.lines[1].placed);
  // Written again, byte for byte the same; one script line a line of the file.
  EXPECT_EQ(WordTimesJson(read.times), json);
  EXPECT_NE(json.find("\n{\"line\":5,"), std::string::npos) << json;
}

TEST(WordTimes, RefusesWhatDoesNotHoldTogether) {
  // A line placed from 1 to 2 s with its word list left open; the cases that use it add their
  // words and close it with "]}]}". A word from 0.5 s starts before the line does, and one at 1.2
  // s after a word that ran from 1.5 to 1.9 s goes back in time.
  const char* line = "{\"line\":1,\"text\":\"a b\",\"placed\":true,\"start\":1,\"end\":2,\"words\":[";
  const struct {
    std::string text;
    // Only a part of the message: the test looks for it anywhere in the error.
    const char* reason;
  } cases[] = {
      {"", "not a word times file"},
      {"[1,2]", "not a word times file"},
      {"{\"lines\":[]}", "no version"},
      {"{\"version\":2,\"lines\":[]}", "newer"},
      {"{\"version\":1}", "no list of lines"},
      {"{\"version\":1,\"lines\":[" + std::string(line) + "{\"word\":\"a\",\"start\":0.5,\"end\":1.5}]}]}",
       "outside its line"},
      {"{\"version\":1,\"lines\":[" + std::string(line) +
           "{\"word\":\"a\",\"start\":1.5,\"end\":1.9},{\"word\":\"b\",\"start\":1.2,\"end\":1.4}]}]}",
       "out of order"},
      {"{\"version\":1,\"lines\":[{\"line\":1,\"placed\":true,\"start\":3,\"end\":2}]}", "ends before it starts"},
      {"{\"version\":1,\"lines\":[{\"line\":1,\"placed\":true,\"start\":-1,\"end\":2}]}", "not a time"},
      {"{\"version\":1,\"lines\":[{\"line\":1,\"placed\":true,\"start\":\"1\",\"end\":2}]}", "not a time"},
      {"{\"version\":1,\"lines\":[{\"line\":1,\"placed\":true,\"start\":1e400,\"end\":2}]}", "not a word times"},
      {"{\"version\":1,\"lines\":[{\"line\":2,\"placed\":false},{\"line\":2,\"placed\":false}]}", "out of order"},
      {"{\"version\":1,\"lines\":[{\"line\":0,\"placed\":false}]}", "out of range"},
      {"{\"version\":1,\"lines\":[{\"line\":1,\"placed\":false,\"words\":[{\"word\":\"a\",\"start\":1,\"end\":2}]}]}",
       "without times"},
      {"{\"version\":1,\"lines\":[{\"line\":1,\"placed\":true,\"start\":1,\"end\":2,\"not_spoken\":true}]}",
       "both placed and not spoken"},
  };
  for (const auto& c : cases) {
    const WordTimesRead read = ParseWordTimes(c.text);
    EXPECT_FALSE(read.ok) << c.text;
    EXPECT_NE(read.error.find(c.reason), std::string::npos) << c.text << " -> " << read.error;
    // A refusal hands over no lines at all, even where an earlier line was good, as with the first
    // of the two entries numbered 2.
    EXPECT_TRUE(read.times.lines.empty());
  }
}

TEST(WordTimes, FileMissingIsEmptyUnreadableIsAnErrorAndAFailedWriteKeepsTheOld) {
  const std::string path = Temp("a.words.json");
  std::remove(path.c_str());
  // No file yet counts as a successful read without lines, unlike the FIFO below, which is an
  // error.
  WordTimesRead read = ReadWordTimesFile(path);
  EXPECT_TRUE(read.ok);
  EXPECT_TRUE(read.times.lines.empty());

  ASSERT_TRUE(WriteWordTimesFile(path, TwoLines()));
  read = ReadWordTimesFile(path);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.times.lines.size(), 2u);

  // A folder that cannot take the temporary file: the old file stays whole.
  const std::string folder = Temp("ro");
  ::mkdir(folder.c_str(), 0755);
  const std::string inside = folder + "/b.words.json";
  // Written while the folder still accepts new files, so that there is an old file to keep.
  ASSERT_TRUE(WriteWordTimesFile(inside, TwoLines()));
  ::chmod(folder.c_str(), 0555);
  // Permission bits do not hold root back, so the write could not be made to fail there.
  if (::access(folder.c_str(), W_OK) != 0) {  // not as root
    EXPECT_FALSE(WriteWordTimesFile(inside, WordTimes()));
    // The refused write carried no lines, so finding two shows that the old content is still
    // there.
    EXPECT_EQ(ReadWordTimesFile(inside).times.lines.size(), 2u);
  }
  ::chmod(folder.c_str(), 0755);

  // A FIFO by that name is not read (and does not block).
  const std::string fifo = Temp("fifo.words.json");
  // mkfifo fails if anything already has that name.
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  read = ReadWordTimesFile(fifo);
  EXPECT_FALSE(read.ok);
  std::remove(fifo.c_str());
  // The folder has to be writable again before this, and empty before rmdir can take it away.
  std::remove(inside.c_str());
  ::rmdir(folder.c_str());
  std::remove(path.c_str());
}
