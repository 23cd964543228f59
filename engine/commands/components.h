#pragma once
// Component blocks of an entity description (stats, effects, particles,
// nav, ai, anim, attach, motion) reach a world entity in two phases: every
// block is checked while the world is untouched, then the blocks are
// applied in a fixed order. spawn and set both go through here.

#include <optional>

#include "engine/nav/nav_agent.h"  // validate_nav, the nav block's ranges
#include "engine/world/entity_desc.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;
class EntityTable;

// What the checks know about the entity the blocks are for.
struct ComponentTarget {
  std::optional<EntityId> existing;  // none while a spawn has not created it yet
  const EntityRecord* record = nullptr;  // the record as it will be (a copy for set)
  std::optional<std::string> new_name;   // the name a spawned entity will get
  bool spawn_ground_rule = false;        // spawn checks `ground` against the terrain
};

// The checks, in two parts because set reads the record changes between
// them: stats, effects and particles first, then nav (with spawn's ground
// rule after it), ai, anim, attach and motion. The first failure is the
// text to answer; nothing changes.
Status check_stat_blocks(const Engine& engine, const EntityDesc& desc);
Status check_entity_blocks(const Engine& engine, const EntityDesc& desc, const ComponentTarget& target);

// Applies the given blocks in order to an entity that exists. A block
// left out leaves its component as it is.
Status apply_components(Engine& engine, EntityId id, const EntityDesc& desc);

// The entity's component blocks added to its JSON object (get, spawn, set
// and list); whether it has any, so replies without them can be written
// straight from the record.
void add_component_blocks(const Engine& engine, EntityId id, json::Value& entity);
bool has_component_blocks(const Engine& engine, EntityId id);

// The live component fields of an entity into its description (scene
// saves, cells, prefabs and save games), beside its core fields.
void capture_components(const Engine& engine, EntityId id, EntityDesc& desc);

// Empties every per-entity component store, right after the entity table
// was emptied (the clear command, a scene load).
void clear_components(Engine& engine);

}  // namespace hv::engine
