#pragma once
// Hash map from entity id to a position in the entity table's arrays:
// open addressing with linear probing and backward-shift deletion, so that
// lookups, insertions and removals allocate nothing until the table grows.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace hv::engine {

class IdIndex {
 public:
  // `seed` varies the hash per table so that probe patterns are not shared.
  explicit IdIndex(uint64_t seed = 0) : seed_(seed) {}
  IdIndex(const IdIndex&) = default;
  IdIndex& operator=(const IdIndex&) = default;
  // A moved-from index is empty.
  IdIndex(IdIndex&& other) noexcept
      : slots_(std::move(other.slots_)), size_(std::exchange(other.size_, 0)), seed_(other.seed_) {
    other.slots_.clear();
  }
  IdIndex& operator=(IdIndex&& other) noexcept {
    slots_ = std::move(other.slots_);
    other.slots_.clear();
    size_ = std::exchange(other.size_, 0);
    seed_ = other.seed_;
    return *this;
  }

  std::optional<uint32_t> find(uint64_t key) const;
  // Inserts or replaces.
  void set(uint64_t key, uint32_t value);
  // The value held for `key`, or `value` when the key is new (then held
  // with it); the flag says whether it was added. Key 0 is never held.
  std::pair<uint32_t, bool> find_or_add(uint64_t key, uint32_t value);
  // The removed value, or nothing when the key was absent.
  std::optional<uint32_t> erase(uint64_t key);

  size_t size() const { return size_; }
  // Empties the index and keeps its slots, so that refilling it to the same
  // size allocates nothing.
  void clear();
  void reserve(size_t count);

 private:
  struct Slot {
    uint64_t key = 0;  // 0 marks an empty slot: id 0 never names an entity
    uint32_t value = 0;
  };
  size_t slot_of(uint64_t key) const;
  // The slot holding `key` (not 0), made with `value` when the key is new.
  Slot& place(uint64_t key, uint32_t value, bool& added);
  void grow(size_t capacity);

  std::vector<Slot> slots_;
  size_t size_ = 0;
  uint64_t seed_;
};

}  // namespace hv::engine
