// kivrel-cli memos, import-trn and convert, run as a learner runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/wav_fixture.h"

using namespace kivrel_test;

namespace {

// A status of -1 means the program never exited by itself, for instance because a signal ended it.
// No test here expects -1, so a crash cannot pass for a refusal (1) or a usage error (2).
struct CliRun {
  int status = -1;
  std::string out, err;
};

// A file that cannot be opened gives an empty string, just as an empty file does. Binary mode
// keeps CR LF pairs, which the byte comparisons below depend on.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces whatever the path held and writes the bytes unchanged, CR LF included. False when the
// file cannot be opened or the write fails at once.
bool Spill(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return bool(out);
}

// The arguments go to a shell as they are, so a caller must quote paths that contain spaces, as
// the convert test does. The two streams go to separate files so that a test can require one of
// them to be empty. Each call uses the same two names and removes them after reading.
CliRun Cli(const std::string& args) {
  const std::string out = TempPath("memos-cli.out"), err = TempPath("memos-cli.err");
  const std::string command =
      std::string(KIVREL_BINARY_DIR) + "/cli/kivrel-cli " + args + " >" + out + " 2>" + err;
  CliRun r;
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, not the exit code: on Linux an exit code of 2 arrives as
  // 512 and has to be unpacked.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

std::string MemoFixture(const std::string& name) { return std::string(KIVREL_FIXTURES) + "/memos/" + name; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A silent sound of `seconds` at 44.1 kHz.
bool WriteSilence(const std::string& path, double seconds) {
  WavSpec spec;
  // The vector starts as zeros, which is silence in 16-bit sound. The count fits the default
  // WavSpec, one channel at 44100 Hz: 5.5 seconds make 242550 samples.
  return WriteFile(path, MakeWavBytes(spec, std::vector<int16_t>(size_t(seconds * 44100))));
}

}  // namespace

TEST(MemosCommand, ListsJsonAndRewritesByteForByte) {
  const std::string wmo = TempPath("list.wmo");
  // Works on a copy, because the test later puts a sound beside the memo file and that must not
  // happen in the fixture folder.
  ASSERT_TRUE(Spill(wmo, Slurp(MemoFixture("talk.wmo"))));

  const CliRun list = Cli("memos " + wmo);
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_TRUE(Contains(list.out, "3 memos"));
  // No sound is beside the file yet, so the place is given in samples: block start plus offset,
  // 600000 + 24576 = 624576.
  EXPECT_TRUE(Contains(list.out, "メモ 1  優先度 低  at sample 624576 (block 600000 + 24576)"));
  EXPECT_TRUE(Contains(list.out, "  <項目 1> ①Ⅱ№ ～ 髙﨑 [ImageMemo]=pic.png"));
  EXPECT_EQ(list.err, "");  // quiet on success
  EXPECT_EQ(Cli("memos --verbose " + wmo).err, wmo + " : メモ を読み込みました。\n");

  // With the sound beside it, places are in seconds.
  const std::string wav = wmo.substr(0, wmo.size() - 4) + ".wav";
  // Shares the memo file's name up to the extension, which is how the command finds it. At 44100
  // Hz the memo at sample 624576 lies about 14.2 seconds in, well inside these 30.
  ASSERT_TRUE(WriteSilence(wav, 30));
  const CliRun timed = Cli("memos " + wmo);
  EXPECT_TRUE(Contains(timed.out, "メモ 0  優先度 高  at 0.279[s] (block 0.000[s] + 0.279[s])")) << timed.out;

  const CliRun json = Cli("memos --json " + wmo);
  EXPECT_EQ(json.status, 0);
  EXPECT_TRUE(Contains(json.out, "{\"format_version\":1,\"memos\":["));
  // The line break inside the memo must come out as the two characters \n, since a raw one is not
  // allowed in a JSON string. The closing brace in the expected text also pins y_ratio as the last
  // key.
  EXPECT_TRUE(Contains(json.out, "\"content\":\"彼は「Ｈｅｌｌｏ」と言った。\\n二行目　全角スペース\",\"priority\":null,"
                                 "\"execution_size\":0,\"start_pos\":0,\"span_offset\":0,\"freq\":7521,"
                                 "\"x_ratio\":0.4125,\"y_ratio\":0.047619}")) << json.out;
  EXPECT_TRUE(Contains(json.out, "{\"number\":2,\"priority\":1,\"param\":{\"item\":0,"));

  const std::string copy = TempPath("copy.wmo");
  const CliRun rewrite = Cli("memos " + wmo + " --rewrite " + copy + " --verbose");
  EXPECT_EQ(rewrite.status, 0) << rewrite.err;
  // Compares whole files, so a change in encoding, line ends or number format during reading or
  // writing shows up here.
  EXPECT_EQ(Slurp(copy), Slurp(MemoFixture("talk.wmo")));
  EXPECT_TRUE(Contains(rewrite.err, copy + " メモ を保存しました。"));
  // An existing file is replaced only when asked to.
  ASSERT_TRUE(Spill(copy, "kept"));
  const CliRun refused = Cli("memos " + wmo + " --rewrite " + copy);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "kivrel-cli: " + copy + ": exists; --force replaces it\n");
  // The old text must survive whole: the refusal has to come before the output is opened for
  // writing, which would empty it.
  EXPECT_EQ(Slurp(copy), "kept");
  for (const std::string& f : {wmo, wav, copy}) std::remove(f.c_str());
}

// A ratio is a 32-bit float: JSON shows exactly the float that was read (its
// shortest decimal), neither the six digits of the file's "%f" nor more.
TEST(MemosCommand, JsonRatiosKeepTheirPrecision) {
  const std::string wmo = TempPath("precise.wmo");
  const std::string record0 = "PARAM\r\n\r\n0\r\n0\r\n0\r\n0\r\n0.000000\r\n0.000000\r\n";
  // Each record has eight lines, the last two being the x and y ratios. This x has more digits
  // than a 32-bit float can keep.
  const std::string marker = "x\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0.123456789\r\n0.5\r\n";
  const std::string title = "Title\r\n\r\n0\r\n0\r\n0\r\n0\r\n0.1\r\n1e-7\r\n";
  ASSERT_TRUE(Spill(wmo, "Ver. 4.00\r\n1\r\n" + record0 + marker + "1\r\n" + title));
  const CliRun json = Cli("memos --json=yes " + wmo);  // --json takes no value
  EXPECT_EQ(json.status, 2);
  const CliRun ok = Cli("memos -- " + wmo + " --json");
  EXPECT_EQ(ok.status, 2) << "after --, --json is a second file";
  const CliRun r = Cli("memos " + wmo + " --json");
  ASSERT_EQ(r.status, 0) << r.err;
  // The nearest float to 0.123456789 has 0.12345679 as its shortest decimal. Six digits would give
  // 0.123457, and printing the float as a double would give 0.12345679104328156.
  EXPECT_TRUE(Contains(r.out, "\"x_ratio\":0.12345679,\"y_ratio\":0.5}")) << r.out;
  // As a double the float nearest 0.1 would print as 0.10000000149011612, so this fails if the
  // value is widened before it is formatted.
  EXPECT_TRUE(Contains(r.out, "\"x_ratio\":0.1,\"y_ratio\":1e-07}")) << r.out;
  std::remove(wmo.c_str());
}

TEST(MemosCommand, DamagedAndWrongFiles) {
  const std::string wmo = TempPath("damaged.wmo");
  const std::string bytes = Slurp(MemoFixture("talk.wmo"));
  // Half of the file still holds memo 0 in full. The command must list what it could read and yet
  // report the damage through its message and status 1.
  ASSERT_TRUE(Spill(wmo, bytes.substr(0, bytes.size() / 2)));
  const CliRun damaged = Cli("memos " + wmo);
  EXPECT_EQ(damaged.status, 1);
  EXPECT_TRUE(Contains(damaged.out, "メモ 0"));
  EXPECT_EQ(damaged.err, "メモ の内容が不正です。\n");

  ASSERT_TRUE(Spill(wmo, "not a memo file\r\n"));
  EXPECT_EQ(Cli("memos " + wmo).status, 1);
  std::remove(wmo.c_str());
  const CliRun missing = Cli("memos " + wmo);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kivrel-cli: " + wmo + ": cannot read the memo file (No such file or directory)\n");

  EXPECT_EQ(Cli("memos").status, 2);
  EXPECT_EQ(Cli("memos sound.wav").status, 2);
  // The test makes no a.wmo, yet the status is 2 and not the 1 of a missing file: arguments are
  // judged before the file is read.
  EXPECT_EQ(Cli("memos a.wmo --rewrite b.txt").status, 2);
  EXPECT_EQ(Cli("memos a.wmo --bogus").status, 2);
}

// "lesson-0.wmo" is the memo file of the episode "lesson-0.wav": saving
// "lesson.wmo" writes its own hidden temporary file and leaves it alone.
TEST(MemosCommand, RewritingOneEpisodeLeavesAnotherEpisodesMemoFile) {
  const std::string wmo = TempPath("lesson.wmo"), other = TempPath("lesson-0.wmo");
  const std::string bytes = Slurp(MemoFixture("talk.wmo"));
  ASSERT_TRUE(Spill(wmo, bytes));
  ASSERT_TRUE(Spill(other, "Ver. 4.00\r\n0\r\n"));
  // Source and target are the same path, so the target exists and --force is needed. The whole
  // source must be read before it is replaced.
  const CliRun rewrite = Cli("memos " + wmo + " --rewrite " + wmo + " --force");
  EXPECT_EQ(rewrite.status, 0) << rewrite.err;
  EXPECT_EQ(Slurp(wmo), bytes);
  EXPECT_EQ(Slurp(other), "Ver. 4.00\r\n0\r\n");
  for (const std::string& f : {wmo, other}) std::remove(f.c_str());
}

// Counts that cannot be read are errors, not "0 memos"; a file read only in
// part is not written back over itself.
TEST(MemosCommand, UnreadableCountsFailAndPartlyReadFilesAreNotRewrittenOverThemselves) {
  const std::string wmo = TempPath("counts.wmo");
  const std::string bytes = Slurp(MemoFixture("talk.wmo"));
  // No number, a negative number, and a number with text after it. The last catches a parser that
  // stops at the first non-digit and accepts 3.
  for (const std::string count : {"x", "-1", "3 memos"}) {
    std::string bad = bytes;
    // Swaps the first line that is just "3", the memo count; the 5 covers that digit and the CR LF
    // on both sides. If the fixture loses such a line, find returns npos and replace throws.
    bad.replace(bad.find("\r\n3\r\n"), 5, "\r\n" + count + "\r\n");
    ASSERT_TRUE(Spill(wmo, bad));
    const CliRun r = Cli("memos " + wmo + " --rewrite " + wmo + " --force");
    EXPECT_EQ(r.status, 1) << count;
    EXPECT_EQ(r.err, "メモ の内容が不正です。\n") << count;
    EXPECT_EQ(Slurp(wmo), bad) << count;
  }
  // Cutting 30 bytes leaves the count at 3 but spoils the end of the file, so this is a partial
  // read and not an unreadable count.
  ASSERT_TRUE(Spill(wmo, bytes.substr(0, bytes.size() - 30)));
  const CliRun self = Cli("memos " + wmo + " --rewrite " + wmo + " --force");
  EXPECT_EQ(self.status, 1);
  // Even --force does not allow this: writing the part that was read over its own source would
  // lose the rest for good.
  EXPECT_TRUE(Contains(self.err, "is not replaced")) << self.err;
  EXPECT_EQ(Slurp(wmo), bytes.substr(0, bytes.size() - 30));
  const std::string salvage = TempPath("salvage.wmo");
  EXPECT_EQ(Cli("memos " + wmo + " --rewrite " + salvage).status, 1);  // written, but the source was damaged
  // Two of the fixture's three memos survive the cut, and the new file announces the two it holds.
  EXPECT_TRUE(Contains(Cli("memos " + salvage).out, "2 memos"));
  for (const std::string& f : {wmo, salvage}) std::remove(f.c_str());
}

TEST(ImportTrnCommand, WritesTheMemoFileAndReplacesOnlyWhenForced) {
  const std::string trn = TempPath("talk.trn");
  const std::string base = trn.substr(0, trn.size() - 4);
  ASSERT_TRUE(Spill(trn, Slurp(MemoFixture("talk.trn"))));
  // The import needs the sound to check the labels against its length, so it must be long enough
  // for every label in the fixture.
  ASSERT_TRUE(WriteSilence(base + ".wav", 5.5));

  const CliRun first = Cli("import-trn " + trn + " --verbose");
  EXPECT_EQ(first.status, 0) << first.err;
  // Compares all of standard error, so the order of the messages counts as well: range, transcript
  // read, memo file saved.
  EXPECT_EQ(first.err, "expand range size.\n" + trn + " : trn file read.\n" + base + ".wmo メモ を保存しました。\n");
  const CliRun listed = Cli("memos " + base + ".wmo");
  EXPECT_TRUE(Contains(listed.out, "[題] Hello there, how are you? Speaker A"));
  EXPECT_TRUE(Contains(listed.out, "<項目 3> 日本語の 行"));

  // A valid memo file with no memos stands for earlier work. It differs from what the import
  // writes, so a replacement is easy to tell.
  ASSERT_TRUE(Spill(base + ".wmo", "Ver. 4.00\r\n0\r\n"));
  const CliRun refused = Cli("import-trn " + trn);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Contains(refused.err, "quit to save\n"));
  EXPECT_EQ(Slurp(base + ".wmo"), "Ver. 4.00\r\n0\r\n");

