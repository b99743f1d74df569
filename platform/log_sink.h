// Where model code sends the lines the learner reads in the log panel. The
// window forwards them to its log target; kivrel-cli prints them; tests collect
// them.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kivrel {

// Message: an ordinary line. Status: shown as is, but a status report (the
// window logs it at status level). Error: the window shows it after "Error: ".
enum class LogLevel { kMessage, kStatus, kError };

using LogSink = std::function<void(LogLevel, const std::string&)>;

// Sends a message-level line when a sink is set.
inline void LogLine(const LogSink& sink, const std::string& text, LogLevel level = LogLevel::kMessage) {
  if (sink) sink(level, text);
}

// Why a step failed, for a message that names the file (or the address) and
// the reason: "kivrel-cli script: ep-ScriptUrl.txt: No such file or directory".
struct StepFailure {
  std::string what;    // the file or the address
  std::string reason;  // in English
  bool Failed() const { return !what.empty() || !reason.empty(); }
};

// Keeps every line; for tests and for callers that decide later where lines go.
struct CollectedLog {
  std::vector<std::pair<LogLevel, std::string>> lines;

  LogSink Sink() {
    return [this](LogLevel level, const std::string& text) { lines.emplace_back(level, text); };
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(line.second);
    return out;
  }
};

}  // namespace kivrel
