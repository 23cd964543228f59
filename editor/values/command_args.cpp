/*
 * Small helpers that take command objects apart and build them, tolerating values that are not
 * objects.
 */
#include "editor/values/command_args.h"

namespace hv::editor {

json::Value command_args_of(const json::Value& command) {
  json::Value out = json::Value::object();
  if (!command.is_object()) return out;
  for (const json::Member& m : command.members())
    if (m.name() != "id" && m.name() != "cmd") out.set(m.name(), m.value);
  return out;
}

json::Value id_object(uint64_t id) {
  json::Value out = json::Value::object();
  out.set("id", id);
  return out;
}

std::optional<uint64_t> unsigned_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  // The kind is checked before the unsigned value is read, so a negative number, a fraction or a
  // text gives none.
  if (!v || v->kind() != json::Kind::PosInt) return std::nullopt;
  return v->number().u;
}

}  // namespace hv::editor