  EXPECT_EQ(Cli("import-trn --force " + trn).status, 0);
  EXPECT_NE(Slurp(base + ".wmo"), "Ver. 4.00\r\n0\r\n");

  const std::string other = TempPath("other.wmo");
  EXPECT_EQ(Cli("import-trn " + trn + " --out " + other).status, 0);
  // The same transcript and sound must give the same bytes whether the place is the default one or
  // named by --out.
  EXPECT_EQ(Slurp(other), Slurp(base + ".wmo"));
  for (const std::string& f : {trn, base + ".wav", base + ".wmo", other}) std::remove(f.c_str());
}

TEST(ImportTrnCommand, FailuresWriteNothingAndAnEarlyEndKeepsTheMemosBefore) {
  const std::string trn = TempPath("short.trn");
  const std::string base = trn.substr(0, trn.size() - 4);
  // The sound lasts 1 second: label 1 ends at 0.5 and fits, label 2 ends at 9.0 and does not.
  ASSERT_TRUE(Spill(trn, "1 0.0-0.5 a\r\n2 0.5-9.0 past the end\r\n"));
  ASSERT_TRUE(WriteSilence(base + ".wav", 1));
  // A label past the end of the sound ends the import; the memos before it are kept.
  const CliRun past = Cli("import-trn " + trn);
  EXPECT_EQ(past.status, 1);
  EXPECT_TRUE(Contains(past.err, "something wrong line : 2 0.5-9.0 past the end\nquit to read " + trn + "\n"));
  EXPECT_TRUE(Contains(past.err, "the 1 memo before it written to " + base + ".wmo")) << past.err;
  const CliRun listed = Cli("memos " + base + ".wmo");
  EXPECT_TRUE(Contains(listed.out, "1 memo\n")) << listed.out;
  // Label 2 follows label 1 directly, so memo 1 has no text and gets this title instead.
  EXPECT_TRUE(Contains(listed.out, "[題] not exist label body in trn file."));

  // A file that makes no memo is an error, and nothing is written even with --force.
  for (const std::string& notATranscript : {std::string(""), std::string("Ver. 4.00\r\n0\r\n"),
                                            std::string("2 0.0-0.5 no label 1\r\ntext\r\n")}) {
    ASSERT_TRUE(Spill(trn, notATranscript));
    // The memo file of the first import is still there, and --force would permit replacing it.
    // Finding it unchanged shows that the import gave up before writing.
    const std::string before = Slurp(base + ".wmo");
    const CliRun none = Cli("import-trn --force " + trn);
    EXPECT_EQ(none.status, 1) << notATranscript;
    EXPECT_TRUE(Contains(none.err, "no label in trn file : " + trn + "\n")) << none.err;
    EXPECT_TRUE(Contains(none.err, "nothing written")) << none.err;
    EXPECT_EQ(Slurp(base + ".wmo"), before);
    const std::string other = TempPath("none-out.wmo");
    EXPECT_EQ(Cli("import-trn --force " + trn + " --out " + other).status, 1);
    EXPECT_FALSE(std::ifstream(other).good());
  }
  std::remove((base + ".wmo").c_str());

  std::remove((base + ".wav").c_str());
  // The transcript still holds the loop's last text, which has no usable label, yet the message
  // expected is the one for a file that cannot be loaded.
  const CliRun noSound = Cli("import-trn " + trn);
  EXPECT_EQ(noSound.status, 1);
  EXPECT_TRUE(Contains(noSound.err, "ファイルの読み込みに失敗しました。"));
  std::remove(trn.c_str());

  EXPECT_EQ(Cli("import-trn").status, 2);
  EXPECT_EQ(Cli("import-trn talk.txt").status, 2);
  EXPECT_EQ(Cli("import-trn a.trn --out b.txt").status, 2);
}

