#include "luau/core/small_blocks.h"

#include <cstdlib>

namespace hv::luau {

SmallBlocks::~SmallBlocks() {
  for (void* s : slabs_) std::free(s);
}

void* SmallBlocks::cut(std::size_t bytes) {
  if (std::size_t(end_ - next_) < bytes) {
    // The rest of the old slab is too small for this class: it goes to the
    // lists of the classes it fits, so that no memory is lost.
    while (std::size_t(end_ - next_) >= kGrain) {
      std::size_t rest = std::size_t(end_ - next_);
      std::size_t piece = rest < kLargest ? rest / kGrain * kGrain : kLargest;
      give(next_, piece);
      next_ += piece;
    }
    void* slab = std::aligned_alloc(kGrain, kSlabBytes);
    if (!slab) return nullptr;
    try {
      slabs_.push_back(slab);
    } catch (...) {
      std::free(slab);
      return nullptr;
    }
    next_ = static_cast<char*>(slab);
    end_ = next_ + kSlabBytes;
  }
  void* p = next_;
  next_ += bytes;
  return p;
}

}  // namespace hv::luau
