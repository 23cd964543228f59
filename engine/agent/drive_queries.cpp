/*
 * Wraps forward_to_engine so that a drive step gets either a plain result value or an answer it
 * can return unchanged. drive_engine_result does the unwrapping and the other queries build on it.
 * The event query passes failures on, while the entity and position lookups turn them into null or
 * nothing, which lets a drive go on without a player.
 */
#include "engine/agent/drive_queries.h"

namespace hv::engine {

DriveResult drive_engine_result(const EngineLink& link, std::string name, json::Value args) {
  if (!args.is_object()) args = json::Value::object();
  // Must precede the move of `name` below. It also replaces any "cmd" already in the arguments.
  args.set("cmd", name);
  Forwarded reply = forward_to_engine(link, std::move(name), std::move(args));
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (reply->is_object())
    if (const json::Value* ok = reply->find("ok"); ok && ok->is_bool() && ok->as_bool()) {
      const json::Value* result = reply->find("result");
      return result ? *result : json::Value();
    }
  return std::unexpected(AgentAnswer{std::string(kStatusOk), std::move(*reply)});
}

DriveResult drive_query_events(const EngineLink& link, const json::Value& extra) {
  json::Value args = json::Value::object();
  args.set("limit", 1000);
  // Later values win, so an `extra` of {"limit": 0} replaces the 1000 set above.
  if (extra.is_object())
    for (const json::Member& m : extra.members()) args.set(m.name(), m.value);
  return drive_engine_result(link, "events", std::move(args));
}

json::Value drive_query_entities(const EngineLink& link) {
  json::Value args = json::Value::object();
  args.set("name", "player");
  args.set("limit", 1);
  DriveResult listed = drive_engine_result(link, "list", std::move(args));
  // A failed command, a reply of another shape and an empty list all end as null, so the caller
  // cannot tell them apart.
  if (!listed || !listed->is_object()) return {};
  const json::Value* entities = listed->find("entities");
  if (!entities || !entities->is_array() || entities->empty()) return {};
  return (*entities)[0];
}

std::optional<DrivePosition> drive_query_position(const json::Value& value) {
  const json::Value* position = value.is_object() ? value.find("position") : nullptr;
  // Entries past the third are ignored, but one of the first three that is not a number makes the
  // whole position unknown.
  if (!position || !position->is_array() || position->size() < 3) return std::nullopt;
  DrivePosition out{};
  for (size_t i = 0; i < 3; ++i) {
    const json::Value& n = (*position)[i];
    if (!n.is_number()) return std::nullopt;
    out[i] = n.as_double();
  }
  return out;
}

std::optional<DrivePosition> drive_query_camera(const EngineLink& link, std::optional<DrivePosition> known) {
  // A known position saves the engine call.
  if (known) return known;
  DriveResult camera = drive_engine_result(link, "camera", json::Value::object());
  if (!camera) return std::nullopt;
  return drive_query_position(*camera);
}

}  // namespace hv::engine
