#include "app/record_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "sound/program_folder.h"

namespace kivrel {

namespace {

bool IsWritableFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

// Creates the folder and its missing parents, private to the learner.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

std::optional<std::string> CacheFolder(const std::string& base) {
  if (base.empty() || base[0] != '/') return std::nullopt;
  const std::string folder = base + "/kivrel";
  if (!MakeFolders(folder) || !IsWritableFolder(folder)) return std::nullopt;
  return folder;
}

}  // namespace

std::optional<std::string> WritableRecordFolder(const std::optional<std::string>& programFolder,
                                                const std::string& cacheHome, const std::string& home) {
  if (programFolder && !programFolder->empty() && IsWritableFolder(*programFolder)) return programFolder;
  if (std::optional<std::string> folder = CacheFolder(cacheHome)) return folder;
  if (!home.empty()) {
    if (std::optional<std::string> folder = CacheFolder(home + "/.cache")) return folder;
  }
  return std::nullopt;
}

std::optional<std::string> RecordFolderOfThisProgram() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  return WritableRecordFolder(ExecutableFolder(), cache ? cache : "", home ? home : "");
}

}  // namespace kivrel
