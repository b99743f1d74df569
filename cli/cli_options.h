// The command-line conventions every kivrel-cli command follows: options as
// "--opt value" or "--opt=value", anywhere among the files; "--" ends the
// options; "-" as an output file is standard output; errors name the program
// and the file they concern.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace kivrel_cli {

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

// Splits argv[1..argc) into options and files. "--help" and "-h" are always
// known. Returns false with the reason in *error for an unknown option, a
// missing value, or a value given to an option that takes none.
bool SplitArguments(int argc, char** argv, std::initializer_list<OptionSpec> specs, std::vector<Argument>* out,
                    std::string* error);

// True when an output file names standard output.
inline bool IsStdout(const std::string& path) { return path == "-"; }

// Opens an output file, or standard output for "-". CloseOutput closes only
// what OpenOutput opened and reports whether everything was written.
std::FILE* OpenOutput(const std::string& path, const char* mode);
bool CloseOutput(std::FILE* f);

// "kivrel-cli: FILE: what" on standard error, with " (reason)" when there is one.
void FileError(const std::string& file, const std::string& what, const std::string& reason = std::string());

}  // namespace kivrel_cli
