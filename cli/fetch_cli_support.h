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

// The options both commands take: one SOUND.wav, --yes and --verbose.
// Returns -1 when parsed (sound, base path and flags set), else the exit code
// (usage: 2).
inline int ParseSoundAndYes(int argc, char** argv, const char* usage, int (*usageError)(const std::string&),
                            std::string* sound, std::string* basePath, bool* yes, bool* verbose) {
  std::vector<kivrel_cli::Argument> args;
  std::string error;
  if (!kivrel_cli::SplitArguments(argc, argv, {{"--yes", false}, {"--verbose", false}}, &args, &error))
    return usageError(error);
  for (const kivrel_cli::Argument& a : args) {
    if (a.name == "--help") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (a.name == "--yes") {
      *yes = true;
    } else if (a.name == "--verbose") {
      *verbose = true;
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

// With --verbose, the log lines as the log panel shows them, on standard
// error, one per line, at once (the child programs write to the same
// terminal); without it nothing: a command that worked says nothing, and one
// that failed says why once, through FailureError.
inline kivrel::LogSink PrintingLogSink(bool verbose) {
  if (!verbose) return kivrel::LogSink();
  return [](kivrel::LogLevel, const std::string& text) {
    std::string line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::fprintf(stderr, "%s\n", line.c_str());
  };
}

// "kivrel-cli COMMAND: FILE: reason" for what failed, else about `fallback`.
inline void FailureError(const char* command, const kivrel::StepFailure& failure, const std::string& fallback,
                         const std::string& fallbackReason) {
  std::fflush(stdout);
  const std::string& what = failure.what.empty() ? fallback : failure.what;
  const std::string& reason = failure.Failed() ? failure.reason : fallbackReason;
  std::fprintf(stderr, "kivrel-cli %s: %s: %s\n", command, what.c_str(), reason.c_str());
}
