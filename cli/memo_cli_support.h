// What the memo subcommands share: log lines on stderr, as the window's log
// panel would show them, and the answer to the overwrite question taken from
// the command line.
#pragma once

#include <cstdio>
#include <string>

#include "platform/log_sink.h"
#include "platform/prompter.h"

namespace kivrel_cli {

// Log lines on stderr; an error names the program and the file it concerns.
inline kivrel::LogSink StderrLog(const std::string& file) {
  return [file](kivrel::LogLevel level, const std::string& text) {
    if (level == kivrel::LogLevel::kError)
      std::fprintf(stderr, "kivrel-cli: %s: %s\n", file.c_str(), text.c_str());
    else
      std::fprintf(stderr, "%s\n", text.c_str());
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
