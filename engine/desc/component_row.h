#pragma once
// One row of the entity component registry (engine/components): what a
// component block of an entity description does on its way to and from a
// live entity. A row is declared by the folder that owns the component's
// runtime, over the world that holds every component store (the Engine), so
// adding a component is one row there and its place in the registry's list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/world/entity_desc.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// What the checks know about the entity the blocks are for.
struct ComponentTarget {
  std::optional<EntityId> existing;       // none while a spawn has not created it yet
  const EntityRecord* record = nullptr;   // the record as it will be (a copy for set)
  std::optional<std::string> new_name;    // the name a spawned entity will get
  bool spawn_ground_rule = false;         // the spawn command checks `ground` against the terrain
};

// When a block is checked. set reads its record changes between the two
// stages, so a description-stage failure is reported before a record one.
enum class ComponentStage : uint8_t {
  Description,  // against the description and the loaded definitions alone
  Entity,       // against the entity as it will be
};

template <class World>
struct ComponentRow {
  std::string_view key;  // the block's key in an entity description
  ComponentStage stage = ComponentStage::Entity;
  // Changes nothing; the text of a failure is the caller's answer.
  Status (*check)(const World& world, const EntityDesc& desc, const ComponentTarget& target) = nullptr;
  // Applies the block to an entity that exists; a block that is not given
  // leaves the component as it is.
  Status (*apply)(World& world, EntityId id, const EntityDesc& desc) = nullptr;
  // The live component as the description's block, so that applying the
  // description makes the same component; left unset without it.
  void (*capture)(const World& world, EntityId id, EntityDesc& desc) = nullptr;
  // The block as the entity's JSON shows it (get, list), set on the object
  // when the entity has the component.
  void (*to_json)(const World& world, EntityId id, json::Value& entity) = nullptr;
  // Empties the component's store (the entity table was emptied).
  void (*clear)(World& world) = nullptr;
};

}  // namespace hv::engine
