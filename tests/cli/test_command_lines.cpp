// Every command of kivrel-cli typed as a user of sox, curl or git types
// commands: usage errors, help, "-" and "--", options with "=", a full
// standard output, the umask, existing modes and symlinks, and --force.
// Each case runs the real program through the shell in a scratch folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "practice/speech_like.h"
#include "support/loopback_server.h"
#include "support/wav_fixture.h"

using namespace kivrel_test;

namespace {

const std::string kCli = std::string(KIVREL_BINARY_DIR) + "/cli/kivrel-cli";
const char* const kCommands[] = {"analyze", "convert", "slow",      "compare", "memos",
                                 "import-trn", "script", "fetch-mp3", "align",   "feed"};

struct CliRun {
  int status = -1;
  std::string out, err;
};

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A folder with the inputs every case may use: a voiced sound, a memo file
// and its transcript, a feed, and a script beside a sound.
class CommandLines : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_FALSE(m_dir.Root().empty());
    std::vector<int16_t> voice;
    for (float s : Speak(Sentence(), 16000)) voice.push_back(int16_t(std::lround(s * 12000)));
    WavSpec spec;
    spec.sampleRate = 16000;
    ASSERT_TRUE(WriteFile(Path("voice.wav"), MakeWavBytes(spec, voice)));
    ASSERT_TRUE(WriteFileBytes(Path("talk.wmo"), ReadFileBytes(std::string(KIVREL_FIXTURES) + "/memos/talk.wmo")));
    ASSERT_TRUE(WriteFileBytes(Path("talk.trn"), ReadFileBytes(std::string(KIVREL_FIXTURES) + "/memos/talk.trn")));
    WavSpec talk;
    ASSERT_TRUE(WriteFile(Path("talk.wav"), MakeWavBytes(talk, std::vector<int16_t>(44100 * 30))));
    ASSERT_TRUE(WriteFileBytes(Path("feed.xml"),
                               "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Talks</title>"
                               "<item><title>One</title></item></channel></rss>"));
    ASSERT_TRUE(WriteFileBytes(Path("voice-EditedScript.txt"), "Hello there.\r\n"));
  }

  std::string Path(const std::string& name) const { return m_dir.Path(name); }

  // `line` is shell text after the program's name, run in the folder under
  // `umask`; its own redirections come after ours and so win.
  CliRun Cli(const std::string& line, const char* umask = "022") const {
    const std::string out = Path(".out"), err = Path(".err");
    const std::string command = "cd '" + m_dir.Root() + "' && umask " + umask + " && PATH=" + KIVREL_BINARY_DIR +
                                "/tools/clipfetch:/usr/bin:/bin '" + kCli + "' >'" + out + "' 2>'" + err + "' " +
                                line;
    const int raw = std::system(command.c_str());
    CliRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.out = ReadFileBytes(out);
    r.err = ReadFileBytes(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
  }

  int Mode(const std::string& name) const {
    struct stat st;
    return ::stat(Path(name).c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  }

  ScratchFolder m_dir{"cli-lines"};
};

struct Case {
  std::string line;
  int status;
  std::string out;  // what standard output starts with; "" means nothing at all
  std::string err;  // the same for standard error
};

void Check(const CommandLines& fixture, const std::vector<Case>& cases, const char* umask = "022") {
  for (const Case& c : cases) {
    const CliRun r = fixture.Cli(c.line, umask);
    EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.err;
    EXPECT_TRUE(c.out.empty() ? r.out.empty() : StartsWith(r.out, c.out)) << c.line << "\nstdout: " << r.out;
    EXPECT_TRUE(c.err.empty() ? r.err.empty() : StartsWith(r.err, c.err)) << c.line << "\nstderr: " << r.err;
  }
}

}  // namespace

