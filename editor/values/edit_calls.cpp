/*
 * Reads the arguments of edit commands with the help of the command's row, which says whether `id`
 * and `ids` name entities. Callers look the row up with edit_row, check it for null and pass it on
 * by reference. Arguments that are not an object are tolerated throughout, and only
 * map_entity_args changes what it is given.
 */
#include "editor/values/edit_calls.h"

#include "engine/agent/channel_commands.h"

namespace hv::editor {

namespace {

std::optional<uint64_t> unsigned_of(const json::Value& v) {
  if (v.kind() != json::Kind::PosInt) return std::nullopt;
  return v.number().u;
}

}  // namespace

const engine::CommandRow* edit_row(std::string_view command) { return engine::engine_commands().find(command); }

bool is_entity_arg(const engine::CommandRow& row, std::string_view member) {
  return (row.entity_args.id && member == "id") || (row.entity_args.ids && member == "ids");
}

// The views point at member names held by args, so args must outlive the result and stay unchanged
// meanwhile.
std::vector<std::string_view> changed_fields(const engine::CommandRow& row, const json::Value& args) {
  std::vector<std::string_view> fields;
  if (!args.is_object()) return fields;
  for (const json::Member& m : args.members())
    if (m.name() != "cmd" && !is_entity_arg(row, m.name())) fields.push_back(m.name());
  return fields;
}

bool applied_dab(const json::Value& args) {
  const json::Value* apply = args.is_object() ? args.find("apply") : nullptr;
  return apply && apply->is_bool() && apply->as_bool();
}

bool map_entity_args(const engine::CommandRow& row, json::Value& args, const EntityIdMap& map, size_t limit) {
  if (!row.entity_args.id && !row.entity_args.ids) return true;
  if (!args.is_object()) return false;
  bool names = false;
  if (json::Value* id = row.entity_args.id ? args.find("id") : nullptr) {
    std::optional<json::Value> mapped = map(*id);
    // An untranslatable `id` stops here, before anything in args has been changed.
    if (!mapped) return false;
    *id = std::move(*mapped);
    names = true;
  }
  if (json::Value* ids = row.entity_args.ids ? args.find("ids") : nullptr) {
    json::Value kept = json::Value::array();
    if (ids->is_array()) {
      size_t looked = 0;
      for (const json::Value& e : ids->items()) {
        // Elements that do not translate count towards the limit too: with a limit of 2 and [1, 2,
        // 3] where 1 has no translation, only 2 is kept.
        if (looked++ == limit) break;
        if (std::optional<json::Value> mapped = map(e)) kept.push_back(std::move(*mapped));
      }
    }
    if (kept.empty()) {
      // An emptied list is removed, not sent empty. The call still succeeds if `id` was
      // translated; otherwise it returns false with args already altered.
      args.erase("ids");
    } else {
      *ids = std::move(kept);
      names = true;
    }
  }
  return names;
}

std::vector<uint64_t> named_entity_ids(const engine::CommandRow& row, const json::Value& args) {
  std::vector<uint64_t> out;
  if (!args.is_object()) return out;
  // The single `id` comes before the list, and an entity named twice appears twice.
  if (const json::Value* id = row.entity_args.id ? args.find("id") : nullptr)
    if (auto u = unsigned_of(*id)) out.push_back(*u);
  if (const json::Value* ids = row.entity_args.ids ? args.find("ids") : nullptr; ids && ids->is_array())
    for (const json::Value& e : ids->items())
      if (auto u = unsigned_of(e)) out.push_back(*u);
  return out;
}

json::Value entity_args_only(const engine::CommandRow& row, const json::Value& args) {
  json::Value out = json::Value::object();
  if (!args.is_object()) return out;
  for (const json::Member& m : args.members())
    if (is_entity_arg(row, m.name())) out.set(m.name(), m.value);
  return out;
}

}  // namespace hv::editor
