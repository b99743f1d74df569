#include "platform/trash.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kivrel {

TrashResult MoveToTrash(const std::string& path) {
  TrashResult result;
  if (path.empty()) return result;
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const gboolean trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (trashed) {
    result.outcome = TrashOutcome::kTrashed;
    return result;
  }
  const bool missing = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
  result.detail = error ? error->message : "trash unavailable";
  if (error) g_error_free(error);
  if (missing) return result;
  // No trash for this file (a disk without one, a system without GIO's
  // back-ends): it is deleted as before.
  if (std::remove(path.c_str()) == 0) {
    result.outcome = TrashOutcome::kRemoved;
  } else {
    result.detail += std::string("; ") + std::strerror(errno);
  }
  return result;
}

}  // namespace kivrel
