/*
 * Converts a live entity to a complete JSON object and makes a live entity match such an object.
 * apply_entity_object normalises the object's core fields, adds explicit resets for those left
 * out, compares the result with entity_to_json_full and sends it through the set command. Script
 * bindings and prefabs live in the host's state rather than in the engine, so they are read and
 * written separately.
 */
#include "play/script/entity_object.h"

#include <array>
#include <string_view>

#include "engine/commands/spawn_set.h"
#include "engine/components/component_registry.h"
#include "engine/core/engine.h"
#include "engine/desc/core_fields.h"
#include "engine/desc/entity_desc_json.h"
#include "engine/world/entity_json.h"
#include "engine/world/entity_record.h"
#include "play/script/entity_spawn.h"
#include "play/script/hook_calls.h"
#include "play/script/script_host.h"

namespace hv::play {
namespace {

// Keys as they appear in the entity's JSON. Their order here is the order of the list
// apply_entity_object returns.
constexpr std::array<std::string_view, 7> kKeptComponents = {"particles", "nav",  "ai",     "anim",
                                                             "attach",    "stats", "effects"};

// The core fields an object is made canonical in. Its material is passed on
// as the object gives it, like its components.
bool is_base_field(std::string_view key) { return engine::is_core_field(key) && key != "material"; }

}  // namespace

json::Value entity_to_json_full(const ScriptHost& host, const engine::Engine& engine, engine::EntityId id) {
  const engine::EntityRecord* record = engine.entities.get(id);
  if (!record) return json::Value();
  json::Value out = engine::entity_state_to_json(id, engine.entities.name(id), *record, engine.asset_names);
  engine::add_component_blocks(engine, id, out);
  // Turning the variable table into JSON walks it on the VM's stack; the
  // table itself is left as it is.
  luau::Vm& vm = const_cast<luau::Vm&>(host.vm);
  // Called before the state is borrowed below, since it takes its own borrows and runs the VM.
  ScriptBinding binding = script_instance_of(vm, *host.state, id);
  if (binding.script) out.set("script", *binding.script);
  if (binding.vars) out.set("vars", std::move(*binding.vars));
  auto state = host.state->read();
  if (auto it = state->entity_prefabs.find(id); it != state->entity_prefabs.end()) out.set("prefab", it->second);
  return out;
}

Result<std::vector<std::string>> apply_entity_object(ScriptHost& host, engine::Engine& engine, engine::EntityId id,
                                                     const json::Value& object) {
  // The core fields go from JSON to description to record and back. That gives them one canonical
  // form and reports a bad value before the entity is touched.
  json::Value base = json::Value::object();
  for (const json::Member& m : object.members())
    if (is_base_field(m.name())) base.set(m.name(), m.value);
  auto desc = engine::deserialize_entity_desc(base);
  if (!desc) return std::unexpected(desc.error());
  auto record = engine::EntityRecord::from_desc(*desc, engine.asset_names);
  if (!record) return std::unexpected(record.error());
  json::Value canonical =
      engine::entity_desc_to_json(engine::EntityDesc::from_record(desc->name.value_or(""), *record, engine.asset_names));
  // A field missing from the canonical form is written out with its reset value, so the set
  // command puts it back to its default instead of leaving it alone.
  for (const engine::CoreField& field : engine::core_fields())
    if (!field.reset.is_null() && !canonical.contains(field.key())) canonical.set(field.key(), field.reset);
  // Runs after the resets, so a material given by the object replaces one that came from them.
  for (const json::Member& m : object.members()) {
    std::string_view key = m.name();
    if (!is_base_field(key) && key != "prefab" && key != "ground") canonical.set(key, m.value);
  }

  // Taken before the set command, because the comparisons below need the entity's old state. An
  // unknown id gives null and ends here with nothing changed.
  json::Value current = entity_to_json_full(host, engine, id);
  if (!current.is_object()) return fail("no entity with id " + std::to_string(id));
  bool drop_script = current.contains("script") && !canonical.contains("script");
  std::vector<std::string> kept;
  // For an entity with nav and stats and an object that names just nav, the answer lists stats.
  for (std::string_view c : kKeptComponents)
    if (current.contains(c) && !canonical.contains(c)) kept.emplace_back(c);

  // Written last, so an id inside the object cannot direct the command to another entity.
  canonical.set("id", id);
  auto applied = engine::run_set_command(engine, canonical);
  if (!applied) return std::unexpected(applied.error());
  attach_entity_script(host, id, applied->second);
  // attach_entity_script leaves an old binding in place when the description has no script, so it
  // is removed here. The variable table and the prefab entry stay.
  if (drop_script) host.state->write()->entity_scripts.erase(id);
  return kept;
}

json::Value reply_with_entity_script(ScriptHost& host, engine::Engine& engine, engine::EntityId spawned,
                                     const engine::EntityDesc& desc) {
  // Binding comes first, so that the object built next already shows the script, variables and
  // prefab.
  std::optional<std::string> notice = attach_entity_script(host, spawned, desc);
  json::Value out = entity_to_json_full(host, engine, spawned);
  // The object is null if the entity does not exist, and then there is nothing to put the warning
  // on.
  if (notice && out.is_object()) out.set("warning", *notice);
  return out;
}

}  // namespace hv::play
