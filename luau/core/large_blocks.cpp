#include "luau/core/large_blocks.h"

#include <cstdlib>

namespace hv::luau {

LargeBlocks::~LargeBlocks() { release_all(); }

void LargeBlocks::release_all() {
  for (auto& [size, blocks] : by_size_)
    for (void* p : blocks) std::free(p);
  by_size_.clear();
  kept_ = 0;
}

void LargeBlocks::set_capacity(std::size_t bytes) {
  capacity_ = bytes;
  if (kept_ > capacity_) release_all();
}

void* LargeBlocks::take(std::size_t size) {
  if (kept_ == 0) return nullptr;
  auto it = by_size_.find(size);
  if (it == by_size_.end() || it->second.empty()) return nullptr;
  void* p = it->second.back();
  it->second.pop_back();
  kept_ -= size;
  return p;
}

void LargeBlocks::give(void* p, std::size_t size) {
  if (size > capacity_ - kept_ || kept_ > capacity_) {
    std::free(p);
    return;
  }
  // Called from inside the runtime's allocator, which cannot take an
  // exception: when the bookkeeping itself has no memory, the block goes.
  try {
    by_size_[size].push_back(p);
  } catch (...) {
    std::free(p);
    return;
  }
  kept_ += size;
}

}  // namespace hv::luau
