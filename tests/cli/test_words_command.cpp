// kivrel-cli words: the kept word times as JSON and as a listing, and a file
// it cannot understand reported and left as it is.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/wav_fixture.h"

using namespace kivrel_test;

namespace {

// The status stays -1 if the program was ended by a signal, which none of the expected codes
// matches.
struct CliRun {
  int status = -1;
  std::string out, err;
};

// Gives an empty string for a file that cannot be opened, so a comparison with known text also
// shows that the file exists.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the command through a shell without quoting, so arguments here must not contain spaces.
// Both captured streams are deleted once read.
CliRun Cli(const std::string& args) {
  const std::string out = TempPath("words-cli.out"), err = TempPath("words-cli.err");
  const int raw =
      std::system((std::string(KIVREL_BINARY_DIR) + "/cli/kivrel-cli " + args + " >" + out + " 2>" + err).c_str());
  CliRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

const char kKept[] =
    "{\"version\":1,\"lines\":[\n"
    "{\"line\":1,\"text\":\"Cold-hearted Mr. Smith.\",\"placed\":true,\"start\":0.5,\"end\":2.25,\"uncertain\":true,"
    "\"words\":[{\"word\":\"cold\",\"start\":0.5,\"end\":0.8},{\"word\":\"hearted\",\"start\":0.8,\"end\":1.2},"
    "{\"word\":\"mister\",\"start\":null,\"end\":null},{\"word\":\"smith\",\"start\":1.6,\"end\":2.2}]},\n"
    "{\"line\":3,\"text\":\"Never said.\",\"placed\":false,\"start\":null,\"end\":null,\"not_spoken\":true,"
    "\"words\":[{\"word\":\"never\",\"start\":null,\"end\":null}]}\n"
    "]}\n";

}  // namespace

TEST(WordsCommand, PrintsTheKeptWordTimes) {
  const std::string base = TempPath("words-ep");
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the command starts. No sound is made: the name ending in .wav only leads to the .words.json
  // beside it.
  std::ofstream(base + ".words.json", std::ios::binary) << kKept;

  const CliRun json = Cli("words " + base + ".wav --json");
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json j = nlohmann::json::parse(json.out);
  // Only "lines" is printed; the file's "version" is not passed on.
  ASSERT_EQ(j.size(), 1u);
  ASSERT_EQ(j["lines"].size(), 2u);
  const nlohmann::json& first = j["lines"][0];
  // Compares the whole object, so an extra key fails too: "uncertain" is in the kept file but must
  // not appear here. The order of keys does not matter.
  EXPECT_EQ(first, nlohmann::json::parse(
                       "{\"line\":1,\"text\":\"Cold-hearted Mr. Smith.\",\"start\":0.5,\"end\":2.25,\"placed\":true,"
                       "\"words\":[{\"word\":\"cold\",\"start\":0.5,\"end\":0.8},"
                       "{\"word\":\"hearted\",\"start\":0.8,\"end\":1.2},"
                       "{\"word\":\"mister\",\"start\":null,\"end\":null},"
                       "{\"word\":\"smith\",\"start\":1.6,\"end\":2.2}]}"));
  // The second entry keeps its own number 3, not one counted from its position.
  EXPECT_EQ(j["lines"][1]["line"], 3);
  EXPECT_EQ(j["lines"][1]["placed"], false);
  EXPECT_TRUE(j["lines"][1]["start"].is_null());

  const CliRun listing = Cli("words " + base + ".wav");
  ASSERT_EQ(listing.status, 0);
  // Unlike the JSON, the listing does show the uncertain mark. Fields are split by tabs and times
  // have three decimals, so 2.25 becomes 2.250.
  EXPECT_NE(listing.out.find("1\t0.500-2.250 uncertain\tCold-hearted Mr. Smith.\n"), std::string::npos)
      << listing.out;
  // A word without times gets a dash, so it stays visible in its place between its neighbours.
  EXPECT_NE(listing.out.find("mister -  smith 1.600-2.200"), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find("3\tnot spoken\tNever said.\n"), std::string::npos);
  std::remove((base + ".words.json").c_str());
}

TEST(WordsCommand, ReportsMissingAndBrokenFilesAndKeepsThem) {
  const std::string base = TempPath("words-broken");
  const std::string path = base + ".words.json";
  std::remove(path.c_str());
  CliRun run = Cli("words " + base + ".wav");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no word times yet"), std::string::npos) << run.err;

  // Well-formed JSON with an impossible time, start 3 and end 2, so the values must be checked and
  // not just the syntax.
  const std::string broken = "{\"version\":1,\"lines\":[{\"line\":1,\"placed\":true,\"start\":3,\"end\":2}]}";
  std::ofstream(path, std::ios::binary) << broken;
  run = Cli("words " + base + ".wav --json");
  EXPECT_EQ(run.status, 1);
  // Nothing may reach standard output on failure, or a program reading the JSON could take a part
  // for the whole.
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find("ends before it starts"), std::string::npos) << run.err;
  // Making them again from a transcript does not replace a file unasked.
  run = Cli("words " + base + ".wav --from-trn");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
  // Neither the failed read nor the refused --from-trn may alter the file, broken as it is.
  EXPECT_EQ(Slurp(path), broken);
  EXPECT_EQ(Cli("words " + base + ".trn").status, 2);
  EXPECT_EQ(Cli("words").status, 2);
  std::remove(path.c_str());
}
