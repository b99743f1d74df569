#include "program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <glib.h>

namespace kivrel {

std::string ProgramFolder() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || size_t(n) >= buffer.size()) return std::string();
  buffer.resize(size_t(n));
  const size_t slash = buffer.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : buffer.substr(0, slash);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

ProgramSearch ProgramSearch::Default() {
  ProgramSearch search;
  const std::string folder = ProgramFolder();
  if (!folder.empty()) search.folders.push_back(folder);
  return search;
}

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// True when `program`'s folder is an absolute entry of the PATH-style `list`.
bool InAbsoluteEntry(const std::string& program, const std::string& list) {
  const std::string folder = program.substr(0, program.rfind('/'));
  for (size_t begin = 0; begin <= list.size();) {
    size_t end = list.find(':', begin);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(begin, end - begin);
    while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
    if (!entry.empty() && entry[0] == '/' && (entry == folder || (entry == "/" && folder.empty()))) return true;
    begin = end + 1;
  }
  return false;
}

}  // namespace

std::string ProgramSearch::Find(const std::string& name) const {
  // A name with a slash would let the search escape its folders.
  if (name.empty() || name.find('/') != std::string::npos) return std::string();
  for (const std::string& folder : folders) {
    const std::string candidate = Join(folder, name);
    if (!folder.empty() && IsExecutableFile(candidate)) return candidate;
  }
  if (!path) {
    // GLib's search of $PATH, as GIO runs programs; a find through an
    // empty or relative entry (the current folder) is not taken.
    gchar* found = g_find_program_in_path(name.c_str());
    std::string program = found ? found : "";
    g_free(found);
    const char* env = std::getenv("PATH");
    return !program.empty() && IsExecutableFile(program) && InAbsoluteEntry(program, env ? env : "") ? program
                                                                                                   : std::string();
  }
  const std::string list = *path;
  size_t begin = 0;
  while (begin <= list.size()) {
    size_t end = list.find(':', begin);
    if (end == std::string::npos) end = list.size();
    const std::string folder = list.substr(begin, end - begin);
    // An empty entry would mean the current folder, which is not a place we
    // want to pick up programs from.
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = Join(folder, name);
      if (IsExecutableFile(candidate)) return candidate;
    }
    begin = end + 1;
  }
  return std::string();
}

std::string ProgramSearch::ExpectedPath(const std::string& name) const {
  return folders.empty() ? name : Join(folders.front(), name);
}

}  // namespace kivrel
