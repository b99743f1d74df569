#include "platform/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kivrel {

namespace {

constexpr int kFileArgument = 1;  // what getopt_long returns for a file in "-" mode
constexpr int kHelp = 'h';
constexpr int kFirstLong = 256;  // long options are numbered from here

// The name typed on the command line for the option getopt stopped at.
std::string TypedOption(const char* arg) {
  std::string typed = arg ? arg : "";
  const size_t equals = typed.find('=');
  return equals == std::string::npos ? typed : typed.substr(0, equals);
}

}  // namespace

bool SplitArguments(int argc, char** argv, std::initializer_list<OptionSpec> specs, std::vector<Argument>* out,
                    std::string* error) {
  out->clear();
  std::vector<option> table;
  for (const OptionSpec& spec : specs) {
    const char* name = spec.name;
    while (*name == '-') ++name;
    table.push_back({name, spec.takesValue ? required_argument : no_argument, nullptr,
                     kFirstLong + int(table.size())});
  }
  table.push_back({"help", no_argument, nullptr, kHelp});
  table.push_back({nullptr, 0, nullptr, 0});

  // "-": files come back in their place among the options; ":": a missing
  // value is reported as such. No messages from getopt itself.
  opterr = 0;
  optind = 0;  // a fresh start, also when called again in one process
  for (;;) {
    const int c = getopt_long(argc, argv, "-:h", table.data(), nullptr);
    if (c == -1) break;
    if (c == kFileArgument) {
      out->push_back({false, std::string(), optarg});
    } else if (c == kHelp) {
      out->push_back({true, "--help", std::string()});
    } else if (c >= kFirstLong) {
      const OptionSpec& spec = specs.begin()[c - kFirstLong];
      if (spec.takesValue && (!optarg || !*optarg)) {
        *error = std::string(spec.name) + " needs a value";
        return false;
      }
      out->push_back({true, spec.name, spec.takesValue ? optarg : ""});
    } else if (c == ':') {
      *error = TypedOption(argv[optind - 1]) + " needs a value";
      return false;
    } else if (optopt >= kFirstLong) {
      *error = std::string(specs.begin()[optopt - kFirstLong].name) + " takes no value";
      return false;
    } else if (optopt == kHelp && argv[optind - 1][1] == '-') {
      *error = "--help takes no value";
      return false;
    } else {
      // '?': unknown or ambiguous.
      const std::string name = optopt ? std::string("-") + char(optopt) : TypedOption(argv[optind - 1]);
      int matches = 0;
      for (const OptionSpec& spec : specs)
        matches += name.size() > 2 && std::strncmp(spec.name, name.c_str(), name.size()) == 0;
      *error = (matches > 1 ? "ambiguous option " : "unknown option ") + name;
      return false;
    }
  }
  for (int i = optind; i < argc; ++i) out->push_back({false, std::string(), argv[i]});
  return true;
}

int ReportUsageError(const std::string& program, const std::string& reason, const char* usage) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n%s", program.c_str(), reason.c_str(), usage ? usage : "");
  return 2;
}

int PrintHelp(const char* text) {
  std::fputs(text, stdout);
  return 0;
}

int FinishStandardOutput(const std::string& program, int status) {
  errno = 0;
  const bool lost = std::ferror(stdout) != 0;
  const int lostErrno = errno;
  const bool flushed = std::fflush(stdout) == 0;
  const int flushErrno = errno;
  // Closed too: a pipe or file system may report a failure only at the close.
  const bool closed = std::fclose(stdout) == 0;
  const int closeErrno = errno;
  if (!lost && flushed && closed) return status;
  const int reason = !flushed ? flushErrno : !closed ? closeErrno : lostErrno;
  std::fprintf(stderr, "%s: standard output: %s\n", program.c_str(),
               reason ? std::strerror(reason) : "write error");
  return 1;
}

}  // namespace kivrel
