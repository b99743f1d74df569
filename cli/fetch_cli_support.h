// Shared by the script and fetch-mp3 commands: fixed answers to the window's
// questions, the base path of a sound, and log lines on standard output.
#pragma once

#include <strings.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/log_sink.h"
#include "platform/prompter.h"

// Answers every yes/no question the same way; kivrel-cli takes no typed text.
class FixedAnswerPrompter : public kivrel::Prompter {
 public:
  explicit FixedAnswerPrompter(kivrel::PromptAnswer answer) : m_answer(answer) {}
  kivrel::PromptAnswer AskYesNo(const std::string&, const std::string&, bool) override { return m_answer; }
  std::optional<std::string> AskText(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }

 private:
  kivrel::PromptAnswer m_answer;
};

// The sound path without its last ".wav" (any case); false when it has none.
inline bool CliBasePath(const std::string& soundPath, std::string* basePath) {
  for (size_t at = soundPath.size(); at >= 4; --at) {
    if (strncasecmp(soundPath.c_str() + at - 4, ".wav", 4) == 0) {
      *basePath = soundPath.substr(0, at - 4);
      return true;
    }
  }
  return false;
}

// The options both commands take: one SOUND.wav and --yes. Returns -1 when
// parsed (sound, base path and yes set), else the exit code (usage: 2).
inline int ParseSoundAndYes(int argc, char** argv, const char* usage, int (*usageError)(const std::string&),
                            std::string* sound, std::string* basePath, bool* yes) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (arg == "--yes") {
      *yes = true;
    } else if (arg.rfind("--", 0) == 0) {
      return usageError("unknown option " + arg);
    } else if (!sound->empty()) {
      return usageError("more than one sound given");
    } else {
      *sound = arg;
    }
  }
  if (sound->empty()) return usageError("no sound given");
  if (!CliBasePath(*sound, basePath)) return usageError("the sound's name must end in .wav");
  return -1;
}

// Log lines as the log panel shows them, one per line, at once: the child
// programs write to the same terminal.
inline kivrel::LogSink PrintingLogSink() {
  return [](kivrel::LogLevel level, const std::string& text) {
    if (level == kivrel::LogLevel::kError) std::fputs("Error: ", stdout);
    std::fputs(text.c_str(), stdout);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
  };
}
