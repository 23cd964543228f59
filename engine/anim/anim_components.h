#pragma once
// The `anim`, `attach` and `motion` blocks of an entity description: their
// checks (run while the world is untouched), their appliers, their JSON in
// an entity's object, and what `clear` empties.

#include <optional>
#include <string>

#include "engine/anim/anim_state.h"
#include "engine/anim/model_playback.h"
#include "engine/anim/motion.h"
#include "engine/world/component_fields.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class EntityTable;
struct AssetNames;

// Builds the instance for an entity showing `mesh_name` and drops it.
Status check_anim_component(const AnimState& state, const ModelPlayback& playback, const AnimField& block,
                            const std::string& mesh_name);
// Replaces the entity's instance and gives its model a graph-driven
// playback entry (which keeps the mesh slot of an entry it replaces).
Status apply_anim_component(AnimState& state, ModelPlayback& playback, EntityId entity, const AnimField& block,
                            const std::string& mesh_name);

Status check_attach_component(const AnimState& state, const ModelPlayback& playback, const AttachField& block,
                              std::optional<EntityId> existing, const EntityTable& entities, const AssetNames& names);
// Replaces the entity's attachment.
Status attach_entity(AnimState& state, const ModelPlayback& playback, EntityId entity, const AttachField& block,
                     const EntityTable& entities, const AssetNames& names);

// Adds `anim`, `attach` and `motion` for the components the entity has.
void add_anim_blocks(json::Value& entity, EntityId id, const AnimState& state, const MotionState& motion,
                     const EntityTable& entities);
bool has_anim_blocks(EntityId id, const AnimState& state, const MotionState& motion);

// Every instance, attachment, runner and posed entity goes (their mesh ids
// to the free list); graphs, clips and models stay.
void clear_anim_components(AnimState& state, MotionState& motion, ModelPlayback& playback);

}  // namespace hv::engine
