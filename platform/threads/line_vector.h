#pragma once
// A vector whose memory is whole cache lines of its own. Lists that several
// threads write side by side at the same time (one per piece of work, say)
// otherwise share the lines where one list's memory ends and the next one's
// begins, and each write to such a line waits for it to come back from the
// other thread.

#include <cstddef>
#include <new>
#include <vector>

namespace hv {

inline constexpr std::size_t kCacheLine = 64;

template <class T>
struct LineAllocator {
  static_assert(alignof(T) <= kCacheLine, "a cache line must hold the type's alignment");
  using value_type = T;

  LineAllocator() = default;
  template <class U>
  LineAllocator(const LineAllocator<U>&) {}

  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(bytes(n), std::align_val_t{kCacheLine})); }
  void deallocate(T* p, std::size_t n) { ::operator delete(p, bytes(n), std::align_val_t{kCacheLine}); }

  template <class U>
  bool operator==(const LineAllocator<U>&) const {
    return true;
  }

 private:
  static std::size_t bytes(std::size_t n) { return (n * sizeof(T) + kCacheLine - 1) / kCacheLine * kCacheLine; }
};

template <class T>
using LineVector = std::vector<T, LineAllocator<T>>;

}  // namespace hv
