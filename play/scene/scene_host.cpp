/*
 * Keeps entities in the engine and their prefab link, script and variables beside them in links_,
 * under the same id. Spawning fills both, capturing joins them into one description, and clearing
 * empties both.
 */
#include "play/scene/scene_host.h"

#include "engine/components/component_registry.h"
#include "engine/core/engine.h"

namespace hv::play {

void BasicSceneHost::report_error(std::string message) { errors.push_back(std::move(message)); }

Result<json::Value> BasicSceneHost::prefab_by_name(const json::Value& line) {
  return resolve_prefab(prefab_table, line);
}

void BasicSceneHost::clear_world(engine::Engine& engine) {
  engine.entities.clear();
  engine::clear_components(engine);
  links_.clear();
}

Result<engine::EntityId> BasicSceneHost::spawn_scene_entity(engine::Engine& engine, const engine::EntityDesc& desc) {
  Result<engine::EntityRecord> record = engine::EntityRecord::from_desc(desc, engine.asset_names);
  if (!record) return std::unexpected(std::move(record.error()));
  const engine::ComponentTarget target{std::nullopt, &*record, desc.name, false};
  // Checked before the insert, so a refused description leaves the world untouched.
  if (Status ok = engine::check_components(engine, desc, target); !ok) return std::unexpected(std::move(ok.error()));
  const engine::EntityId id = engine.entities.insert(desc.name.value_or(std::string()), *record);
  // Entities with none of the three get no entry, which capture_entity_desc accepts.
  if (desc.prefab || desc.script || desc.vars) links_[id] = Links{desc.prefab, desc.script, desc.vars};
  if (Status ok = engine::apply_components(engine, id, desc); !ok) {
    // The entry is reported and skipped: nothing half-made stays behind.
    links_.erase(id);
    engine.entities.swap_remove(id);
    return std::unexpected(std::move(ok.error()));
  }
  return id;
}

engine::EntityDesc BasicSceneHost::capture_entity_desc(const engine::Engine& engine, engine::EntityId id) const {
  // An id that is not in the world gives an empty description, not an error.
  if (!engine.entities.get(id)) return {};
  engine::EntityDesc desc = engine::describe_entity(engine, id);
  // These replace whatever describe_entity put in the three fields.
  if (auto it = links_.find(id); it != links_.end()) {
    desc.prefab = it->second.prefab;
    desc.script = it->second.script;
    desc.vars = it->second.vars;
  }
  return desc;
}

}  // namespace hv::play
