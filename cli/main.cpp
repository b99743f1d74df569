// kivrel-cli: Kivrel's headless companion. Batch pictures and pitch tracks,
// memo files and transcript imports, without opening the window. A command is
// one line of kCommands: its name, its function (commands.h) and its summary.
// A command parses its own options with SplitArguments (cli_options.h) and
// answers --help itself; "kivrel-cli help COMMAND" asks it the same way, and
// standard output is checked here for every command once it returns.
#include <cstdio>
#include <cstring>

#include <string>

#include "commands.h"
#include "platform/command_line.h"
#include "platform/interrupt.h"
#include "platform/version.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int, char**);
  const char* summary;
};

const Command kCommands[] = {
    {"analyze", RunAnalyzeCommand, "time-frequency analysis and pitch track of a sound"},
    {"convert", RunConvertCommand, "write a 16-bit WAV copy of a sound Kivrel cannot analyse as it is"},
    {"slow", RunSlowCommand, "write a slower (or faster) copy of a sound at the same pitch"},
    {"compare", RunCompareCommand, "score a take's intonation and timing against a model"},
    {"memos", RunMemosCommand, "list or rewrite a memo file"},
    {"import-trn", RunImportTrnCommand, "turn a transcript into a memo file"},
    {"script", RunScriptCommand, "load or download the script of a sound"},
    {"fetch-mp3", RunFetchMp3Command, "download and decode the missing WAV of a sound"},
    {"align", RunAlignCommand, "align the script to the sound: a transcript with a label per line"},
    {"words", RunWordsCommand, "show the word times kept beside a sound"},
    {"feed", RunFeedCommand, "list a podcast feed, or make one of its episodes ready to practise"},
};

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: kivrel-cli COMMAND [options]\n\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  %-11s %s\n", c.name, c.summary);
  std::fprintf(out,
               "\n'kivrel-cli help COMMAND' describes a command's options; 'man kivrel-cli' all of them.\n"
               "Options take --opt VALUE or --opt=VALUE; -- ends the options; an output named - is\n"
               "standard output. 'kivrel-cli --version' prints the version.\n");
}

const Command* FindCommand(const char* name) {
  for (const Command& c : kCommands)
    if (!std::strcmp(name, c.name)) return &c;
  return nullptr;
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || (first == "help" && argc == 2)) {
    PrintUsage(stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("kivrel-cli %s\n", KIVREL_VERSION);
    return 0;
  }
  if (first == "help") {
    // "kivrel-cli help COMMAND" is "kivrel-cli COMMAND --help".
    const Command* command = FindCommand(argv[2]);
    if (!command || argc > 3) {
      std::fprintf(stderr, "kivrel-cli: help: unknown command '%s'\n", argv[argc > 3 ? 3 : 2]);
      PrintUsage(stderr);
      return 2;
    }
    char help[] = "--help";
    char* helpArgv[] = {argv[2], help, nullptr};
    return command->run(2, helpArgv);
  }
  if (const Command* command = FindCommand(argv[1])) return command->run(argc - 1, argv + 1);
  std::fprintf(stderr, "kivrel-cli: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  kivrel::InstallInterruptHandling();
  return kivrel::FinishStandardOutput("kivrel-cli", Run(argc, argv));
}
