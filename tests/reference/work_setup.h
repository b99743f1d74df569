// Work memories over test signals, ready for a calculation.
#pragma once

#include <memory>
#include <vector>

#include "analysis/work_memory.h"

namespace kivrel::reference {

// A work memory with the given geometry whose span is signal[offset ...];
// null when the geometry does not fit the signal.
inline std::unique_ptr<CWorkMemory> WorkOver(const std::vector<double>& signal, int N, int senseMode, int hop,
                                             int frames, int offset = 0) {
  auto work = std::make_unique<CWorkMemory>();
  if (work->SetGeometry(N, int(signal.size()) - offset, senseMode, hop, frames) != 0) return nullptr;
  work->CopySpan(signal, offset);
  return work;
}

}  // namespace kivrel::reference
