// What the memo subcommands share: log lines on stderr, as the window's log
// panel would show them, and the answer to the overwrite question taken from
// the command line.
#pragma once

#include <cstdio>
#include <string>

#include "platform/log_sink.h"
#include "platform/prompter.h"

namespace kivrel_cli {

// The log lines of a command, as the window's log panel would show them.
// Quiet on success: errors go to stderr at once, naming the program and the
// file; the other lines only with --verbose, or when the command fails (the
// memo code says what went wrong in ordinary lines too).
class CommandLog {
 public:
  explicit CommandLog(bool verbose) : m_verbose(verbose) {}
  ~CommandLog() { std::fputs(m_held.c_str(), stderr); }
  CommandLog(const CommandLog&) = delete;
  CommandLog& operator=(const CommandLog&) = delete;

  kivrel::LogSink For(const std::string& file) {
    return [this, file](kivrel::LogLevel level, const std::string& text) {
      if (level == kivrel::LogLevel::kError) {
        std::fprintf(stderr, "kivrel-cli: %s: %s\n", file.c_str(), text.c_str());
      } else if (m_verbose) {
        std::fprintf(stderr, "%s\n", text.c_str());
      } else {
        m_held += text + "\n";
      }
    };
  }
  // The command succeeded: what was held is not needed.
  void Succeeded() { m_held.clear(); }

 private:
  bool m_verbose;
  std::string m_held;  // printed when the object goes (a failure)
};

// Errors only, for writers whose other lines are not wanted.
inline kivrel::LogSink StderrLog(const std::string& file) {
  return [file](kivrel::LogLevel level, const std::string& text) {
    if (level == kivrel::LogLevel::kError || text.rfind("cannot ", 0) == 0)
      std::fprintf(stderr, "kivrel-cli: %s: %s\n", file.c_str(), text.c_str());
  };
}

// Answers every question with Yes when the learner said so on the command
// line, else with No.
class CommandLinePrompter : public kivrel::Prompter {
 public:
  explicit CommandLinePrompter(bool yes) : m_yes(yes) {}
  kivrel::PromptAnswer AskYesNo(const std::string&, const std::string&, bool) override {
    ++m_asked;
    return m_yes ? kivrel::PromptAnswer::kYes : kivrel::PromptAnswer::kNo;
  }
  std::optional<std::string> AskText(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  int Asked() const { return m_asked; }

 private:
  bool m_yes;
  int m_asked = 0;
};

inline bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The sound a memo file belongs to (OUT.wmo and OUT.txt to OUT.wav), from which
// the reader and the writer derive the memo file's name again.
inline std::string SoundPathForMemoFile(const std::string& wmoPath) {
  return wmoPath.substr(0, wmoPath.size() - 4) + ".wav";
}

}  // namespace kivrel_cli
