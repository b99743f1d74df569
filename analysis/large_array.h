// Large arrays of doubles (the analysed block, the span, the results): their
// own mappings on huge pages, and no zero-filling where it is not asked for.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace kivrel {

// Raw storage for large arrays: blocks from two megabytes on are mapped on
// their own and asked for huge pages (a 14 MB array then faults in seven
// times instead of 3,500, each fault costing the same), smaller ones come
// from the heap.
void* AllocateLargeBlock(std::size_t bytes);
void ReleaseLargeBlock(void* block, std::size_t bytes) noexcept;

// An allocator of large blocks whose vectors leave new elements uninitialised
// on resize(n), for arrays that are written in full before anything reads
// them; assign(n, 0.0) still fills.
template <class T>
struct UninitialisedAllocator {
  using value_type = T;
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLargeBlock(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { ReleaseLargeBlock(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const UninitialisedAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const UninitialisedAllocator<U>&) const noexcept {
    return false;
  }
};

using LargeArray = std::vector<double, UninitialisedAllocator<double>>;

}  // namespace kivrel
