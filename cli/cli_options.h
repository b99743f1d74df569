// What every kivrel-cli command shares: the option parser of all our programs
// (platform/command_line.h), "-" as standard output or input, and errors that
// name the program, the file and the reason.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/temp_file.h"

namespace kivrel_cli {

using kivrel::Argument;
using kivrel::OptionSpec;
using kivrel::SplitArguments;

// True when an output file names standard output.
inline bool IsStdout(const std::string& path) { return path == "-"; }

// An output of a command: standard output for "-", else a file written
// through a temporary beside it, so that an existing file stays whole until
// the new one is complete (a full disk leaves it as it was).
class OutputFile {
 public:
  // False with errno set when the temporary cannot be made.
  bool Open(const std::string& path, kivrel::Placement placement = kivrel::Placement::kReplace);
  std::FILE* Stream() const { return m_toStdout ? stdout : m_file.Stream(); }
  // Everything written and in place (or flushed to standard output); false
  // with errno set otherwise.
  bool Close();

 private:
  bool m_toStdout = false;
  kivrel::AtomicFileWriter m_file;
};

// Writes `bytes` to standard output for "-", else to the file through a
// temporary. False with the reason in *reason.
bool WriteOutput(const std::string& path, const std::string& bytes, std::string* reason,
                 kivrel::Placement placement = kivrel::Placement::kReplace);

// For commands whose writer needs a file of its own (a WAV is finished by
// seeking back to its header): a fresh path in a private temporary folder
// that becomes standard output at Deliver. Without "-" it is the path itself.
class OutputPath {
 public:
  explicit OutputPath(const std::string& path);
  ~OutputPath();
  OutputPath(const OutputPath&) = delete;
  OutputPath& operator=(const OutputPath&) = delete;
  // Empty when no temporary folder could be made (errno set).
  const std::string& Path() const { return m_path; }
  // Copies the finished file to standard output ("-"); true for a plain file.
  bool Deliver(std::string* reason);

 private:
  std::string m_folder, m_path;
};

// The same for inputs: "-" becomes a private copy of standard input (named
// with `suffix`, since some readers go by it), any other path stays itself.
class InputPath {
 public:
  InputPath(const std::string& path, const std::string& suffix);
  ~InputPath();
  InputPath(const InputPath&) = delete;
  InputPath& operator=(const InputPath&) = delete;
  // Empty when standard input could not be copied; *Error() says why.
  const std::string& Path() const { return m_path; }
  const std::string& Error() const { return m_error; }

 private:
  std::string m_folder, m_path, m_error;
};

// "kivrel-cli: FILE: what" on standard error, with " (reason)" when there is one.
void FileError(const std::string& file, const std::string& what, const std::string& reason = std::string());

}  // namespace kivrel_cli
