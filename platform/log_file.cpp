/*
 * Appends messages to a log of limited size, each flattened to one stamped line and flushed at
 * once. Write keeps a running byte count in m_size, and Rotate moves the file aside and reads the
 * true size back after reopening. When an open fails, in Open or in Rotate, m_file is null and
 * Write drops messages until the next successful Open.
 */
#include "platform/log_file.h"

#include <sys/stat.h>

#include <cstdio>

namespace kivrel {

bool LogFile::Open(const std::string& path, long maxBytes) {
  Close();
  m_file = std::fopen(path.c_str(), "a");
  if (!m_file) return false;
  m_path = path;
  m_maxBytes = maxBytes;
  struct stat st;
  m_size = ::fstat(::fileno(m_file), &st) == 0 ? long(st.st_size) : 0;
  return true;
}

void LogFile::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

std::string LogFile::Stamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[64];
  if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S %z", &local) == 0) return std::string();
  return stamp;
}

void LogFile::Rotate() {
  // Another window may have rotated it already: then ours is the old file,
  // and reopening the name is all that is left to do.
  std::fclose(m_file);
  m_file = nullptr;
  struct stat st;
  // Half the limit tells a full file from one another window has just started: with a limit of
  // 1000, a file of 990 bytes is moved, one of 40 is only reopened.
  if (::stat(m_path.c_str(), &st) == 0 && st.st_size >= m_maxBytes / 2)
    std::rename(m_path.c_str(), (m_path + ".1").c_str());
  m_file = std::fopen(m_path.c_str(), "a");
  m_size = m_file && ::stat(m_path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

void LogFile::Write(std::time_t when, const std::string& text) {
  if (!m_file) return;
  std::string flat = text;
  while (!flat.empty() && (flat.back() == '\n' || flat.back() == '\r')) flat.pop_back();
  std::string line = Stamp(when) + " ";
  for (char c : flat)
    if (c != '\r') line += c == '\n' ? ' ' : c;
  line += '\n';
  // An empty file is not rotated, so a line longer than the limit is still written.
  if (m_size > 0 && m_size + long(line.size()) > m_maxBytes) Rotate();
  if (!m_file) return;
  if (std::fwrite(line.data(), 1, line.size(), m_file) == line.size()) m_size += long(line.size());
  std::fflush(m_file);
}

}  // namespace kivrel
