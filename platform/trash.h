// Files the learner made are not unlinked when deleted: they go to the
// desktop's trash, from where the file manager can bring them back.
#pragma once

#include <string>

namespace kivrel {

enum class TrashOutcome {
  kTrashed,  // in the trash
  kRemoved,  // no trash could take it (none on that disk): unlinked
  kFailed,   // still there, or was not there; `detail` says why
};

struct TrashResult {
  TrashOutcome outcome = TrashOutcome::kFailed;
  std::string detail;  // the trash's refusal when it fell back or failed
};

TrashResult MoveToTrash(const std::string& path);

}  // namespace kivrel
