#pragma once
// Large blocks the VM freed, kept for its next requests of the same size.
// Scripts grow big tables again and again (each call of a callback builds
// its own), and the runtime grows them by doubling: the same few sizes come
// back all the time. The system allocator returns such blocks to the
// system, so each new one was mapped afresh and paid a page fault for
// every 4 KiB on first touch, which cost more than the script's own work.
// Blocks kept here stay mapped; their total is bounded.

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace hv::luau {

class LargeBlocks {
 public:
  explicit LargeBlocks(std::size_t capacity = 0) : capacity_(capacity) {}
  ~LargeBlocks();
  LargeBlocks(const LargeBlocks&) = delete;
  LargeBlocks& operator=(const LargeBlocks&) = delete;

  // At most this many bytes are kept; blocks beyond it go back to the
  // system allocator (as do all when it is 0).
  void set_capacity(std::size_t bytes);

  // A kept block of exactly `size` bytes, or nullptr.
  void* take(std::size_t size);
  // Keeps a block of `size` bytes from the system allocator (malloc) for a
  // later take(size), or frees it.
  void give(void* p, std::size_t size);

  std::size_t kept() const { return kept_; }

 private:
  void release_all();

  std::size_t capacity_ = 0;
  std::size_t kept_ = 0;
  std::unordered_map<std::size_t, std::vector<void*>> by_size_;
};

}  // namespace hv::luau
