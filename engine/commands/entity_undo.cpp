#include "engine/commands/entity_undo.h"

#include <cstdint>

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

}  // namespace

std::optional<CommandCall> read_entity_before(const json::Value& args) {
  std::optional<std::uint64_t> id = whole_member(args, "id");
  if (!id) return std::nullopt;
  return CommandCall{"get", id_args(*id)};
}

std::optional<CommandCall> undo_set(const json::Value& args, const json::Value&, const json::Value* before) {
  std::optional<std::uint64_t> id = whole_member(args, "id");
  if (!id || !before || !before->is_object()) return std::nullopt;
  json::Value undo = id_args(*id);
  for (const json::Member& m : args.members()) {
    if (m.name() == "id") continue;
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

std::optional<CommandCall> undo_remove(const json::Value&, const json::Value&, const json::Value* before) {
  if (!before) return std::nullopt;
  json::Value fields = before->is_object() ? *before : json::Value::object();
  fields.erase("id");
  fields.erase("cmd");
  return CommandCall{"spawn", std::move(fields)};
}

}  // namespace hv::engine
