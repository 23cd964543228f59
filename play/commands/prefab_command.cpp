/*
 * Turns a live entity into a prefab file and carries values between a prefab and its instances.
 * run_prefab_command answers "list" straight away; the other actions first resolve an entity, and
 * apply, revert and unlink also need its link in the script state's entity_prefabs. Make and apply
 * both build an object of fields, drop what belongs to one placement or to running state, and end
 * in write_prefab. The script state is reached through short-lived read() and write() handles, so
 * none taken here is held across write_prefab.
 */
#include "play/commands/prefab_command.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/commands/dispatch.h"
#include "engine/core/engine.h"
#include "engine/desc/entity_desc_json.h"
#include "json/text/writer.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"
#include "platform/text/quote.h"
#include "play/files/prefab_file.h"
#include "play/game/game.h"
#include "play/game/prefab_store.h"
#include "play/project_files/data_bundle.h"
#include "play/saves/data_file_update.h"
#include "platform/fs/project_backup.h"
#include "play/scene/entity_writer.h"
#include "play/script/entity_object.h"

namespace hv::play {
namespace {

// A slash in the name becomes a folder: "enemies/bat" gives "prefabs/enemies/bat.json". The result
// is relative to the project and unchecked; callers pass it through project_path or
// check_project_path before use.
std::string prefab_file_path(std::string_view name) { return "prefabs/" + std::string(name) + ".json"; }

// Live component state back in description form: an ai or anim object
// becomes the name of its definition, a nav object loses its target.
void strip_live_state(json::Value& fields) {
  // Only an object with a string "def" is replaced: {"def": "guard", ...} becomes "guard". A value
  // that is already a name, or an object without such a member, stays as it is.
  for (std::string_view key : {"ai", "anim"}) {
    json::Value* v = fields.find(key);
    if (!v || !v->is_object()) continue;
    if (const json::Value* def = v->find("def"); def && def->is_string()) {
      // Copied out first, since def points inside *v and assigning over *v would destroy the
      // string being read.
      json::Value name = *def;
      *v = std::move(name);
    }
  }
  if (json::Value* nav = fields.find("nav"); nav && nav->is_object()) nav->erase("target");
}

// The members a prefab never holds.
void drop_placement(json::Value& fields) {
  for (std::string_view key : {"prefab", "position", "rotation", "name"}) fields.erase(key);
}

// Gives the member names alone, without values, in byte order, so that a reply does not depend on
// the order in which fields were captured.
json::Value sorted_keys(const json::Value& fields) {
  std::vector<std::string> keys;
  for (const json::Member& m : fields.members()) keys.emplace_back(m.name());
  std::sort(keys.begin(), keys.end());
  json::Value list = json::Value::array();
  for (std::string& k : keys) list.push_back(json::Value(k));
  return list;
}

// Whether prefabs.json is a regular file that reads as entries and holds
// one of this name; any failure on the way counts as no.
bool root_prefab_entry_exists(const Game& game, std::string_view name) {
  Result<std::string> text = read_bundle_file(game.folder, "prefabs");
  if (!text) return false;
  Result<std::vector<BundleMember>> entries = read_bundle_members("prefabs.json", *text);
  if (!entries) return false;
  return std::any_of(entries->begin(), entries->end(), [&](const BundleMember& e) { return e.name == name; });
}

// Writes the prefab into its prefabs.json entry when the root file has one,
// else into prefabs/<name>.json (keeping the version replaced either way),
// then lays the prefabs again over every live instance. Answers the path.
Result<std::string> write_prefab(Game& game, engine::Engine& engine, std::string_view name, const json::Value& fields) {
  // Three outcomes: an error, a path when the entry in prefabs.json was rewritten, or nullopt when
  // there is no such entry. Only the last goes on to the prefab's own file, so a prefab is never
  // written to both places.
  Result<std::optional<std::filesystem::path>> in_root = update_json_data_file(game.folder, "prefabs", name, fields);
  if (!in_root) return std::unexpected(in_root.error());
  std::string path = "prefabs.json";
  if (!*in_root) {
    path = prefab_file_path(name);
    if (Status inside = check_project_path(path); !inside) return std::unexpected(inside.error());
    if (Status written = write_file_with_backup(game.folder, path, json::to_text(fields, json::Style::Pretty) + "\n");
        !written)
      return std::unexpected(written.error());
  }
  // Reached only once a write has succeeded, so a failed one leaves the live instances as they
  // were.
  game.refresh_watch_snapshot(game.scene);
  game.reapply_prefabs(engine);
  return path;
}

// Captures the entity as it stands, writes it as a prefab and links the entity to it. A "prefab"
// argument that is missing or not a string falls back to a name derived from the entity's own.
Result<json::Value> make_prefab(Game& game, engine::Engine& engine, engine::EntityId id, const json::Value& args) {
  std::string name;
  if (const json::Value* given = args.find("prefab"); given && given->is_string()) {
    name = given->as_string();
    if (!is_valid_prefab_name(name))
      return fail("prefab name " + quote(name) +
                  ": use letters, digits, - and _, with / for folders, up to 64 characters");
  } else {
    name = default_prefab_name(engine.entities.name(id));
  }
  const std::string path = prefab_file_path(name);
  Result<std::filesystem::path> full = project_path(game.folder, path);
  if (!full) return std::unexpected(full.error());
  const json::Value* replace = args.find("replace");
  // Only a literal true counts; a number or the string "true" leaves the existing prefab
  // protected.
  const bool replacing = replace && replace->is_bool() && replace->as_bool();
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as taken. So does a
  // lookup that fails for a reason other than absence, because its type is then none rather than
  // not_found; that is why ec itself is not read.
  const bool taken = std::filesystem::symlink_status(*full, ec).type() != std::filesystem::file_type::not_found ||
                     root_prefab_entry_exists(game, name);
  if (taken && !replacing)
    return fail(path + " exists; give \"replace\": true to write over it, or another \"prefab\" name");

  json::Value fields = scene_entity_to_json(game.capture_entity_desc(engine, id));
  if (!fields.is_object()) fields = json::Value::object();
  // An instance made into a prefab of its own names no other prefab: the
  // loader refuses a prefab that does.
  drop_placement(fields);
  strip_live_state(fields);
  Result<std::string> written = write_prefab(game, engine, name, fields);
  if (!written) return std::unexpected(written.error());
  // Linked after the write, so that a failure keeps the old link. An entity that was an instance
  // of another prefab moves over to the new one.
  game.script_host.state->write()->entity_prefabs.insert_or_assign(id, name);
  json::Value reply = json::Value::object();
  reply.set("prefab", json::Value(name));
  reply.set("path", json::Value(*written));
  reply.set("fields", sorted_keys(fields));
  return reply;
}

// Finds what the instance changed by comparing it with the prefab's baseline, then merges those
// changes into the prefab's stored fields. The two are kept apart: the baseline serves only the
// comparison, and what is written grows out of the stored fields.
Result<json::Value> apply_prefab_overrides(Game& game, engine::Engine& engine, engine::EntityId id,
                                           const std::string& prefab) {
  std::optional<json::Value> baseline;
  json::Value fields;
  {
    auto state = game.script_host.state->read();
    auto found = state->prefabs.find(prefab);
    if (found == state->prefabs.end()) return fail(prefab_not_found_message(prefab, state->prefabs));
    fields = found->second;
    baseline = prefab_baseline(state->prefabs, engine, prefab);
  }
  if (!baseline) return fail(prefab_not_found_message(prefab, game.prefabs()));
  json::Value entity = engine::entity_desc_to_json(game.capture_entity_desc(engine, id));
  if (!entity.is_object()) return fail("the entity has no fields");
  json::Value overrides = prefab_instance_to_json(prefab, entity, *baseline, false);
  // Both steps must come before the empty test: an instance that differs only in position,
  // rotation or name has nothing to give its prefab.
  drop_placement(overrides);
  strip_live_state(overrides);
  json::Value reply = json::Value::object();
  reply.set("prefab", json::Value(prefab));
  // With no overrides nothing is written, and the reply has an empty "changed" and no "path".
  if (overrides.empty()) {
    reply.set("changed", json::Value::array());
    return reply;
  }
  // Taken before the merge, so the reply names just the overrides and not every field of the
  // merged prefab.
  json::Value changed = sorted_keys(overrides);
  Result<std::string> written = write_prefab(game, engine, prefab, merge_prefab_fields(fields, overrides));
  if (!written) return std::unexpected(written.error());
  reply.set("path", json::Value(*written));
  reply.set("changed", std::move(changed));
  return reply;
}

// Builds the shortest description of the instance, such as {"prefab": "bat", "position": ...},
// resolves it as a prefab line and applies the result to the entity. Overrides drop out because
// the line does not mention them, while placement and name survive because it does.
Result<json::Value> revert_instance(Game& game, engine::Engine& engine, engine::EntityId id, const std::string& prefab) {
  const json::Value full = entity_to_json_full(game.script_host, engine, id);
  json::Value line = json::Value::object();
  line.set("prefab", json::Value(prefab));
  for (std::string_view key : {"position", "rotation", "name"})
    if (const json::Value* v = full.find(key)) line.set(key, *v);
  Result<json::Value> resolved = game.prefab_by_name(line);
  if (!resolved) return std::unexpected(resolved.error());
  json::Value kept = json::Value::array();
  if (resolved->is_object()) {
    Result<std::vector<std::string>> applied = apply_entity_object(game.script_host, engine, id, *resolved);
    if (!applied) return std::unexpected(applied.error());
    for (std::string& k : *applied) kept.push_back(json::Value(k));
  }
  json::Value reply = json::Value::object();
  reply.set("prefab", json::Value(prefab));
  reply.set("kept", std::move(kept));
  // Read anew, since full was captured before the prefab's fields were applied.
  reply.set("entity", entity_to_json_full(game.script_host, engine, id));
  return reply;
}

json::Value list_prefabs(Game& game, const engine::Engine& engine) {
  // Held to the end of the function, because the loop walks state->prefabs in place. A prefab
  // without instances is still listed, with a count of 0.
  auto state = game.script_host.state->read();
  const std::vector<PrefabInstance> instances = prefab_instances(*state, engine);
  json::Value list = json::Value::array();
  for (const auto& [name, fields] : state->prefabs) {
    const auto count = std::count_if(instances.begin(), instances.end(),
                                     [&](const PrefabInstance& i) { return i.prefab == name; });
    json::Value entry = json::Value::object();
    entry.set("name", json::Value(name));
    entry.set("instances", json::Value(static_cast<uint64_t>(count)));
    list.push_back(std::move(entry));
  }
  json::Value reply = json::Value::object();
  reply.set("prefabs", std::move(list));
  return reply;
}

}  // namespace

Result<json::Value> run_prefab_command(Game& game, engine::Engine& engine, const json::Value& args) {
  std::string action = "list";
  // Arguments that are not an object, or an action that is missing or not a string, mean "list".
  if (const json::Value* a = args.is_object() ? args.find("action") : nullptr; a && a->is_string())
    action = a->as_string();
  if (action == "list") return list_prefabs(game, engine);
  // Tested before the entity is resolved, so a misspelt action is reported as such even when no
  // entity is given.
  if (action != "make" && action != "apply" && action != "revert" && action != "unlink")
    return fail("unknown action " + quote(action) + "; use list, make, apply, revert or unlink");
  Result<engine::EntityId> id = engine::resolve_entity_arg(engine, args);
  if (!id) return std::unexpected(id.error());
  if (action == "make") return make_prefab(game, engine, *id, args);

  std::string prefab;
  {
    // The name is copied out and the read handle released at the brace, before the write() for
    // unlink or the writes inside apply.
    auto state = game.script_host.state->read();
    auto link = state->entity_prefabs.find(*id);
    if (link == state->entity_prefabs.end()) return fail("entity " + std::to_string(*id) + " is not a prefab instance");
    prefab = link->second;
  }
  if (action == "apply") return apply_prefab_overrides(game, engine, *id, prefab);
  if (action == "revert") return revert_instance(game, engine, *id, prefab);
  // Only unlink is left here. It removes the link alone; the entity stays in the world with its
  // current values.
  game.script_host.state->write()->entity_prefabs.erase(*id);
  json::Value reply = json::Value::object();
  reply.set("unlinked", json::Value(prefab));
  reply.set("entity", entity_to_json_full(game.script_host, engine, *id));
  return reply;
}

}  // namespace hv::play
