#pragma once
// The `anim` and `attach` blocks of an entity description: their checks
// (run while the world is untouched), their appliers, the blocks of the
// live components, and what `clear` empties.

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

// The entity's graph instance, or attachment, as its block; none without.
std::optional<AnimField> anim_component_field(const AnimState& state, EntityId entity);
std::optional<AttachField> attach_component_field(const AnimState& state, EntityId entity,
                                                  const EntityTable& entities);

// Every instance and posed entity goes (their mesh ids to the free list);
// graphs and models stay.
void clear_anim_instances(AnimState& state, ModelPlayback& playback);

}  // namespace hv::engine
