/*
 * Runs the entity commands by letting the engine resolve, list, change or create entities and then
 * adding what the game holds about them: the bound script and the prefab link. Set and spawn first
 * merge a prefab's fields with the arguments, and touch script or prefab state only once the
 * engine has accepted the merged fields, so an engine refusal leaves that state alone. Stats and
 * effect need the engine alone and share one reply. An error from any step becomes a failed result
 * carrying its message.
 */
#include "play/commands/entity_commands.h"

#include "engine/commands/spawn_set.h"
#include "engine/commands/world_commands.h"
#include "engine/core/engine.h"
#include "engine/stats/stats_fields.h"
#include "play/script/entity_object.h"
#include "play/script/entity_spawn.h"
#include "play/script/hook_calls.h"

namespace hv::play {

using engine::EngineCommandResult;

namespace {

// Built from the live effects at the time of the call, so the effect command's reply already shows
// its own change.
EngineCommandResult stats_reply(const engine::Engine& engine, engine::EntityId id) {
  return EngineCommandResult::reply(engine::stats_effects_json(engine.effects, engine.entities, id));
}

}  // namespace

json::Value reply_with_warning(json::Value result, const std::optional<std::string>& warning) {
  if (warning && result.is_object()) result.set("warning", *warning);
  return result;
}

EngineCommandResult run_game_get_command(Game& game, engine::Engine& engine, const json::Value& args) {
  Result<engine::EntityId> id = engine::resolve_entity_arg(engine, args);
  if (!id) return EngineCommandResult::failed(std::move(id.error().message));
  return EngineCommandResult::reply(entity_to_json_full(game.script_host, engine, *id));
}

EngineCommandResult run_game_list_command(Game& game, engine::Engine& engine, const json::Value& args) {
  json::Value out = engine::run_list_command(engine, args);
  // The outliner marks scripted entities: every field includes the script the game bound.
  if (json::Value* entities = out.find("entities"); entities && entities->is_array()) {
    luau::Vm& vm = game.script_host.vm;
    for (json::Value& e : entities->items()) {
      const json::Value* id = e.find("id");
      // A row whose id is absent or is not a PosInt cannot be looked up; it stays in the list
      // without a script.
      if (!id || id->kind() != json::Kind::PosInt) continue;
      ScriptBinding binding = script_instance_of(vm, *game.script_host.state, id->number().u);
      // An entity with no script gets no field at all, not a null one.
      if (binding.script) e.set("script", *binding.script);
    }
  }
  return EngineCommandResult::reply(std::move(out));
}

EngineCommandResult run_game_set_command(Game& game, engine::Engine& engine, const json::Value& args) {
  // Keep stands for an absent `prefab` key: leaving it out must not unlink the entity, which takes
  // an explicit null.
  enum class Link { Keep, To, Off } link = Link::Keep;
  std::string prefab_name;
  // A copy, because the prefab merge and the erase below change it while `args` is still read for
  // `script`.
  json::Value fields = args;
  if (const json::Value* prefab = args.is_object() ? args.find("prefab") : nullptr) {
    if (prefab->is_string()) {
      Result<json::Value> merged = game.prefab_by_name(args);
      if (!merged) return EngineCommandResult::failed(std::move(merged.error().message));
      fields = std::move(*merged);
      prefab_name = prefab->as_string();
      link = Link::To;
    } else if (prefab->is_null()) {
      link = Link::Off;
    } else {
      return EngineCommandResult::failed("prefab: give a prefab name, or null to unlink");
    }
  }
  if (fields.is_object()) fields.erase("prefab");
  const json::Value* script = args.is_object() ? args.find("script") : nullptr;
  // Taken from the caller's arguments, not the merged fields, so only a null the caller gave drops
  // the state.
  const bool drop_script = script && script->is_null();

  // The last step that can refuse. A failure here returns before any link or script state has
  // changed.
  auto set = engine::run_set_command(engine, fields);
  if (!set) return EngineCommandResult::failed(std::move(set.error().message));
  const engine::EntityId id = set->first;
  std::optional<std::string> warning = attach_entity_script(game.script_host, id, set->second);
  {
    // Runs after attach_entity_script, so a null `script` has the last word on the entity's entry.
    // The block ends this write access before the reply is built from the same script host.
    auto state = game.script_host.state->write();
    if (drop_script) state->entity_scripts.erase(id);
    if (link == Link::To) state->entity_prefabs.insert_or_assign(id, prefab_name);
    if (link == Link::Off) state->entity_prefabs.erase(id);
  }
  return EngineCommandResult::reply(reply_with_warning(entity_to_json_full(game.script_host, engine, id), warning));
}

EngineCommandResult run_game_spawn_command(Game& game, engine::Engine& engine, const json::Value& args) {
  // Called with or without a `prefab` key. Unlike set, nothing is written to entity_prefabs
  // afterwards.
  Result<json::Value> fields = game.prefab_by_name(args);
  if (!fields) return EngineCommandResult::failed(std::move(fields.error().message));
  if (fields->is_object()) fields->erase("prefab");
  auto spawned = engine::run_spawn_command(engine, *fields);
  if (!spawned) return EngineCommandResult::failed(std::move(spawned.error().message));
  return EngineCommandResult::reply(
      reply_with_entity_script(game.script_host, engine, spawned->first, spawned->second));
}

EngineCommandResult run_stats_command(engine::Engine& engine, const json::Value& args) {
  Result<engine::EntityId> id = engine::resolve_entity_arg(engine, args);
  if (!id) return EngineCommandResult::failed(std::move(id.error().message));
  return stats_reply(engine, *id);
}

EngineCommandResult run_effect_command(engine::Engine& engine, const json::Value& args) {
  Result<engine::EntityId> id = engine::resolve_entity_arg(engine, args);
  if (!id) return EngineCommandResult::failed(std::move(id.error().message));
  std::optional<double> seconds;
  // A missing or null `seconds` stays empty and is passed on that way, which is not the same as 0.
  // A wrong type is refused even for `remove`, which doesn't use the value.
  if (const json::Value* s = args.find("seconds"); s && !s->is_null()) {
    if (!s->is_number()) return EngineCommandResult::failed("seconds must be a number");
    seconds = s->as_double();
  }
  const json::Value* apply = args.find("apply");
  const json::Value* remove = args.find("remove");
  // A value that is not text counts as not given: `apply` "burn" with `remove` 3 is a plain apply.
  if (apply && !apply->is_string()) apply = nullptr;
  if (remove && !remove->is_string()) remove = nullptr;
  // The two sides are equal when both names are there or both are missing, so exactly one gets
  // past this line.
  if (!apply == !remove) return EngineCommandResult::failed("give \"apply\" or \"remove\" with an effect name");
  if (remove) {
    // Only an error fails the command; the bool inside the result is not looked at.
    if (Result<bool> r = engine.effects.remove(*id, remove->as_string()); !r)
      return EngineCommandResult::failed(std::move(r.error().message));
  } else if (Status s = engine.effects.add_for_seconds(*id, apply->as_string(), seconds); !s) {
    return EngineCommandResult::failed(std::move(s.error().message));
  }
  return stats_reply(engine, *id);
}

}  // namespace hv::play
