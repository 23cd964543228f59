/*
 * Optionally spawns one ragdoll, then lists every definition with its part and joint counts, all
 * in a single reply. run_ragdoll_command takes the definitions from the script state and hands
 * them to spawn_from_args, which checks the arguments and calls the spawner; if that fails, the
 * error is returned and no list is built.
 */
#include "play/commands/ragdoll_command.h"

#include <string>
#include <utility>

#include "engine/commands/arg_helpers.h"
#include "engine/core/engine.h"
#include "play/files/ragdoll_spawn.h"
#include "play/game/game.h"

namespace hv::play {
namespace {

// Part name to entity id; objects keep their keys in byte order.
json::Value spawned_parts_to_json(const SpawnedParts& parts) {
  json::Value out = json::Value::object();
  for (const auto& [name, id] : parts) out.set(name, id);
  return out;
}

// Every argument is checked before the spawn call, so a malformed one fails with nothing added to
// the world.
Result<json::Value> spawn_from_args(const RagdollMap& ragdolls, engine::Engine& engine, const json::Value& args,
                                    const json::Value& spawn) {
  if (!spawn.is_string()) return fail("spawn takes a ragdoll name");
  const auto def = ragdolls.find(spawn.as_string());
  if (def == ragdolls.end()) return fail(unknown_ragdoll_message(ragdolls, spawn.as_string()));
  // A missing vector is not an error: it comes back as nullopt and becomes a default Vec3 in the
  // spawn call.
  Result<std::optional<engine::Vec3>> at = engine::optional_vec3_arg(args, "at");
  if (!at) return std::unexpected(at.error());
  Result<std::optional<engine::Vec3>> velocity = engine::optional_vec3_arg(args, "velocity");
  if (!velocity) return std::unexpected(velocity.error());
  float yaw = 0;
  if (const json::Value* v = args.find("yaw")) {
    if (!v->is_number()) return fail("yaw takes degrees");
    yaw = static_cast<float>(v->as_double());
  }
  // Without a "prefix" the ragdoll's own name from the map is used.
  std::string prefix = def->first;
  if (const json::Value* p = args.find("prefix")) {
    if (!p->is_string()) return fail("prefix takes a name");
    prefix = p->as_string();
  }
  Result<SpawnedParts> made =
      spawn_ragdoll_instance(*def->second, engine.entities, engine.physics, engine.asset_names, prefix,
                             at->value_or(engine::Vec3{}), yaw, velocity->value_or(engine::Vec3{}));
  if (!made) return std::unexpected(made.error());
  return spawned_parts_to_json(*made);
}

}  // namespace

Result<json::Value> run_ragdoll_command(Game& game, engine::Engine& engine, const json::Value& args) {
  // A copy of the map, sharing the definitions, so that the spawn holds no
  // borrow of the script state and a reload cannot change what it uses.
  const RagdollMap ragdolls = game.script_host.state->read()->ragdolls;
  // Left as it is when nothing is spawned, so the reply has a "spawned" member either way, null
  // for a plain listing.
  json::Value spawned;
  // The presence of the key decides: "spawn": null is still a spawn request and fails as not being
  // a name.
  if (const json::Value* spawn = args.is_object() ? args.find("spawn") : nullptr) {
    Result<json::Value> made = spawn_from_args(ragdolls, engine, args, *spawn);
    if (!made) return made;
    spawned = std::move(*made);
  }
  json::Value list = json::Value::array();
  for (const auto& [name, def] : ragdolls) {
    json::Value entry = json::Value::object();
    entry.set("name", name);
    entry.set("parts", def->parts.size());
    entry.set("joints", def->joints.size());
    list.push_back(std::move(entry));
  }
  json::Value out = json::Value::object();
  out.set("ragdolls", std::move(list));
  out.set("spawned", std::move(spawned));
  return out;
}

}  // namespace hv::play
