// The window's log on disk (kivrel.log): one line per message, each with its
// full local date and time, and a size limit: when the file would pass
// `maxBytes` it becomes "NAME.1" (replacing an older one) and a new file
// starts, so that months of practice keep at most twice the limit.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

namespace kivrel {

class LogFile {
 public:
  static constexpr long kDefaultMaxBytes = 1L << 20;

  LogFile() = default;
  ~LogFile() { Close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens `path` for appending (created 0666 less the umask). False with
  // errno set when it cannot be.
  bool Open(const std::string& path, long maxBytes = kDefaultMaxBytes);
  bool IsOpen() const { return m_file != nullptr; }
  void Close();

  // Writes "YYYY-MM-DD HH:MM:SS +ZZZZ text\n" (line breaks inside `text`
  // become blanks), rotating first when the line would pass the limit.
  void Write(std::time_t when, const std::string& text);

  // The date and time as written before a line.
  static std::string Stamp(std::time_t when);

 private:
  void Rotate();

  std::string m_path;
  long m_maxBytes = kDefaultMaxBytes;
  long m_size = 0;
  std::FILE* m_file = nullptr;
};

}  // namespace kivrel
