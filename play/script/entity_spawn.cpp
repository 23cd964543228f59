/*
 * Creates entities from descriptions, binds their scripts and writes live entities back to
 * descriptions. Spawning validates the whole description, inserts the record, applies the
 * components and then attaches the script, since later steps need the id from insertion. Bindings
 * are spread over two stores: script paths and prefabs in the host's state, variable tables in the
 * VM's host record. Code that forgets or captures an entity has to deal with both.
 */
#include "play/script/entity_spawn.h"

#include <algorithm>
#include <vector>

#include "engine/components/component_registry.h"
#include "engine/core/engine.h"
#include "platform/text/quote.h"
#include "play/script/hook_calls.h"
#include "play/script/host_records.h"
#include "play/script/script_host.h"
#include "play/script/script_path.h"
#include "play/script/value_json.h"

namespace hv::play {

bool is_reserved_entity_var(const ScriptHost& host, std::string_view name) {
  return std::find(host.entity_methods.begin(), host.entity_methods.end(), name) != host.entity_methods.end();
}

Result<engine::EntityRecord> validate_entity_desc(const engine::Engine& engine, const engine::EntityDesc& desc) {
  Result<engine::EntityRecord> record = engine::EntityRecord::from_desc(desc, engine.asset_names);
  if (!record) return record;
  // Stats with effects, then particles; then nav with the body rule, ai,
  // anim against the record's model, attach and motion.
  const engine::ComponentTarget target{std::nullopt, &*record, desc.name, false};
  // The target carries no id because no entity exists yet, and points at the local record, so
  // checks that depend on the record see the one about to be inserted.
  if (Status s = engine::check_components(engine, desc, target); !s) return std::unexpected(std::move(s.error()));
  return record;
}

engine::EntityId allocate_entity_id(engine::EntityTable& table, std::string name, const engine::EntityRecord& record) {
  return table.insert(std::move(name), record);
}

Result<engine::EntityId> spawn_described_entity(ScriptHost& host, engine::Engine& engine,
                                                const engine::EntityDesc& desc) {
  Result<engine::EntityRecord> record = validate_entity_desc(engine, desc);
  if (!record) return std::unexpected(std::move(record.error()));
  // A description without a name is inserted under the empty name.
  const engine::EntityId id = allocate_entity_id(engine.entities, desc.name.value_or(std::string()), *record);
  // The entity is already in the table here, so an error does not undo the insertion and the
  // script is not attached.
  if (Status s = engine::apply_components(engine, id, desc); !s) return std::unexpected(std::move(s.error()));
  (void)attach_entity_script(host, id, desc);
  return id;
}

// Does not create a table, so callers can tell an entity without variables from one whose table is
// empty.
std::optional<luau::Value> lookup_entity_table(luau::Vm& vm, engine::EntityId id) {
  auto tables = host_record(vm).entity_tables.read();
  auto it = tables->find(id);
  if (it == tables->end()) return std::nullopt;
  return it->second;
}

luau::VmResult<luau::Value> entity_for_id(luau::Vm& vm, engine::EntityId id) {
  // The read borrow inside the lookup has ended by the time the write borrow below is taken.
  if (std::optional<luau::Value> found = lookup_entity_table(vm, id)) return std::move(*found);
  luau::Value table = vm.new_table();
  // The map and the caller hold the same Lua table, so variables set through the returned value
  // are seen by later lookups.
  host_record(vm).entity_tables.write()->insert_or_assign(id, table);
  return table;
}

std::optional<std::string> attach_entity_script(ScriptHost& host, engine::EntityId id, const engine::EntityDesc& desc) {
  // A description without a prefab leaves an earlier entry for this id untouched, and the same
  // holds for the script below.
  if (desc.prefab) host.state->write()->entity_prefabs.insert_or_assign(id, *desc.prefab);
  std::optional<std::string> script;
  if (desc.script) {
    script = slash_path(*desc.script);
    // Replaces the whole entry, so binding a script again starts with both flags false.
    host.state->write()->entity_scripts.insert_or_assign(id, EntityScript{id, *script, false, false});
  }
  if (desc.vars) {
    // Views into the names in desc.vars, which outlive this block. The errors are reported after
    // the loop, once the permitted variables are stored.
    std::vector<std::string_view> refused;
    if (auto table = entity_for_id(host.vm, id)) {
      for (const auto& [name, value] : *desc.vars) {
        if (is_reserved_entity_var(host, name)) {
          refused.push_back(name);
          continue;
        }
        auto v = json_to_lua(host.vm, value);
        if (v) (void)host.vm.set(*table, luau::Value::string(name), *v);
      }
    }
    for (std::string_view name : refused) {
      const std::string plain(name);
      host.report_error("scene var " + quote(name) + " on entity EntityId(" + std::to_string(id) +
                        "): " + plain + " is an entity method, so a variable cannot use that name; rename it, like my_" +
                        plain);
    }
  }
  // The binding was stored above whether or not the script is known, so a script loaded later
  // finds it in place.
  if (script && !host.find_script(*script))
    return "script " + quote(*script) + " is not loaded yet; it runs once the file compiles";
  return std::nullopt;
}

void forget_all_entity_scripts(ScriptHost& host) {
  {
    auto s = host.state->write();
    s->entity_scripts.clear();
    s->entity_prefabs.clear();
  }
  // The tables are moved out under the write borrow and destroyed when the function returns, after
  // that borrow has ended. Clearing the map in place would release the values while it is still
  // borrowed.
  std::unordered_map<engine::EntityId, luau::Value> dropped = std::exchange(*host_record(host.vm).entity_tables.write(), {});
}

engine::EntityDesc capture_entity_desc(const ScriptHost& host, const engine::Engine& engine, engine::EntityId id) {
  if (!engine.entities.get(id)) return {};
  engine::EntityDesc desc = engine::describe_entity(engine, id);
  // Turning the variable table into JSON walks it on the VM's stack; the
  // table itself is left as it is.
  luau::Vm& vm = const_cast<luau::Vm&>(host.vm);
  ScriptBinding binding = script_instance_of(vm, *host.state, id);
  desc.script = std::move(binding.script);
  // Absent when the entity has no table or an empty one, so the description then carries no vars.
  if (binding.vars) {
    std::map<std::string, json::Value> vars;
    for (const json::Member& m : binding.vars->members()) vars.emplace(std::string(m.name()), m.value);
    desc.vars = std::move(vars);
  }
  {
    // Borrowed after script_instance_of has returned, so the VM does not run while the state is
    // held.
    auto s = host.state->read();
    if (auto it = s->entity_prefabs.find(id); it != s->entity_prefabs.end()) desc.prefab = it->second;
  }
  return desc;
}

}  // namespace hv::play
