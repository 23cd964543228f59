/*
 * Finds the entity a command's arguments point at and builds the JSON that answers for an entity.
 * Both functions only read the engine, and the component blocks are added to the same object that
 * holds the core fields.
 */
#include "engine/commands/dispatch.h"

#include "engine/components/component_registry.h"
#include "engine/core/engine.h"
#include "engine/world/entity_json.h"
#include "platform/text/quote.h"

namespace hv::engine {

Result<EntityId> resolve_entity_arg(const Engine& engine, const json::Value& args) {
  if (args.is_object()) {
    // A whole `id` settles the lookup: if it is not in the table the call fails, even when a valid
    // `name` is given. An `id` of another kind, such as -1 or "7", is passed over and `name` is
    // tried.
    if (const json::Value* id = args.find("id"); id && id->kind() == json::Kind::PosInt) {
      const EntityId wanted = id->number().u;
      if (engine.entities.position(wanted)) return wanted;
      return fail("no entity with id " + std::to_string(wanted));
    }
    if (const json::Value* name = args.find("name"); name && name->is_string()) {
      if (std::optional<EntityId> found = engine.entities.first_named(name->as_string())) return *found;
      return fail("no entity named " + quote(name->as_string()));
    }
  }
  return fail("give \"id\" or \"name\"");
}

json::Value entity_reply(const Engine& engine, EntityId id) {
  const EntityRecord* record = engine.entities.get(id);
  if (!record) return {};
  json::Value out = entity_state_to_json(id, engine.entities.name(id), *record, engine.asset_names);
  add_component_blocks(engine, id, out);
  return out;
}

}  // namespace hv::engine
