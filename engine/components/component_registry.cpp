/*
 * Runs the component operations by walking one constant table, where each row supplies the
 * functions for one kind of component. Callers check a description first and apply it afterwards;
 * the same rows also capture an entity back into a description, write its JSON and clear the
 * stores. Checking and applying both stop at the first row that fails.
 */
#include "engine/components/component_registry.h"

#include <array>

#include "engine/ai/ai_row.h"
#include "engine/anim/anim_rows.h"
#include "engine/core/engine.h"
#include "engine/terrain/terrain.h"
#include "engine/world/entity_json.h"
#include "engine/nav/nav_row.h"
#include "engine/particles/particles_row.h"
#include "engine/stats/stats_rows.h"

namespace hv::engine {
namespace {

// Row order is the order of every operation below, and so decides which error is reported first
// and the order in which components are applied. A row added here takes part in all of them.
constexpr std::array kComponentRows{
    stats_component_row<Engine>(),  effects_component_row<Engine>(), particles_component_row<Engine>(),
    nav_component_row<Engine>(),    ai_component_row<Engine>(),      anim_component_row<Engine>(),
    attach_component_row<Engine>(), motion_component_row<Engine>(),
};

// The spawn command places a grounded entity on the terrain once it is
// built, so there has to be terrain.
Status check_spawn_ground_rule(const Engine& engine, const EntityDesc& desc) {
  // Passes when ground is absent or false, or when terrain is configured, even if it is still
  // being built.
  if (!desc.ground.value_or(false) || engine.terrain.configured) return {};
  return fail("ground: true needs Terra terrain in the scene; give position y in meters instead");
}

}  // namespace

std::span<const ComponentRow<Engine>> component_rows() { return kComponentRows; }

Status check_components(const Engine& engine, const EntityDesc& desc, const ComponentTarget& target,
                        ComponentStage stage) {
  for (const ComponentRow<Engine>& row : kComponentRows) {
    if (row.stage != stage) continue;
    if (Status s = row.check(engine, desc, target); !s) return s;
    // Tied to the nav row so that it runs in that row's stage only, once per full check, and after
    // the errors of the rows before it. Renaming that key would silently drop the rule.
    if (target.spawn_ground_rule && row.key == "nav") {
      if (Status s = check_spawn_ground_rule(engine, desc); !s) return s;
    }
  }
  return {};
}

Status check_components(const Engine& engine, const EntityDesc& desc, const ComponentTarget& target) {
  // All description-stage rows must pass before the first entity-stage row is asked.
  if (Status s = check_components(engine, desc, target, ComponentStage::Description); !s) return s;
  return check_components(engine, desc, target, ComponentStage::Entity);
}

Status apply_components(Engine& engine, EntityId id, const EntityDesc& desc) {
  for (const ComponentRow<Engine>& row : kComponentRows) {
    // Rows applied before a failure stay applied. A caller that needs all or nothing has to undo
    // them, as insert_with_components does by removing the entity.
    if (Status s = row.apply(engine, id, desc); !s) return s;
  }
  return {};
}

EntityDesc describe_entity(const Engine& engine, EntityId id) {
  const EntityRecord* record = engine.entities.get(id);
  // An unknown id gives a default description, not an error.
  if (!record) return {};
  EntityDesc desc = EntityDesc::from_record(engine.entities.name(id), *record, engine.asset_names);
  // The record supplies the base fields first, then each row adds its component's live state to
  // the same description.
  for (const ComponentRow<Engine>& row : kComponentRows) row.capture(engine, id, desc);
  return desc;
}

void add_component_blocks(const Engine& engine, EntityId id, json::Value& entity) {
  for (const ComponentRow<Engine>& row : kComponentRows) row.to_json(engine, id, entity);
}

void clear_components(Engine& engine) {
  for (const ComponentRow<Engine>& row : kComponentRows) row.clear(engine);
}

}  // namespace hv::engine
