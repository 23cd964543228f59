/*
 * Keeps entities in three parallel vectors, with a hash index from id to position. Each insertion
 * or removal must change all three vectors and the index together, or lookups reach the wrong
 * entity. Pointers and views handed out point into the vectors, so insertions, removals and
 * clearing can invalidate them.
 */
#include "engine/world/entity_table.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/os/random.h"

namespace hv::engine {

namespace {

// A different hash seed for every table without asking the system for
// random bytes each time: tables are made whenever the world is lent out.
uint64_t next_seed() {
  static const uint64_t base = random_u64();
  static std::atomic<uint64_t> count{0};
  // The multiplier is odd, so different counts give different seeds until the counter wraps.
  return base ^ (count.fetch_add(1, std::memory_order_relaxed) * 0x9e3779b97f4a7c15ULL);
}

}  // namespace

EntityTable::EntityTable() : index_(next_seed()) {}

EntityId EntityTable::insert(std::string name, const EntityRecord& record) {
  // The exchange makes a requested id last for one insert, even when it is already taken.
  const EntityId given = std::exchange(next_given_, 0);
  const EntityId id = given != 0 && !index_.find(given) ? given : ++last_id_;
  // With last_id_ at 5, a given 9 makes the next id 10, while a given 3 leaves it at 6.
  last_id_ = std::max(last_id_, id);
  index_.set(id, static_cast<uint32_t>(records_.size()));
  records_.push_back(record);
  ids_.push_back(id);
  names_.push_back(std::move(name));
  return id;
}

std::optional<size_t> EntityTable::position(EntityId id) const {
  if (auto p = index_.find(id)) return *p;
  return std::nullopt;
}

const EntityRecord* EntityTable::get(EntityId id) const {
  auto p = index_.find(id);
  return p ? &records_[*p] : nullptr;
}

EntityRecord* EntityTable::get_mut(EntityId id) {
  auto p = index_.find(id);
  return p ? &records_[*p] : nullptr;
}

std::string_view EntityTable::name(EntityId id) const {
  auto p = index_.find(id);
  return p ? std::string_view(names_[*p]) : std::string_view();
}

std::optional<EntityRecord> EntityTable::swap_remove(EntityId id) {
  auto found = index_.erase(id);
  if (!found) return std::nullopt;
  const size_t p = *found;
  const size_t last = records_.size() - 1;
  EntityRecord removed = records_[p];
  // Removing 4 from ids [4, 7, 9] leaves [9, 7] and points 9 at position 0. When the removed
  // entity is itself last, this is skipped, as set would put its id back into the index.
  if (p != last) {
    records_[p] = records_[last];
    ids_[p] = ids_[last];
    names_[p] = std::move(names_[last]);
    index_.set(ids_[p], static_cast<uint32_t>(p));
  }
  records_.pop_back();
  ids_.pop_back();
  names_.pop_back();
  return removed;
}

std::optional<EntityId> EntityTable::first_named(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return ids_[i];
  return std::nullopt;
}

void EntityTable::set_name(EntityId id, std::string name) {
  if (auto p = index_.find(id)) names_[*p] = std::move(name);
}

void EntityTable::clear() {
  records_.clear();
  ids_.clear();
  names_.clear();
  index_.clear();
  ++generation_;
}

void EntityTable::reserve(size_t count) {
  records_.reserve(count);
  ids_.reserve(count);
  names_.reserve(count);
  index_.reserve(count);
}

}  // namespace hv::engine
