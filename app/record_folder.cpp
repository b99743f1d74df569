/*
 * Both functions delegate to KivrelFolder with the cache kind; one passes its base folders, the
 * other passes none.
 */
#include "app/record_folder.h"

#include "platform/xdg_paths.h"

namespace kivrel {

std::optional<std::string> WritableRecordFolder(const std::string& cacheHome, const std::string& home) {
  return KivrelFolder(XdgKind::kCache, cacheHome, home);
}

std::optional<std::string> RecordFolderOfThisProgram() { return KivrelFolder(XdgKind::kCache); }

}  // namespace kivrel
