/*
 * Moves animation and attachment blocks between an entity's description and the live maps in
 * AnimState and ModelPlayback. A block is first resolved in full into an instance or attachment,
 * and the maps change only once that has succeeded, so a failing block leaves the entity's old one
 * in place. The checks run the same resolving step as the appliers but store nothing. In the other
 * direction a block is rebuilt from the live entry.
 */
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
  // The pose has to be read before the instance is moved into the map below. The `at` on the next
  // line relies on this call having made the entry and would throw without one.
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

std::optional<AnimField> anim_component_field(const AnimState& state, EntityId entity) {
  auto it = state.instances.find(entity);
  if (it == state.instances.end()) return std::nullopt;
  return AnimField(anim_block_of(it->second));
}

std::optional<AttachField> attach_component_field(const AnimState& state, EntityId entity,
                                                  const EntityTable& entities) {
  auto it = state.attachments.find(entity);
  if (it == state.attachments.end()) return std::nullopt;
  return attach_block_of(it->second, entities);
}

void clear_anim_instances(AnimState& state, ModelPlayback& playback) {
  state.instances.clear();
  // The slots are collected before the entries go, since the entries hold the ids; an entry
  // without a slot gives nothing back.
  for (const auto& [id, entry] : playback.entries)
    if (entry.mesh_slot) playback.free_slots.push_back(*entry.mesh_slot);
  playback.entries.clear();
}

}  // namespace hv::engine
