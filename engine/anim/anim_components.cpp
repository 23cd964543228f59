#include "engine/anim/anim_components.h"

namespace hv::engine {

Status check_anim_component(const AnimState& state, const ModelPlayback& playback, const AnimField& block,
                            const std::string& mesh_name) {
  Result<AnimInstance> instance = parse_anim_component(state.graphs, block, mesh_name, playback);
  if (!instance) return std::unexpected(instance.error());
  return {};
}

Status apply_anim_component(AnimState& state, ModelPlayback& playback, EntityId entity, const AnimField& block,
                            const std::string& mesh_name) {
  Result<AnimInstance> instance = parse_anim_component(state.graphs, block, mesh_name, playback);
  if (!instance) return std::unexpected(instance.error());
  set_entity_pose(playback, entity, mesh_name, instance_pose(*instance));
  playback.entries.at(entity).dirty = true;
  state.instances.insert_or_assign(entity, std::move(*instance));
  return {};
}

Status check_attach_component(const AnimState& state, const ModelPlayback& playback, const AttachField& block,
                              std::optional<EntityId> existing, const EntityTable& entities, const AssetNames& names) {
  Result<Attachment> a = resolve_attach({state.attachments, entities, names, playback}, block, existing);
  if (!a) return std::unexpected(a.error());
  return {};
}

Status attach_entity(AnimState& state, const ModelPlayback& playback, EntityId entity, const AttachField& block,
                     const EntityTable& entities, const AssetNames& names) {
  Result<Attachment> a = resolve_attach({state.attachments, entities, names, playback}, block, entity);
  if (!a) return std::unexpected(a.error());
  state.attachments.insert_or_assign(entity, std::move(*a));
  return {};
}

void add_anim_blocks(json::Value& entity, EntityId id, const AnimState& state, const MotionState& motion,
                     const EntityTable& entities) {
  if (auto it = state.instances.find(id); it != state.instances.end()) {
    entity.set("anim", anim_state_to_json(it->second));
  }
  if (auto it = state.attachments.find(id); it != state.attachments.end()) {
    entity.set("attach", attach_to_json(it->second, entities));
  }
  if (auto it = motion.runners.find(id); it != motion.runners.end()) {
    entity.set("motion", motion_entry_to_json(it->second));
  }
}

bool has_anim_blocks(EntityId id, const AnimState& state, const MotionState& motion) {
  return state.instances.contains(id) || state.attachments.contains(id) || motion.runners.contains(id);
}

void clear_anim_components(AnimState& state, MotionState& motion, ModelPlayback& playback) {
  state.instances.clear();
  state.attachments.clear();
  motion.runners.clear();
  for (const auto& [id, entry] : playback.entries)
    if (entry.mesh_slot) playback.free_slots.push_back(*entry.mesh_slot);
  playback.entries.clear();
}

}  // namespace hv::engine
