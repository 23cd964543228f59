// The entity methods that read and change the entity's stats and the
// effects on it, through the world's stats and effects store. The store's
// texts reach the script behind the method's name.

#include <optional>
#include <string>

#include "engine/core/engine.h"
#include "engine/stats/effects.h"
#include "play/api/entity_api.h"

namespace hv::play::api {
namespace {

// Reads the stat name, checks the entity is there, then asks the store
// with the method's prefix on its failures.
template <class Op>
VmResult<int> stat_call(Call& c, engine::EntityId id, std::string_view method, Op op) {
  // The name is argument 1, since the entity comes separately as id. It is read before the entity
  // is checked, so a bad name is reported even when the entity is gone.
  auto name = method_string(c, 1);
  if (!name) return std::unexpected(name.error());
  // The entity is checked before the state is borrowed, and its failure is returned as it stands,
  // since live_entity was already given the method's name.
  auto world = live_entity(c.vm(), id, method);
  if (!world) return std::unexpected(world.error());
  Result<float> value = [&] {
    auto borrow = script_state(c.vm()).read();
    // The operation runs under a read borrow, so it must not change the store; operations that do
    // belong in stat_change.
    return op((*world)->effects, *name);
  }();
  if (!value) return method_fail(method, value.error().message);
  return push_number(c, double(*value));
}

// As stat_call, for the changes that take a number after the name.
template <class Op>
VmResult<int> stat_change(Call& c, engine::EntityId id, std::string_view method, Op op) {
  auto name = method_string(c, 1);
  if (!name) return std::unexpected(name.error());
  // Both arguments are read before the entity is looked up, so a bad amount leaves the stat
  // untouched.
  auto amount = method_number(c, 2);
  if (!amount) return std::unexpected(amount.error());
  auto world = live_entity(c.vm(), id, method);
  if (!world) return std::unexpected(world.error());
  Result<float> value = [&] {
    // A write borrow, since the operation changes the store; this is the main difference from
    // stat_call.
    auto borrow = script_state(c.vm()).write();
    return op((*world)->effects, *name, *amount);
  }();
  if (!value) return method_fail(method, value.error().message);
  // The script gets the number the store returned, which need not be the amount it passed in.
  return push_number(c, double(*value));
}

VmResult<int> method_stat(Call& c, engine::EntityId id) {
  // The lambda carries the entity's id, while the template supplies the store and the name.
  // Methods built this way differ in the store function they call and in the label on their
  // errors.
  return stat_call(c, id, "stat", [id](const engine::Effects& e, const std::string& n) { return e.stat_value(id, n); });
}

VmResult<int> method_stat_base(Call& c, engine::EntityId id) {
  return stat_call(c, id, "stat_base",
                   [id](const engine::Effects& e, const std::string& n) { return e.stat_base(id, n); });
}

VmResult<int> method_set_stat(Call& c, engine::EntityId id) {
  return stat_change(c, id, "set_stat",
                     [id](engine::Effects& e, const std::string& n, double v) { return e.set_stat(id, n, v); });
}

VmResult<int> method_add_stat(Call& c, engine::EntityId id) {
  // The amount goes to the store as a change to the stat, where set_stat hands over the new value
  // itself.
  return stat_change(c, id, "add_stat",
                     [id](engine::Effects& e, const std::string& n, double v) { return e.add_stat(id, n, v); });
}

// The lent world when the entity is still in it. The store keeps a removed
// entity's record until its next step; scripts see nothing on it at once.
engine::Engine* world_with_entity(luau::Vm& vm, engine::EntityId id) {
  engine::Engine* world = lent_engine(vm);
  // Null covers both no world and an entity that has left it. Callers that treat the two alike
  // need one test.
  return world && world->entities.get(id) ? world : nullptr;
}

VmResult<int> method_has_stats(Call& c, engine::EntityId id) {
  engine::Engine* world = world_with_entity(c.vm(), id);
  bool has = false;
  {
    auto borrow = script_state(c.vm()).read();
    // A removed entity, or a call outside a run, answers false here and raises no error, unlike
    // stat, which goes through live_entity. The null test comes first, so the store is not reached
    // without a world.
    has = world && world->effects.has_stats(id);
  }
  return push_bool(c, has);
}

VmResult<int> method_apply_effect(Call& c, engine::EntityId id) {
  auto name = method_string(c, 1);
  if (!name) return std::unexpected(name.error());
  // Empty when the script gives no time, which the store can tell from a given 0.
  std::optional<double> seconds;
  if (given(c, 2)) {
    auto s = read_number(c, 2);
    if (!s) return std::unexpected(s.error());
    seconds = *s;
  }
  auto world = live_entity(c.vm(), id, "apply_effect");
  if (!world) return std::unexpected(world.error());
  // The store decides about the name and the time. Its answer leaves the lambda first, so the
  // borrow has ended when the failure is raised.
  Status done = [&] {
    auto borrow = script_state(c.vm()).write();
    return (*world)->effects.add_for_seconds(id, *name, seconds);
  }();
  if (!done) return method_fail("apply_effect", done.error().message);
  return 0;
}

// remove_effect and has_effect: the name must name an effect even when
// the entity has none, or is gone (when it has none on).
template <class Op>
VmResult<int> effect_query(Call& c, engine::EntityId id, std::string_view method, bool write, Op op) {
  auto name = method_string(c, 1);
  if (!name) return std::unexpected(name.error());
  // The world and the entity are looked up separately, because a name can still be checked in the
  // world's store after the entity has gone.
  engine::Engine* world = lent_engine(c.vm());
  const bool alive = world_with_entity(c.vm(), id) != nullptr;
  Result<bool> answer = [&]() -> Result<bool> {
    // Without a world there is no store to check the name against, so whatever the name, the
    // answer is false.
    if (!world) return false;
    if (!alive) {
      auto borrow = script_state(c.vm()).read();
      // For a removed entity the definition is looked up just for its error. If "burn" is defined,
      // has_effect("burn") answers false; if it is not, the script gets the store's message.
      if (Result<const engine::EffectDef*> def = world->effects.effect_def(*name); !def)
        return std::unexpected(def.error());
      return false;
    }
    // The flag must match what the operation does. Both branches pass the store as non-const, so
    // the compiler would not object to a changing operation run under the read borrow.
    if (write) {
      auto borrow = script_state(c.vm()).write();
      return op(world->effects, *name);
    }
    auto borrow = script_state(c.vm()).read();
    return op(world->effects, *name);
  }();
  if (!answer) return method_fail(method, answer.error().message);
  return push_bool(c, *answer);
}

VmResult<int> method_remove_effect(Call& c, engine::EntityId id) {
  return effect_query(c, id, "remove_effect", true,
                      [id](engine::Effects& e, const std::string& n) { return e.remove(id, n); });
}

VmResult<int> method_has_effect(Call& c, engine::EntityId id) {
  // Passes false because asking changes nothing; remove_effect passes true for the write borrow.
  return effect_query(c, id, "has_effect", false,
                      [id](engine::Effects& e, const std::string& n) { return e.has(id, n); });
}

VmResult<int> method_effects(Call& c, engine::EntityId id) {
  engine::Engine* world = world_with_entity(c.vm(), id);
  std::vector<engine::ActiveEffect> on;
  {
    auto borrow = script_state(c.vm()).read();
    // The effects are copied under the borrow, so the list below is built without it. No world, a
    // removed entity and an entity without a record each leave the copy empty, and the script gets
    // an empty Array.
    if (const engine::Stats* record = world ? world->effects.record(id) : nullptr) on = record->effects;
  }
  json::Value list = json::Value::array();
  for (const engine::ActiveEffect& effect : on) {
    json::Value entry = json::Value::object();
    entry.set("name", json::Value(effect.name));
    // An effect without a remaining time has no "left" key, so a script must test for the key
    // before it counts down.
    if (effect.left) entry.set("left", json::Value(double(*effect.left)));
    entry.set("stacks", json::Value(uint64_t(effect.stacks)));
    list.push_back(std::move(entry));
  }
  return push_json(c, list);
}

VmResult<int> method_remove_effects_tagged(Call& c, engine::EntityId id) {
  auto tag = method_string(c, 1);
  if (!tag) return std::unexpected(tag.error());
  engine::Engine* world = world_with_entity(c.vm(), id);
  // Stays 0 when there is no world or the entity has gone, so the script gets a count of 0 and no
  // error.
  uint32_t removed = 0;
  {
    auto borrow = script_state(c.vm()).write();
    if (world) removed = world->effects.remove_tagged(id, *tag);
  }
  return push_number(c, double(removed));
}

}  // namespace

// The signature texts start with "e." because the entity stands before the dot; the functions get
// it as id, and their argument numbers start after it.
void add_stats_methods(EntityMethodRows& methods) {
  methods.add({
      {"stat", "e.stat(name) -> float", method_stat},
      {"stat_base", "e.stat_base(name) -> float", method_stat_base},
      {"set_stat", "e.set_stat(name, value) -> float", method_set_stat},
      {"add_stat", "e.add_stat(name, amount) -> float", method_add_stat},
      {"has_stats", "e.has_stats() -> bool", method_has_stats},
      {"apply_effect", "e.apply_effect(name) | e.apply_effect(name, seconds)", method_apply_effect},
      {"remove_effect", "e.remove_effect(name) -> bool", method_remove_effect},
      {"has_effect", "e.has_effect(name) -> bool", method_has_effect},
      {"effects", "e.effects() -> Array", method_effects},
      {"remove_effects_tagged", "e.remove_effects_tagged(tag) -> int", method_remove_effects_tagged},
  });
}

}  // namespace hv::play::api
