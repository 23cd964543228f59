#pragma once
// The `stats`, `effects` and `particles` blocks of an entity description
// in the check-then-apply sequence of spawn, set, scenes and scripts, and
// the same blocks in an entity's JSON and captured description.

#include "engine/world/entity_desc.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

// `stats` and `effects` together, then `particles`; changes nothing.
Status check_stat_particle_blocks(const Engine& engine, const EntityDesc& desc);
// Stats and effects, then particles at the entity's transform.
Status apply_stat_particle_blocks(Engine& engine, EntityId id, const EntityDesc& desc);

// `stats`, `effects` and `particles` members of the entity's JSON, when it
// has any of them.
void add_stat_particle_json(const Engine& engine, EntityId id, json::Value& entity);
bool has_stat_particle_json(const Engine& engine, EntityId id);

// The live fields into a description (scene saves, cells, prefabs, saves).
void capture_stat_particle_fields(const Engine& engine, EntityId id, EntityDesc& desc);

}  // namespace hv::engine
