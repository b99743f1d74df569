// Where Kivrel finds the helper programs it runs (the MP3 downloader and
// decoder, the character-code converter): the folder of the running program
// first, so that a copy shipped beside Kivrel wins, then the folders of PATH.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kivrel {

// The folder that holds the running executable, without a trailing slash;
// empty when the system cannot tell.
std::string ProgramFolder();

// True for a regular file that we may execute.
bool IsExecutableFile(const std::string& path);

struct ProgramSearch {
  // Searched first, in order.
  std::vector<std::string> folders;
  // A PATH-style list searched next; nothing means the environment's PATH.
  std::optional<std::string> path;

  // The program's folder, then the environment's PATH.
  static ProgramSearch Default();

  // Full path of the first executable file called `name`; empty when none.
  std::string Find(const std::string& name) const;

  // Where the program is expected first, for messages about a missing one.
  std::string ExpectedPath(const std::string& name) const;
};

}  // namespace kivrel
