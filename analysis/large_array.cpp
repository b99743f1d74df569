#include "large_array.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace kivrel {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// From this size on a block is mapped on its own, on huge-page boundaries.
constexpr std::size_t kMappedFrom = std::size_t(2) << 20;

std::size_t MappedLength(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* AllocateLargeBlock(std::size_t bytes) {
  if (bytes < kMappedFrom) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  // Map a huge page more than asked and trim both ends so the block starts
  // on a huge-page boundary; the pages themselves come on first touch.
  const std::size_t length = MappedLength(bytes);
  void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(mapped, aligned - start);
  if (const std::size_t tail = start + length + kHugePage - (aligned + length))
    munmap(reinterpret_cast<void*>(aligned + length), tail);
  void* block = reinterpret_cast<void*>(aligned);
  // Only a hint: without transparent huge pages the block is faulted in by
  // ordinary pages.
  madvise(block, length, MADV_HUGEPAGE);
  return block;
}

void ReleaseLargeBlock(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (bytes < kMappedFrom)
    std::free(block);
  else
    munmap(block, MappedLength(bytes));
}

}  // namespace kivrel
