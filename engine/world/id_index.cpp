/*
 * Maps nonzero keys to values in one array of slots, probing onward from a key's hashed home slot
 * until it meets the key or an empty slot. Insertion keeps at least half the slots empty, which is
 * what ends each probe. Removal closes gaps, so a run is never broken before a key it leads to.
 */
#include "engine/world/id_index.h"

#include <algorithm>
#include <bit>

namespace hv::engine {
namespace {

uint64_t scramble_key(uint64_t x) {
  // splitmix64's finaliser: every key bit reaches every slot bit.
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

}  // namespace

// The mask works as a modulo because capacities are powers of two; there must be slots before this
// is called.
size_t IdIndex::slot_of(uint64_t key) const {
  return static_cast<size_t>(scramble_key(key ^ seed_)) & (slots_.size() - 1);
}

std::optional<uint32_t> IdIndex::find(uint64_t key) const {
  if (slots_.empty() || key == 0) return std::nullopt;
  const size_t mask = slots_.size() - 1;
  for (size_t i = slot_of(key);; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.key == key) return s.value;
    if (s.key == 0) return std::nullopt;
  }
}

// Growth comes before probing because it moves every slot: with 16 slots, 8 keys fit and a call
// for a ninth doubles them. The returned reference lasts until the next growth.
IdIndex::Slot& IdIndex::place(uint64_t key, uint32_t value, bool& added) {
  // Keep the load at most 1/2 so probe runs stay short.
  if ((size_ + 1) * 2 > slots_.size()) grow(slots_.empty() ? 16 : slots_.size() * 2);
  const size_t mask = slots_.size() - 1;
  for (size_t i = slot_of(key);; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    added = s.key == 0;
    if (s.key == key) return s;
    if (added) {
      s = {key, value};
      ++size_;
      return s;
    }
  }
}

void IdIndex::set(uint64_t key, uint32_t value) {
  if (key == 0) return;
  bool added = false;
  place(key, value, added).value = value;
}

std::pair<uint32_t, bool> IdIndex::find_or_add(uint64_t key, uint32_t value) {
  if (key == 0) return {value, false};
  bool added = false;
  const uint32_t held = place(key, value, added).value;
  return {held, added};
}

std::optional<uint32_t> IdIndex::erase(uint64_t key) {
  if (slots_.empty() || key == 0) return std::nullopt;
  const size_t mask = slots_.size() - 1;
  size_t i = slot_of(key);
  while (slots_[i].key != key) {
    if (slots_[i].key == 0) return std::nullopt;
    i = (i + 1) & mask;
  }
  const uint32_t value = slots_[i].value;
  // Shift later members of the probe run back so no tombstones are needed.
  size_t hole = i;
  for (size_t j = (i + 1) & mask; slots_[j].key != 0; j = (j + 1) & mask) {
    const size_t home = slot_of(slots_[j].key);
    // Move j into the hole unless its home lies cyclically in (hole, j].
    const bool home_after_hole = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    // With 16 slots, a hole at 15 and j at 0, a key whose home is 15 moves back, while one whose
    // home is 0 stays, since lookups for it start there.
    if (!home_after_hole) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole] = Slot{};
  --size_;
  return value;
}

void IdIndex::clear() {
  if (size_ > 0) std::fill(slots_.begin(), slots_.end(), Slot{});
  size_ = 0;
}

void IdIndex::reserve(size_t count) {
  // A count of 100 asks for 200 slots and gets 256.
  const size_t want = std::bit_ceil(count * 2 < 16 ? size_t{16} : count * 2);
  if (want > slots_.size()) grow(want);
}

void IdIndex::grow(size_t capacity) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{});
  // Reset because set counts each key again as it is put back.
  size_ = 0;
  for (const Slot& s : old)
    if (s.key != 0) set(s.key, s.value);
}

}  // namespace hv::engine
