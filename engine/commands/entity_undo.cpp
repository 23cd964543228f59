#include "engine/commands/entity_undo.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace hv::engine {
namespace {

std::optional<std::uint64_t> whole_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  if (!v || v->kind() != json::Kind::PosInt) return std::nullopt;
  return v->number().u;
}

json::Value id_args(std::uint64_t id) {
  json::Value args = json::Value::object();
  args.set("id", id);
  return args;
}

// remove acts on its `ids` when they are a list, whatever else it is given.
bool names_a_list(const json::Value& args) {
  const json::Value* ids = args.is_object() ? args.find("ids") : nullptr;
  return ids && ids->is_array();
}

// The entities a batch of gets answered with, each once, in the batch's
// order; an id that was not there has none.
std::vector<const json::Value*> got_entities(const json::Value& batch_reply) {
  std::vector<const json::Value*> out;
  const json::Value* results = batch_reply.is_object() ? batch_reply.find("results") : nullptr;
  if (!results || !results->is_array()) return out;
  std::unordered_set<std::uint64_t> seen;
  for (const json::Value& r : results->items()) {
    const json::Value* ok = r.is_object() ? r.find("ok") : nullptr;
    const json::Value* entity = r.is_object() ? r.find("result") : nullptr;
    if (!ok || !ok->is_bool() || !ok->as_bool() || !entity) continue;
    if (std::optional<std::uint64_t> id = whole_member(*entity, "id"); id && seen.insert(*id).second)
      out.push_back(entity);
  }
  return out;
}

// spawn's arguments that make the entity again: all it was but its id.
json::Value respawn_fields(const json::Value& entity) {
  json::Value fields = entity.is_object() ? entity : json::Value::object();
  fields.erase("id");
  fields.erase("cmd");
  return fields;
}

}  // namespace

std::optional<CommandCall> read_entity_before(const json::Value& args) {
  if (std::optional<std::uint64_t> id = whole_member(args, "id")) return CommandCall{"get", id_args(*id)};
  const json::Value* name = args.is_object() ? args.find("name") : nullptr;
  if (!name || !name->is_string()) return std::nullopt;
  json::Value by_name = json::Value::object();
  by_name.set("name", *name);
  return CommandCall{"get", std::move(by_name)};
}

std::optional<CommandCall> read_removed_before(const json::Value& args) {
  if (!names_a_list(args)) return read_entity_before(args);
  json::Value gets = json::Value::array();
  std::unordered_set<std::uint64_t> seen;
  for (const json::Value& v : args.find("ids")->items()) {
    if (v.kind() != json::Kind::PosInt || !seen.insert(v.number().u).second) continue;
    json::Value get = id_args(v.number().u);
    get.set("cmd", "get");
    gets.push_back(std::move(get));
  }
  if (gets.empty()) return std::nullopt;
  json::Value batch = json::Value::object();
  batch.set("commands", std::move(gets));
  // An id that is not there is one entity less to keep, not the end.
  batch.set("stop_on_error", false);
  return CommandCall{"batch", std::move(batch)};
}

json::Value set_target_by_id(const json::Value& args, const json::Value& before) {
  std::optional<std::uint64_t> id = whole_member(before, "id");
  if (!id || !args.is_object()) return args;
  json::Value out = args;
  // Without an id the name picked the entity; with one it renames.
  if (!out.contains("id")) out.erase("name");
  out.set("id", *id);
  return out;
}

json::Value remove_target_by_id(const json::Value& args, const json::Value& before) {
  if (!args.is_object()) return args;
  json::Value out = args;
  if (names_a_list(args)) {
    if (!before.is_object() || !before.contains("results")) return args;
    json::Value ids = json::Value::array();
    for (const json::Value* entity : got_entities(before)) ids.push_back(*entity->find("id"));
    out.erase("id");
    out.erase("name");
    out.set("ids", std::move(ids));
    return out;
  }
  std::optional<std::uint64_t> id = whole_member(before, "id");
  if (!id) return args;
  out.erase("name");
  out.erase("ids");
  out.set("id", *id);
  return out;
}

std::optional<CommandCall> undo_set(const json::Value& args, const json::Value&, const json::Value* before) {
  if (!before || !before->is_object()) return std::nullopt;
  std::optional<std::uint64_t> id = whole_member(args, "id");
  if (!id) id = whole_member(*before, "id");
  if (!id) return std::nullopt;
  // A call without an id named its entity by "name", which it did not change.
  const bool by_name = args.is_object() && !args.contains("id");
  json::Value undo = id_args(*id);
  for (const json::Member& m : args.members()) {
    // The command object may carry its name beside the fields.
    if (m.name() == "id" || m.name() == "cmd" || (by_name && m.name() == "name")) continue;
    const json::Value* old = before->find(m.name());
    if (!old) return std::nullopt;
    undo.set(m.name(), *old);
  }
  return CommandCall{"set", std::move(undo)};
}

std::optional<CommandCall> undo_spawn(const json::Value&, const json::Value& result, const json::Value*) {
  std::optional<std::uint64_t> id = whole_member(result, "id");
  if (!id) return std::nullopt;
  return CommandCall{"remove", id_args(*id)};
}

std::optional<CommandCall> undo_remove(const json::Value& args, const json::Value&, const json::Value* before) {
  if (!before) return std::nullopt;
  if (!names_a_list(args)) return CommandCall{"spawn", respawn_fields(*before)};
  json::Value spawns = json::Value::array();
  for (const json::Value* entity : got_entities(*before)) {
    json::Value spawn = respawn_fields(*entity);
    spawn.set("cmd", "spawn");
    spawns.push_back(std::move(spawn));
  }
  if (spawns.empty()) return std::nullopt;
  json::Value batch = json::Value::object();
  batch.set("commands", std::move(spawns));
  return CommandCall{"batch", std::move(batch)};
}

}  // namespace hv::engine
