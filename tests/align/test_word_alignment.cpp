// Word times from the aligner: lines and words kept in order and inside
// their lines, weak fits marked uncertain, cues read from transcripts, and
// the whole flow through kivrel-cli (align keeps them, words shows them,
// --from-trn times the words of each cue).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "align/word_alignment.h"

using namespace kivrel;

namespace {

AlignedWord W(const char* word, int line, double start, double end, bool placed = true) {
  AlignedWord w;
  w.word = word;
  w.line = line;
  w.placed = placed;
  w.start_s = start;
  w.end_s = end;
  return w;
}

AlignedLine L(int line, double start, double end, bool placed, int words, int placedWords) {
  AlignedLine l;
  l.line = line;
  l.placed = placed;
  l.start_s = start;
  l.end_s = end;
  l.wordCount = words;
  l.placedWords = placedWords;
  return l;
}

}  // namespace

TEST(WordAlignment, KeepsEveryLineInOrderAndMarksWeakFits) {
  Alignment a;
  a.ok = true;
  const std::vector<std::string> script = {"  Good morning, all.", "Lost.", "Quick one.", "It was very very long"};
  // Line 0 fits well but its words spill past its edges; line 1 was not
  // found; line 2 is squeezed (a whole sentence in 0.1 s); line 3 lost a word.
  a.lines = {L(0, 1.0, 2.0, true, 3, 3), L(1, 0, 0, false, 1, 0), L(2, 2.5, 2.6, true, 2, 2),
             L(3, 3.0, 5.0, true, 5, 4)};
  a.words = {W("good", 0, 0.95, 1.3), W("morning", 0, 1.25, 1.7), W("all", 0, 1.7, 2.05), W("lost", 1, 0, 0, false),
             W("quick", 2, 2.5, 2.55), W("one", 2, 2.55, 2.6), W("it", 3, 3.0, 3.2), W("was", 3, 3.2, 3.5),
             W("very", 3, 3.5, 3.9), W("very", 3, 0, 0, false), W("long", 3, 4.3, 5.0)};
  const WordTimes t = WordTimesFromAlignment(a, script);
  ASSERT_EQ(t.lines.size(), 4u);
  EXPECT_EQ(t.lines[0].text, "Good morning, all.");
  EXPECT_FALSE(t.lines[0].uncertain);
  EXPECT_DOUBLE_EQ(t.lines[0].words[0].start_s, 1.0);
  EXPECT_DOUBLE_EQ(t.lines[0].words[1].start_s, 1.3);  // not before the word before it
  EXPECT_DOUBLE_EQ(t.lines[0].words[2].end_s, 2.0);
  EXPECT_FALSE(t.lines[1].placed);
  EXPECT_FALSE(t.lines[1].uncertain);
  EXPECT_TRUE(t.lines[2].uncertain);
  EXPECT_TRUE(t.lines[3].uncertain);
  EXPECT_FALSE(t.lines[3].words[3].placed);
  // What is kept reads back.
  EXPECT_TRUE(ParseWordTimes(WordTimesJson(t)).ok);
}

TEST(WordAlignment, SpeechNoLineClaimsMakesTheLineBesideItUncertain) {
  // A line placed at 1.0-2.0 s whose sound starts at 0.5 s: half a second of
  // speech before it that none of its words took.
  std::vector<int16_t> samples(4 * 16000);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / 16000;
    if (t >= 0.5 && t < 2.0) samples[i] = int16_t(8000 * std::sin(2 * M_PI * 220 * t));
  }
  Alignment a;
  a.ok = true;
  a.lines = {L(0, 1.0, 2.0, true, 2, 2)};
  a.words = {W("so", 0, 1.0, 1.4), W("there", 0, 1.4, 2.0)};
  EXPECT_TRUE(WordTimesFromAlignment(a, {"So there."}, &samples).lines[0].uncertain);
  a.lines[0].start_s = a.words[0].start_s = 0.5;  // the line as spoken
  EXPECT_FALSE(WordTimesFromAlignment(a, {"So there."}, &samples).lines[0].uncertain);
}

TEST(WordAlignment, CuesComeFromTranscriptLabels) {
  const std::string trn =
      "% comment\n"
      "1 0.500-2.000 #2\nHe walks his dog.\n"
      "2 2.500-4.000 #4\nOn the beach\nevery morning.\n"
      "3 5-6 speaker A\n"
      "4 7-8 #3\nline numbers only go forward\n"  // #3 after #4: counted on instead
      "last line without a break";
  const std::vector<Cue> cues = CuesFromTranscript(trn);
  ASSERT_EQ(cues.size(), 4u);
  EXPECT_EQ(cues[0].line, 1);
  EXPECT_EQ(cues[0].text, "He walks his dog.");
  EXPECT_DOUBLE_EQ(cues[0].start_s, 0.5);
  EXPECT_EQ(cues[1].line, 3);
  EXPECT_EQ(cues[1].text, "On the beach every morning.");
  EXPECT_EQ(cues[2].line, 4);
  EXPECT_EQ(cues[2].text, "speaker A");
  EXPECT_EQ(cues[3].line, 5);
  EXPECT_EQ(cues[3].text, "line numbers only go forward");
}

