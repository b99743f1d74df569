// The command-line conventions of all three programs (kivrel, kivrel-cli and
// clipfetch), on getopt_long so that they behave as other Unix tools do:
// options as "--opt value" or "--opt=value" (or a unique abbreviation),
// anywhere among the files; "--" ends the options; a lone "-" is a file
// (standard input or output, as the command says); "-h" is "--help". Usage
// errors are status 2 with the reason on standard error; a program's
// standard output is checked when it ends, and lost output is status 1.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace kivrel {

struct OptionSpec {
  const char* name;  // with its dashes: "--out"
  bool takesValue;
};

// One argument as the command sees it: an option with its value, or a file.
struct Argument {
  bool isOption = false;
  std::string name;   // the option ("--out"), empty for a file
  std::string value;  // the option's value, or the file
};

// Splits argv[1..argc) into options and files, in their order. "--help" and
// "-h" are always known (as "--help"). Returns false with the reason in
// *error for an unknown or ambiguous option, a missing or empty value, or a
// value given to an option that takes none.
bool SplitArguments(int argc, char** argv, std::initializer_list<OptionSpec> specs, std::vector<Argument>* out,
                    std::string* error);

// "PROGRAM: reason" and the usage on standard error; returns 2.
int ReportUsageError(const std::string& program, const std::string& reason, const char* usage);

// Prints `text` on standard output for --help; returns 0 (the output itself
// is checked by FinishStandardOutput).
int PrintHelp(const char* text);

// At the end of a program: flushes and closes standard output. When anything
// written to it was lost (a full disk, a closed pipe, /dev/full), says so on
// standard error as "PROGRAM: standard output: reason" and returns 1;
// otherwise returns `status`.
int FinishStandardOutput(const std::string& program, int status);

}  // namespace kivrel
