// Shared by the script and fetch-mp3 commands: fixed answers to the window's
// questions, the base path of a sound, and log lines (on standard output,
// errors on standard error).
#pragma once

#include <strings.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli_options.h"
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
  std::vector<kivrel_cli::Argument> args;
  std::string error;
  if (!kivrel_cli::SplitArguments(argc, argv, {{"--yes", false}}, &args, &error)) return usageError(error);
  for (const kivrel_cli::Argument& a : args) {
    if (a.name == "--help") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (a.name == "--yes") {
      *yes = true;
    } else if (!sound->empty()) {
      return usageError("more than one sound given");
    } else {
      *sound = a.value;
    }
  }
  if (sound->empty()) return usageError("no sound given");
  if (!CliBasePath(*sound, basePath)) return usageError("the sound's name must end in .wav");
  return -1;
}

// Log lines as the log panel shows them, one per line, at once: the child
// programs write to the same terminal. Errors go to standard error and name
// the program and the sound.
inline kivrel::LogSink PrintingLogSink(const std::string& sound) {
  return [sound](kivrel::LogLevel level, const std::string& text) {
    std::string line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (level == kivrel::LogLevel::kError) {
      std::fflush(stdout);
      std::fprintf(stderr, "kivrel-cli: %s: %s\n", sound.c_str(), line.c_str());
      return;
    }
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
  };
}