#ifdef KIVREL_CLI
namespace {

std::string Shell(const std::string& command, int* status) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  return out;
}

// Seconds of sound in a WAV file, by sox.
double Seconds(const std::string& path) {
  int status = 0;
  return std::atof(Shell("soxi -D " + path, &status).c_str());
}

// Every word inside its line, in order; returns the start of `word` of `line`.
double CheckedStart(const nlohmann::json& lines, int line, const std::string& word) {
  double found = -1;
  for (const nlohmann::json& l : lines) {
    if (!l["placed"].get<bool>()) continue;
    double last = l["start"].get<double>();
    for (const nlohmann::json& w : l["words"]) {
      if (w["start"].is_null()) continue;
      EXPECT_GE(w["start"].get<double>(), last - 0.0015) << l;
      EXPECT_LE(w["end"].get<double>(), l["end"].get<double>() + 0.0015) << l;
      last = w["end"].get<double>();
      if (l["line"] == line && w["word"] == word && found < 0) found = w["start"].get<double>();
    }
  }
  return found;
}

}  // namespace

TEST(WordAlignment, AlignKeepsWordTimesAndTranscriptCuesGetThemToo) {
  if (std::system("espeak-ng --version >/dev/null 2>&1 && sox --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "espeak-ng or sox is not installed";
  const AlignModel model = FindAlignModel();
  if (model.hmmDir.empty() || model.dictPath.empty()) GTEST_SKIP() << "pocketsphinx-en-us is not installed";
  char dir[] = "/tmp/kivrel-words-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = std::string(dir) + "/ep";
  // Two speakers, one slow and one fast; "he" starts where the second file's speech starts.
  ASSERT_EQ(std::system(("espeak-ng -v en-us -s 120 -w " + base + "-a.wav 'My brother lives in a small town.' && "
                         "espeak-ng -v en-gb+f3 -s 200 -w " + base + "-b.wav 'He walks his dog every morning.' && "
                         "sox -R " + base + "-a.wav " + base + "-b.wav -t wavpcm -r 44100 -b 16 " + base + ".wav && "
                         "sox " + base + "-b.wav " + base + "-b-trimmed.wav silence 1 0.01 1%")
                            .c_str()),
            0);
  const double he = Seconds(base + "-a.wav") + Seconds(base + "-b.wav") - Seconds(base + "-b-trimmed.wav");
  std::ofstream(base + "-EditedScript.txt") << "My brother lives in a small town.\nHe walks his dog every morning.\n";
  const std::string cli = KIVREL_CLI;
  int status = -1;
  Shell(cli + " align " + base + ".wav 2>/dev/null", &status);
  ASSERT_EQ(status, 0);
  const std::string json = Shell(cli + " words " + base + ".wav --json", &status);
  ASSERT_EQ(status, 0);
  nlohmann::json lines = nlohmann::json::parse(json)["lines"];
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["text"], "He walks his dog every morning.");
  EXPECT_NEAR(CheckedStart(lines, 2, "he"), he, 0.1) << json;

  // The transcript align wrote, with its cues widened by hand: the words are
  // timed inside each cue all the same.
  const std::string words = base + ".words.json";
  Shell(cli + " words " + base + ".wav --from-trn 2>&1", &status);
  EXPECT_EQ(status, 1);  // the kept times are not replaced unasked
  char trn[256];
  std::snprintf(trn, sizeof trn, "1 0.000-%.3f #1\nMy brother lives in a small town.\n2 %.3f-%.3f #2\nHe walks his "
                "dog every morning.\n", he - 0.3, he - 0.3, Seconds(base + ".wav") - 0.01);
  std::ofstream(base + ".trn") << trn;
  Shell(cli + " words " + base + ".wav --from-trn --force 2>/dev/null", &status);
  ASSERT_EQ(status, 0);
  lines = nlohmann::json::parse(Shell(cli + " words " + base + ".wav --json", &status))["lines"];
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[1]["start"].get<double>(), he - 0.3, 0.001);
  EXPECT_NEAR(CheckedStart(lines, 2, "he"), he, 0.1) << lines;
  EXPECT_GT(CheckedStart(lines, 1, "town"), 1.0);
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}
#endif
