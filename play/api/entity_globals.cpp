// The entity globals: spawn, find, find_all, tagged, entities and remove.
// The list globals copy ids under the borrow and make the Ent values after
// it; spawn checks everything a description can get wrong before the world
// changes, and applies every block a scene's entity would get, so the same
// description gives the same entity wherever it is spawned.

#include <vector>

#include "engine/components/component_registry.h"
#include "engine/core/engine.h"
#include "engine/desc/entity_desc_json.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/script/entity_spawn.h"
#include "play/script/host_records.h"
#include "play/script/script_path.h"
#include "play/script/value_json.h"

namespace hv::play::api {
namespace {

// Checked before a spawn adds its entity, so the spawn that reaches 1,000,000 succeeds and the
// next one fails.
constexpr std::size_t kEntityLimit = 1'000'000;

// Builds the array with keys from 1, in the order of `ids`. No ids give an empty table, and the
// first failure returns before anything is pushed.
VmResult<int> push_entities(Call& c, const std::vector<engine::EntityId>& ids) {
  luau::Vm& vm = c.vm();
  luau::Value list = vm.new_table(int(ids.size()), 0);
  double key = 1;
  for (engine::EntityId id : ids) {
    auto e = entity_value(vm, id);
    if (!e) return std::unexpected(e.error());
    if (auto r = vm.raw_set(list, luau::Value::number(key++), *e); !r) return std::unexpected(r.error());
  }
  c.push(list);
  return 1;
}

// The ids, in table order, of the entities `keep` accepts (at most `most`).
template <class Keep>
std::vector<engine::EntityId> collect(luau::Vm& vm, Keep keep, std::size_t most = SIZE_MAX) {
  std::vector<engine::EntityId> ids;
  engine::Engine* world = lent_engine(vm);
  // Stays held for the whole scan, so `keep` runs under it and must not run script code or ask for
  // the state's write borrow.
  auto borrow = script_state(vm).read();
  if (!world) return ids;
  const engine::EntityTable& table = world->entities;
  // Records, ids and names are parallel columns read with one index; taking the shortest keeps
  // that index valid in all three.
  std::size_t n = std::min({table.records().size(), table.ids().size(), table.names().size()});
  for (std::size_t i = 0; i < n && ids.size() < most; ++i)
    if (keep(table.records()[i], table.names()[i])) ids.push_back(table.ids()[i]);
  return ids;
}

// Stops at the first match in table order, so with several entities of one name the others are not
// looked at. No match is nil, not an error.
VmResult<int> g_find(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  auto ids = collect(c.vm(), [&](const engine::EntityRecord&, const std::string& n) { return n == *name; }, 1);
  if (ids.empty()) {
    c.push_nil();
    return 1;
  }
  return push_entity(c, ids[0]);
}

// Unlike find, no match gives an empty array, so a script can loop over the answer without a nil
// check.
VmResult<int> g_find_all(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  return push_entities(c, collect(c.vm(), [&](const engine::EntityRecord&, const std::string& n) { return n == *name; }));
}

VmResult<int> g_tagged(Call& c) {
  std::optional<double> n = c.number(1);
  if (!n)
    return std::unexpected(
        luau::VmError::bad_argument(1, luau::VmError::conversion(c.api_type_name(1), "i64", "expected number")));
  // Fractions are cut toward zero: 2.9 asks for tag 2 and -2.9 for tag -2.
  double t = std::trunc(*n);
  // Guards the cast below, which is undefined outside the range. The upper bound is exclusive
  // because 2^63 is exact as a double but one more than int64_t holds. The negated form also
  // refuses NaN, for which both comparisons are false.
  if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
    return std::unexpected(
        luau::VmError::bad_argument(1, luau::VmError::conversion(c.api_type_name(1), "i64", "out of range")));
  int64_t tag = int64_t(t);
  return push_entities(c, collect(c.vm(), [&](const engine::EntityRecord& r, const std::string&) {
                         // Compared as int64_t, so the script's number is not narrowed to the type
                         // of the record's tag.
                         return int64_t(r.tag) == tag;
                       }));
}

VmResult<int> g_entities(Call& c) {
  return push_entities(c, collect(c.vm(), [](const engine::EntityRecord&, const std::string&) { return true; }));
}

VmResult<int> g_remove(Call& c) {
  auto id = read_entity(c, 1);
  if (!id) return std::unexpected(id.error());
  engine::Engine* world = lent_engine(c.vm());
  auto borrow = script_state(c.vm()).write();
  // The result is not looked at, so removing an entity that is already gone is no error; without a
  // lent world nothing happens.
  if (world) world->entities.swap_remove(*id);
  return 0;
}

std::unexpected<luau::VmError> spawn_fail(const std::string& message) { return luau::vm_fail("spawn: " + message); }

VmResult<int> g_spawn(Call& c) {
  luau::Vm& vm = c.vm();
  if (c.kind(1) != luau::Kind::Table) return luau::vm_fail("spawn needs a map, like spawn({ mesh = \"cube\" })");
  // The description becomes JSON first, so prefab merging and parsing work on plain data and not
  // on live script values.
  json::Value value = lua_to_json(vm, c.arg(1));
  engine::Engine* world = lent_engine(vm);
  if (!world) return spawn_fail("the world is open to scripts only while the game runs its scripts");
  {
    // The prefabs belong to the script state, so the merge needs this borrow. It is released
    // before the write borrow further down is taken.
    auto state = script_state(vm).read();
    if (world->entities.size() >= kEntityLimit)
      return spawn_fail("the world holds " + std::to_string(kEntityLimit) + " entities, the most a game may have");
    Result<json::Value> merged = resolve_prefab(state->prefabs, value);
    if (!merged) return spawn_fail(merged.error().message);
    value = std::move(*merged);
  }
  Result<engine::EntityDesc> desc = engine::deserialize_entity_desc(value);
  if (!desc) return spawn_fail(desc.error().message);
  // Declared outside the block because the variables and the returned entity need the id after the
  // write borrow has ended.
  engine::EntityId id = 0;
  {
    // The record and every block, checked before anything exists.
    auto state = script_state(vm).write();
    // Validation comes before the id is allocated, so a description refused here leaves the entity
    // table as it was.
    Result<engine::EntityRecord> record = validate_entity_desc(*world, *desc);
    if (!record) return spawn_fail(record.error().message);
    id = allocate_entity_id(world->entities, desc->name.value_or(std::string()), *record);
    if (Status s = engine::apply_components(*world, id, *desc); !s) return spawn_fail(s.error().message);
    if (desc->script) {
      std::string path = slash_path(*desc->script);
      state->entity_scripts.insert_or_assign(id, EntityScript{id, path, false, false});
    }
    if (desc->prefab) state->entity_prefabs.insert_or_assign(id, *desc->prefab);
  }
  // The variables, in byte order of their names.
  if (desc->vars && !desc->vars->empty()) {
    // Done after the write borrow is released, as this step makes script values. raw_set stores
    // each variable directly, without running a __newindex.
    auto vars = entity_for_id(vm, id);
    if (!vars) return std::unexpected(vars.error());
    for (const auto& [key, v] : *desc->vars) {
      auto lua = json_to_lua(vm, v);
      if (!lua) return std::unexpected(lua.error());
      if (auto r = vm.raw_set(*vars, luau::Value::string(key), *lua); !r) return std::unexpected(r.error());
    }
  }
  return push_entity(c, id);
}

}  // namespace

void add_entity_globals(GlobalRows& globals) {
  globals.add({
      {"spawn", "spawn(#{ mesh, position, ... }) -> Entity", g_spawn},
      {"find", "find(name) -> Entity | ()", g_find},
      {"find_all", "find_all(name) -> Array", g_find_all},
      {"tagged", "tagged(n) -> Array", g_tagged},
      {"entities", "entities() -> Array", g_entities},
      {"remove", "remove(e)", g_remove},
  });
}

}  // namespace hv::play::api
