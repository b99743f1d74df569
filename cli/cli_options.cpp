#include "cli_options.h"

#include <cstring>

namespace kivrel_cli {

bool SplitArguments(int argc, char** argv, std::initializer_list<OptionSpec> specs, std::vector<Argument>* out,
                    std::string* error) {
  out->clear();
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" is a file (standard input or output), never an option.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      out->push_back({false, std::string(), arg});
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      out->push_back({true, "--help", std::string()});
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : specs)
      if (name == s.name) spec = &s;
    if (!spec) {
      *error = "unknown option " + name;
      return false;
    }
    Argument a{true, name, std::string()};
    if (!spec->takesValue) {
      if (equals != std::string::npos) {
        *error = name + " takes no value";
        return false;
      }
    } else if (equals != std::string::npos) {
      a.value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      a.value = argv[++i];
    } else {
      *error = name + " needs a value";
      return false;
    }
    out->push_back(a);
  }
  return true;
}

std::FILE* OpenOutput(const std::string& path, const char* mode) {
  return IsStdout(path) ? stdout : std::fopen(path.c_str(), mode);
}

bool CloseOutput(std::FILE* f) {
  if (f == stdout) return std::fflush(f) == 0 && !std::ferror(f);
  const bool ok = !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}

void FileError(const std::string& file, const std::string& what, const std::string& reason) {
  std::fprintf(stderr, "kivrel-cli: %s: %s%s%s%s\n", file.c_str(), what.c_str(), reason.empty() ? "" : " (",
               reason.c_str(), reason.empty() ? "" : ")");
}

}  // namespace kivrel_cli
