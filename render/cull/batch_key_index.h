#pragma once
// The position of each (mesh, material) pair met in a frame's cull: an
// open-addressed table kept between frames, emptied by forgetting only the
// entries it holds, so that a frame neither allocates nor clears it whole.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace hv::render {

class BatchKeyIndex {
 public:
  // The pair's position, or `next` when the pair is new (then recorded with
  // it); the flag says whether it was added. Material 0 never comes here, so
  // no key is 0, which marks an empty entry.
  std::pair<std::uint32_t, bool> find_or_add(std::uint32_t mesh, std::uint32_t material, std::uint32_t next) {
    const std::uint64_t key = (std::uint64_t{mesh} << 32) | material;
    if (2 * (held_.size() + 1) > keys_.size()) grow();
    std::size_t at = home(key);
    while (keys_[at] != 0) {
      if (keys_[at] == key) return {values_[at], false};
      at = (at + 1) & (keys_.size() - 1);
    }
    keys_[at] = key;
    values_[at] = next;
    held_.push_back(static_cast<std::uint32_t>(at));
    return {next, true};
  }

  void clear() {
    for (const std::uint32_t at : held_) keys_[at] = 0;
    held_.clear();
  }

 private:
  std::size_t home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (keys_.size() - 1);
  }

  void grow() {
    std::vector<std::uint64_t> keys(keys_.empty() ? 64 : keys_.size() * 2, 0);
    std::vector<std::uint32_t> values(keys.size());
    keys.swap(keys_);
    values.swap(values_);
    std::vector<std::uint32_t> held;
    held.swap(held_);
    for (const std::uint32_t old : held) {
      std::size_t at = home(keys[old]);
      while (keys_[at] != 0) at = (at + 1) & (keys_.size() - 1);
      keys_[at] = keys[old];
      values_[at] = values[old];
      held_.push_back(static_cast<std::uint32_t>(at));
    }
  }

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> values_;
  std::vector<std::uint32_t> held_;  // the entries in use
};

}  // namespace hv::render
