/*
 * Picks a base folder, makes the "kivrel" folder inside it and hands that back only once it has
 * proved writable. The one-argument overload takes the base and the home folder from GLib and
 * passes both to the other overload, which does all the work on the disk.
 */
#include "platform/xdg_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <glib.h>

namespace kivrel {

namespace {

// Creating a file in a folder needs search permission as well as write permission, hence both
// flags.
bool IsWritableFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

// Makes each prefix in turn: "/a/b" gives "/a", then "/a/b". The search starts at index 1 so that
// a leading slash does not yield an empty name. EEXIST passes even where a plain file has the
// name, so the caller still has to test the result with IsWritableFolder.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

const char* DefaultUnderHome(XdgKind kind) {
  switch (kind) {
    case XdgKind::kConfig: return "/.config";
    case XdgKind::kState: return "/.local/state";
    case XdgKind::kCache: break;
  }
  return "/.cache";
}

}  // namespace

std::optional<std::string> KivrelFolder(XdgKind kind, const std::string& envValue, const std::string& home) {
  std::string base;
  if (!envValue.empty() && envValue[0] == '/')
    base = envValue;
  else if (!home.empty() && home[0] == '/')
    base = home + DefaultUnderHome(kind);
  else
    return std::nullopt;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = base + "/kivrel";
  if (!MakeFolders(folder) || !IsWritableFolder(folder)) return std::nullopt;
  return folder;
}

std::optional<std::string> KivrelFolder(XdgKind kind) {
  // GLib reads $XDG_*_HOME and falls back to the home folder as the desktop
  // does (and as every other GNOME program finds its folders).
  const gchar* base = kind == XdgKind::kConfig  ? g_get_user_config_dir()
                      : kind == XdgKind::kState ? g_get_user_state_dir()
                                                : g_get_user_cache_dir();
  return KivrelFolder(kind, base ? base : "", g_get_home_dir());
}

}  // namespace kivrel
