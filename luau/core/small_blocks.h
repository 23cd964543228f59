#pragma once
// The VM's store of small blocks. Scripts make and drop small objects at a
// high rate (tables, short strings, closures, vectors), and the collector
// frees them in long runs; the system allocator's per-size caches are short,
// so most of those calls took its slow paths. Here each size class keeps
// every freed block on its own list and new blocks are cut from large
// slabs, so both directions are a few instructions. Memory held here goes
// back to the system when the store is destroyed (with its VM).

#include <cstddef>
#include <vector>

namespace hv::luau {

class SmallBlocks {
 public:
  // Sizes up to this come from here; larger ones belong to the system
  // allocator.
  static constexpr std::size_t kLargest = 512;

  SmallBlocks() = default;
  ~SmallBlocks();
  SmallBlocks(const SmallBlocks&) = delete;
  SmallBlocks& operator=(const SmallBlocks&) = delete;

  // A block of at least `size` bytes (1..kLargest), aligned to 16; nullptr
  // when the system has no memory for a new slab.
  void* take(std::size_t size) {
    if (void* p = take_listed(size)) return p;
    return cut((size_class(size) + 1) * kGrain);
  }

  // A freed block of at least `size` bytes (1..kLargest); nullptr when its
  // class has none, where take would cut one.
  void* take_listed(std::size_t size) {
    std::size_t c = size_class(size);
    Free* f = free_[c];
    if (f) free_[c] = f->next;
    return f;
  }

  // Returns a block that take(size) gave, with the same size.
  void give(void* p, std::size_t size) {
    std::size_t c = size_class(size);
    auto* f = static_cast<Free*>(p);
    f->next = free_[c];
    free_[c] = f;
  }

  // Whether sizes `a` and `b` share a class (a block of one serves the
  // other).
  static bool same_class(std::size_t a, std::size_t b) { return size_class(a) == size_class(b); }

  // Bytes taken from the system for slabs.
  std::size_t reserved() const { return slabs_.size() * kSlabBytes; }

 private:
  static constexpr std::size_t kGrain = 16;
  static constexpr std::size_t kSlabBytes = 256 * 1024;
  struct Free {
    Free* next;
  };
  static std::size_t size_class(std::size_t size) { return (size - 1) / kGrain; }

  void* cut(std::size_t bytes);

  Free* free_[kLargest / kGrain] = {};
  char* next_ = nullptr;  // the unused rest of the newest slab
  char* end_ = nullptr;
  std::vector<void*> slabs_;
};

}  // namespace hv::luau