// kivrel-cli convert: a float WAV becomes an analysable 16-bit copy; an
// existing output is replaced only with --force.
TEST(CliConvert, FloatWavToSixteenBitAndNoSilentOverwrite) {
  std::vector<float> floats(30000);
  // The peak of 0.4 becomes about 13107 at 16 bits, so no sample is clipped.
  for (size_t i = 0; i < floats.size(); ++i) floats[i] = float(0.4 * std::sin(0.05 * double(i)));
  // MakeWavBytes takes 16-bit units, so each 4-byte float is passed as two of them with its bits
  // unchanged.
  std::vector<int16_t> raw(floats.size() * 2);
  std::memcpy(raw.data(), floats.data(), floats.size() * 4);
  WavSpec spec;
  // Format tag 3 marks IEEE float samples in a WAV header.
  spec.formatTag = 3;
  spec.bits = 32;
  const std::string in = TempPath("convert in.wav"), out = TempPath("convert out.wav");
  ASSERT_TRUE(WriteFile(in, MakeWavBytes(spec, raw)));
  std::remove(out.c_str());
  const std::string args = "convert '" + in + "' '" + out + "'";
  CliRun r = Cli(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "30000 frames, 1 ch, 44100 Hz")) << r.out;
  const std::string first = Slurp(out);
  // A 44-byte header, then 30000 mono frames of 2 bytes each.
  ASSERT_EQ(first.size(), 44u + 60000u);
  int16_t s300;
  std::memcpy(&s300, first.data() + 44 + 600, 2);
  // Frame 300 starts 600 bytes into the data. Its value is 0.4 * sin(15), about 0.26012, which
  // times 32768 is 8523.45 and rounds to 8523.
  EXPECT_EQ(s300, int16_t(std::nearbyint(double(floats[300]) * 32768)));
  ASSERT_TRUE(Spill(out, "mine"));
  r = Cli(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kivrel-cli: " + out + ": exists already; --force replaces it\n");
  EXPECT_EQ(Slurp(out), "mine");
  EXPECT_EQ(Cli(args + " --force").status, 0);
  EXPECT_EQ(Slurp(out), first);
  EXPECT_EQ(Cli("convert '" + in + "'").status, 2);
  // --force permits replacing the output, but an input that cannot be read must leave the earlier
  // copy whole.
  r = Cli("convert /nonexistent/kivrel.flac '" + out + "' --force");
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 is a prefix test. The reason after the last colon is left open.
  EXPECT_EQ(r.err.rfind("kivrel-cli: /nonexistent/kivrel.flac: cannot read it as sound: ", 0), 0u) << r.err;
  EXPECT_EQ(Slurp(out), first);
  std::remove(in.c_str());
  std::remove(out.c_str());
}
