#pragma once
// Layer 3 of the engine, beside the Engine whose parts hold the component
// stores: the registry of entity components. Every component block of an
// entity description (stats, effects, particles, nav, ai, anim, attach,
// motion) has one row, declared by the folder that owns its runtime; the
// spawn and set commands, scenes, cells and scripts reach the components
// through the operations here, which walk the rows in their order.

#include <span>

#include "engine/desc/component_row.h"
#include "engine/world/entity_desc.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

// The rows in check and apply order: the description-stage rows first.
std::span<const ComponentRow<Engine>> component_rows();

// Every block is checked while the world is untouched, in row order, with
// the spawn command's ground rule right after nav; the first failure's text
// is the answer. set runs the two stages apart, as it reads its record
// changes between them.
Status check_components(const Engine& engine, const EntityDesc& desc, const ComponentTarget& target);
Status check_components(const Engine& engine, const EntityDesc& desc, const ComponentTarget& target,
                        ComponentStage stage);

// Applies the given blocks in row order to an entity that exists. A block
// left out leaves its component as it is; a failure ends the sequence and
// the blocks before it stay applied.
Status apply_components(Engine& engine, EntityId id, const EntityDesc& desc);

// The live entity as a description (scene saves, cells, prefabs and save
// games): its core fields as its JSON shows them and every component block,
// captured from the stores; the empty description for an unknown id. The
// script binding and the prefab are the caller's to add.
EntityDesc describe_entity(const Engine& engine, EntityId id);

// The entity's component blocks added to its JSON object (get, spawn, set
// and list).
void add_component_blocks(const Engine& engine, EntityId id, json::Value& entity);

// Empties every component store, right after the entity table was emptied
// (the clear command, a scene load).
void clear_components(Engine& engine);

}  // namespace hv::engine