// Help is standard output and status 0, asked either way; usage errors are
// status 2, nothing on standard output, the reason then the usage on standard
// error.
TEST_F(CommandLines, HelpAndUsageErrorsOfEveryCommand) {
  std::vector<Case> cases;
  for (const char* command : kCommands) {
    const std::string name = command, usage = "usage: kivrel-cli " + name;
    cases.push_back({name + " --help", 0, usage, ""});
    cases.push_back({name + " -h", 0, usage, ""});
    cases.push_back({"help " + name, 0, usage, ""});
    cases.push_back({name + " --bogus voice.wav", 2, "", "kivrel-cli " + name + ": unknown option --bogus\n" + usage});
    cases.push_back({name + " --help=yes", 2, "", "kivrel-cli " + name + ": --help takes no value\n"});
  }
  const std::vector<Case> more = {
      {"", 2, "", "usage: kivrel-cli COMMAND"},
      {"bogus", 2, "", "kivrel-cli: unknown command 'bogus'\n"},
      {"help bogus", 2, "", "kivrel-cli: help: unknown command 'bogus'\n"},
      {"help", 0, "usage: kivrel-cli COMMAND", ""},
      {"analyze", 2, "", "kivrel-cli analyze: "},
      {"analyze voice.wav --pitch-csv=", 2, "", "kivrel-cli analyze: --pitch-csv needs a value\n"},
      {"analyze voice.wav --pitch-csv", 2, "", "kivrel-cli analyze: --pitch-csv needs a value\n"},
      {"analyze voice.wav --width 300", 2, "", "kivrel-cli analyze: "},
      {"analyze voice.wav --ssft 1000", 2, "", "kivrel-cli analyze: "},
      {"convert voice.wav", 2, "", "kivrel-cli convert: IN and OUT are needed\nusage: "},
      {"convert voice.wav a.wav b.wav", 2, "", "kivrel-cli convert: more than two files given\n"},
      {"convert voice.wav a.wav --force=yes", 2, "", "kivrel-cli convert: --force takes no value\n"},
      {"slow voice.wav slow.wav", 2, "", "kivrel-cli slow: --speed is needed\n"},
      {"slow voice.wav slow.wav --speed=", 2, "", "kivrel-cli slow: --speed needs a value\n"},
      {"slow voice.wav slow.wav --speed 2", 2, "", "kivrel-cli slow: bad value for --speed: 2"},
      {"slow voice.wav voice.wav --speed 0.8", 2, "", "kivrel-cli slow: OUT.wav must not be IN.wav itself\n"},
      {"compare voice.wav", 2, "", "kivrel-cli compare: MODEL.wav and TAKE.wav are needed\n"},
      {"compare - - < voice.wav", 2, "", "kivrel-cli compare: only one sound can come from standard input"},
      {"compare voice.wav voice.wav --model-start 1", 2, "", "kivrel-cli compare: --model-start and --model-end"},
      {"compare voice.wav voice.wav --csv=", 2, "", "kivrel-cli compare: --csv needs a value\n"},
      {"memos", 2, "", "kivrel-cli memos: "},
      {"memos talk.wmo --rewrite=", 2, "", "kivrel-cli memos: --rewrite needs a value\n"},
      {"import-trn", 2, "", "kivrel-cli import-trn: "},
      {"import-trn talk.trn --out talk.txt", 2, "", "kivrel-cli import-trn: --out writes a .wmo file\n"},
      {"align", 2, "", "kivrel-cli align: "},
      {"align voice.wav --script=", 2, "", "kivrel-cli align: --script needs a value\n"},
      {"script", 2, "", "kivrel-cli script: no sound given\n"},
      {"script a.wav b.wav", 2, "", "kivrel-cli script: more than one sound given\n"},
      {"script episode.mp3", 2, "", "kivrel-cli script: the sound's name must end in .wav\n"},
      {"fetch-mp3", 2, "", "kivrel-cli fetch-mp3: no sound given\n"},
      {"fetch-mp3 a.wav --yes=1", 2, "", "kivrel-cli fetch-mp3: --yes takes no value\n"},
      {"feed", 2, "", "kivrel-cli feed: "},
      {"feed feed.xml --prepare=", 2, "", "kivrel-cli feed: --prepare needs a value\n"},
      {"feed feed.xml --prepare x", 2, "", "kivrel-cli feed: "},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  Check(*this, cases);
}

// "-" is standard input or output, "--" ends the options so that a file may
// begin with a dash, and "--opt=value" is "--opt value".
TEST_F(CommandLines, DashesAndEquals) {
  ASSERT_EQ(std::rename(Path("talk.wmo").c_str(), Path("-talk.wmo").c_str()), 0);
  Check(*this, {
                   // What a command says about its result goes to standard
                   // error when standard output carries the result itself.
                   {"convert voice.wav -", 0, "RIFF", "-: 48480 frames, 1 ch, 16000 Hz"},
                   {"convert - piped.wav < voice.wav", 0, "piped.wav: 48480 frames", ""},
                   {"convert -- voice.wav -dashed.wav", 0, "-dashed.wav: 48480 frames", ""},
                   {"slow voice.wav - --speed=1.2", 0, "RIFF", "voice.wav: "},
                   {"slow - - --speed 0.8 < voice.wav", 0, "RIFF", "-: "},
                   {"compare voice.wav - --json < voice.wav", 0, "{\"format_version\":1,", ""},
                   {"compare voice.wav voice.wav --csv=-", 0, "model_time_s,model_semitones,", ""},
                   {"analyze voice.wav --pitch-csv=-", 0, "time_s,pitch_hz,", "voice.wav: 90 frames"},
                   {"analyze - < voice.wav", 0, "-: 90 frames", ""},
                   {"memos --json -- -talk.wmo", 0, "{\"format_version\":1,", ""},
                   // After "--" an option is a file.
                   {"memos -- -talk.wmo --json", 2, "", "kivrel-cli memos: more than one memo file given\n"},
                   {"feed --json -- feed.xml", 0, "{\"format_version\":1,", ""},
                   {"script -- voice.wav", 0, "Hello there.\n", ""},
               });
  EXPECT_FALSE(FileExists(Path("-")));
  EXPECT_EQ(ReadFileBytes(Path("piped.wav")).substr(0, 4), "RIFF");
  EXPECT_EQ(ReadFileBytes(Path("-dashed.wav")).substr(0, 4), "RIFF");
  EXPECT_EQ(Cli("analyze voice.wav --pitch-csv=-").out, Cli("analyze voice.wav --pitch-csv -").out);
}

// Output that cannot be written is status 1 and said so, whatever the command
// printed: help, listings, JSON, sounds and tables.
TEST_F(CommandLines, AFullStandardOutputIsAFailure) {
  std::vector<Case> cases;
  const std::string full = "kivrel-cli: standard output: No space left on device\n";
  for (const char* command : kCommands) cases.push_back({std::string(command) + " --help >/dev/full", 1, "", full});
  for (const char* line : {"--help", "help", "--version", "analyze voice.wav", "analyze voice.wav --pitch-csv -",
                           "convert voice.wav -", "compare voice.wav voice.wav --json",
                           "compare voice.wav voice.wav --csv -", "memos talk.wmo", "memos talk.wmo --json",
                           "feed feed.xml", "feed feed.xml --json", "script voice.wav"})
    cases.push_back({std::string(line) + " >/dev/full", 1, "", ""});
  for (const Case& c : cases) {
    const CliRun r = Cli(c.line);
    EXPECT_EQ(r.status, 1) << c.line;
    // Said by the program, with the reason (a result written to "-" names it).
    EXPECT_TRUE(Contains(r.err, full) || StartsWith(r.err, "kivrel-cli: -: cannot write") ||
                r.err == "kivrel-cli: standard output: write error\n")
        << c.line << "\nstderr: " << r.err;
  }
}

// New files get 0666 less the umask; a replaced file keeps its mode; a
// symlink stays a link and the file it names is replaced.
TEST_F(CommandLines, OutputsHonourTheUmaskExistingModesAndLinks) {
  Check(*this,
        {
            {"convert voice.wav converted.wav", 0, "converted.wav: ", ""},
            {"slow voice.wav slowed.wav --speed 0.9", 0, "voice.wav: ", ""},
            {"compare voice.wav voice.wav --csv aligned.csv", 0, "intonation ", ""},
            {"analyze voice.wav --pitch-csv pitch.csv", 0, "voice.wav: 90 frames", ""},
            {"memos talk.wmo --rewrite rewritten.wmo", 0, "talk.wmo: 3 memos", ""},
            {"import-trn talk.trn --out imported.wmo", 0, "", ""},
        },
        "077");
  for (const char* name : {"converted.wav", "slowed.wav", "aligned.csv", "pitch.csv", "rewritten.wmo", "imported.wmo"})
    EXPECT_EQ(Mode(name), 0600) << name;

  // Replacing keeps what the learner chose, whatever the umask.
  ASSERT_EQ(::chmod(Path("converted.wav").c_str(), 0640), 0);
  ASSERT_EQ(::chmod(Path("rewritten.wmo").c_str(), 0600), 0);
  Check(*this, {
                   {"convert voice.wav converted.wav --force", 0, "converted.wav: ", ""},
                   {"memos talk.wmo --rewrite rewritten.wmo --force", 0, "talk.wmo: 3 memos", ""},
               });
  EXPECT_EQ(Mode("converted.wav"), 0640);
  EXPECT_EQ(Mode("rewritten.wmo"), 0600);

  // A link beside the sound to a file kept elsewhere.
  ASSERT_EQ(::mkdir(Path("kept").c_str(), 0700), 0);
  ASSERT_TRUE(WriteFileBytes(Path("kept/pitch.csv"), "old\n"));
  ASSERT_EQ(::chmod(Path("kept/pitch.csv").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("kept/pitch.csv", Path("linked.csv").c_str()), 0);
  Check(*this, {{"analyze voice.wav --pitch-csv linked.csv", 0, "voice.wav: 90 frames", ""}});
  struct stat st;
  ASSERT_EQ(::lstat(Path("linked.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(Path("kept/pitch.csv")), ReadFileBytes(Path("pitch.csv")));
  EXPECT_EQ(Mode("kept/pitch.csv"), 0600);
}

// Commands that make a file the learner keeps (a sound, a memo file, a
// transcript) never replace one without --force; the refusal names the file
// and leaves it as it was.
TEST_F(CommandLines, ForceIsNeededToReplaceAKeptFile) {
  ASSERT_TRUE(WriteFileBytes(Path("kept.wav"), "mine"));
  ASSERT_TRUE(WriteFileBytes(Path("kept.wmo"), "mine"));
  Check(*this, {
                   {"convert voice.wav kept.wav", 1, "", "kivrel-cli: kept.wav: "},
                   {"memos talk.wmo --rewrite kept.wmo", 1, "", "kivrel-cli: kept.wmo: "},
                   {"memos talk.wmo --force", 2, "", "kivrel-cli memos: --force goes with --rewrite\n"},
                   {"import-trn talk.trn", 1, "", "kivrel-cli: talk.wmo: "},
               });
  EXPECT_EQ(ReadFileBytes(Path("kept.wav")), "mine");
  EXPECT_EQ(ReadFileBytes(Path("kept.wmo")), "mine");
  Check(*this, {{"convert voice.wav kept.wav --force", 0, "kept.wav: ", ""}});
  EXPECT_EQ(ReadFileBytes(Path("kept.wav")).substr(0, 4), "RIFF");
}

// The manual page's section of each command names every option its --help
// lists.
TEST_F(CommandLines, TheManualPageNamesEveryOptionOfTheHelp) {
  std::string page = ReadFileBytes(std::string(KIVREL_FIXTURES) + "/../../dist/man/kivrel-cli.1");
  ASSERT_FALSE(page.empty());
  for (size_t at; (at = page.find("\\-")) != std::string::npos;) page.replace(at, 2, "-");
  for (const char* command : kCommands) {
    SCOPED_TRACE(command);
    const size_t start = page.find(".SS " + std::string(command) + "\n");
    ASSERT_NE(start, std::string::npos);
    const size_t end = page.find("\n.S", start + 4);
    const std::string section = page.substr(start, end - start);
    const std::string help = Cli(std::string(command) + " --help").out;
    for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
      size_t stop = at + 2;
      while (stop < help.size() && (std::islower((unsigned char)help[stop]) || help[stop] == '-')) ++stop;
      const std::string option = help.substr(at, stop - at);
      if (option.size() > 2 && option != "--opt" && option != "--help")
        EXPECT_TRUE(Contains(section, option)) << option;
    }
  }
}
