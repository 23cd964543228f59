/*
 * Turns command members into an entity description and carries it into the world, either as a new
 * entity or as a change to an existing one. Both paths parse first, resolve asset names into a
 * record that is not yet live, run the component checks against that record, and write to the
 * entity table last. Spawn writes through insert_with_components, which undoes its own insert on
 * failure. Both return the id together with the parsed description.
 */
#include "engine/commands/spawn_set.h"

#include "engine/commands/dispatch.h"
#include "engine/commands/world_commands.h"
#include "engine/components/component_registry.h"
#include "engine/core/engine.h"
#include "engine/desc/entity_desc_json.h"
#include "engine/terrain/terrain.h"
#include "engine/world/entity_build.h"

namespace hv::engine {

Result<EntityId> insert_with_components(Engine& engine, std::string name, const EntityRecord& record,
                                        const EntityDesc& desc, ComponentApplier apply) {
  const EntityId id = engine.entities.insert(std::move(name), record);
  // Set on the ground when the terrain's build finishes; until then the
  // entity stays where it was given.
  const bool grounded = desc.ground.value_or(false) && engine.terrain.configured;
  if (grounded) engine.terrain.ground_when_built(id);
  if (Status s = apply(engine, id, desc); !s) {
    // Undone in reverse order, so the grounding queue never keeps an id that the table has already
    // dropped.
    if (grounded) engine.terrain.forget_grounding(id);
    engine.entities.swap_remove(id);
    return std::unexpected(s.error());
  }
  return id;
}

Result<std::pair<EntityId, EntityDesc>> run_spawn_command(Engine& engine, const json::Value& args) {
  json::Value fields = args.is_object() ? args : json::Value::object();
  // The command's own name is not an entity field, so it must go before the members are read as a
  // description.
  fields.erase("cmd");
  Result<EntityDesc> desc = entity_desc_from_value(fields);
  if (!desc) return std::unexpected(desc.error());
  Result<EntityRecord> record = EntityRecord::from_desc(*desc, engine.asset_names);
  if (!record) return std::unexpected(record.error());
  // No entity exists yet, so the checks get the draft record and the wanted name in place of an
  // id. The ground flag adds the check that there is terrain to stand on.
  ComponentTarget target;
  target.record = &*record;
  target.new_name = desc->name.value_or("");
  target.spawn_ground_rule = true;
  if (Status s = check_components(engine, *desc, target); !s) return std::unexpected(s.error());
  Result<EntityId> id =
      insert_with_components(engine, desc->name.value_or(""), *record, *desc, &apply_components);
  if (!id) return std::unexpected(id.error());
  return std::pair{*id, std::move(*desc)};
}

Result<std::pair<EntityId, EntityDesc>> run_set_command(Engine& engine, const json::Value& args) {
  Result<EntityId> id = resolve_entity_arg(engine, args);
  if (!id) return std::unexpected(id.error());
  if (Status own = refuse_terrain_made(engine, *id); !own) return std::unexpected(own.error());
  json::Value fields = args.is_object() ? args : json::Value::object();
  // Must be read before id is erased below. {"id": 7, "name": "gate"} renames entity 7, while
  // {"name": "gate"} finds the entity called gate, and its name is then dropped so that it does
  // not count as a change.
  const bool has_id = fields.contains("id");
  fields.erase("cmd");
  fields.erase("id");
  if (!has_id) fields.erase("name");
  Result<EntityDesc> desc = entity_desc_from_value(fields);
  if (!desc) return std::unexpected(desc.error());
  // The description stage runs with an empty target, ahead of the asset lookup. The entity stage
  // has to wait until `changed` is filled in, because it is given that record.
  if (Status s = check_components(engine, *desc, {}, ComponentStage::Description); !s) {
    return std::unexpected(s.error());
  }

  const EntityRecord* current = engine.entities.get(*id);
  if (!current) return fail("entity vanished");
  // Assets are resolved into a copy, so a failed lookup or check leaves the live record untouched.
  EntityRecord changed = *current;
  if (Status s = resolve_entity_assets(*desc, changed, engine.asset_names); !s) return std::unexpected(s.error());
  ComponentTarget target;
  target.existing = *id;
  target.record = &changed;
  if (Status s = check_components(engine, *desc, target, ComponentStage::Entity); !s) {
    return std::unexpected(s.error());
  }

  // The world changes from here on, and nothing below is rolled back, which is why both check
  // stages come first.
  EntityRecord* live = engine.entities.get_mut(*id);
  if (!live) return fail("entity vanished");
  *live = changed;
  if (desc->name) engine.entities.set_name(*id, *desc->name);
  if (Status s = apply_components(engine, *id, *desc); !s) return std::unexpected(s.error());
  return std::pair{*id, std::move(*desc)};
}

}  // namespace hv::engine
