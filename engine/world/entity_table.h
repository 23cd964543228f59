#pragma once
// Layer 1 of the engine (the world model): entities, their records and JSON form.
//
// The world's entity storage: dense arrays of records, ids and names, and a
// hash index from id to position. Removal swaps the last entity into the
// gap, so positions are dense but not stable; ids are never reused, except
// by a world put back as it was (give_next_id).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/world/entity_record.h"
#include "engine/world/id_index.h"

namespace hv::engine {

class EntityTable {
 public:
  EntityTable();

  // Gives the entity the next id. Names are not checked: they may repeat
  // or be empty.
  EntityId insert(std::string name, const EntityRecord& record);
  // The next insert gives its entity `id` when no entity has it: a world
  // put back keeps the ids its entities had, so whoever holds them finds
  // them again. Later ids still count on from the highest ever given.
  void give_next_id(EntityId id) { next_given_ = id; }

  const EntityRecord* get(EntityId id) const;
  EntityRecord* get_mut(EntityId id);
  // The entity's name; empty when the id is not in the table.
  std::string_view name(EntityId id) const;
  std::optional<size_t> position(EntityId id) const;
  // The removed record, or nothing (and no change) for an unknown id.
  std::optional<EntityRecord> swap_remove(EntityId id);

  // The first entity in position order carrying `name`, as commands look
  // entities up by name.
  std::optional<EntityId> first_named(std::string_view name) const;

  // Gives the entity a new name; an unknown id changes nothing.
  void set_name(EntityId id, std::string name);
  // Removes every entity and raises the generation, so that whoever holds
  // positions or ids from before can tell. Ids keep counting on.
  void clear();
  uint64_t generation() const { return generation_; }

  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  EntityId last_id() const { return last_id_; }
  void reserve(size_t count);

  // Parallel arrays in position order.
  std::span<const EntityRecord> records() const { return records_; }
  std::span<EntityRecord> records() { return records_; }
  std::span<const EntityId> ids() const { return ids_; }
  std::span<const std::string> names() const { return names_; }

 private:
  std::vector<EntityRecord> records_;
  std::vector<EntityId> ids_;
  std::vector<std::string> names_;
  IdIndex index_;
  EntityId last_id_ = 0;
  EntityId next_given_ = 0;  // none
  uint64_t generation_ = 0;
};

}  // namespace hv::engine
