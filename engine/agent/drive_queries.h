#pragma once
// The drive's and its checklist's engine queries: ordinary commands sent
// through forward_to_engine from the connection thread, each answered as a
// result value or as a failure ready to be the drive's own reply.

#include <array>
#include <expected>
#include <optional>
#include <string>

#include "engine/agent/forward.h"
#include "json/value/value.h"

namespace hv::engine {

using DriveResult = std::expected<json::Value, AgentAnswer>;
using DrivePosition = std::array<double, 3>;

// The command's "result" (null when it has none) when its reply's "ok" is
// true; otherwise the failure: the forwarding's own answer, or "200 OK" with
// the engine's whole reply.
DriveResult drive_engine_result(const EngineLink& link, std::string name, json::Value args);

// events with {"limit": 1000} and the members of `extra` laid over it
// (an `extra` that is not an object is dropped).
DriveResult drive_query_events(const EngineLink& link, const json::Value& extra);

// The first entity named exactly "player", or null; never fails.
json::Value drive_query_entities(const EngineLink& link);

// The first three numbers of the value's "position" list.
std::optional<DrivePosition> drive_query_position(const json::Value& value);

// The known position, else the camera's; nothing when neither is known.
std::optional<DrivePosition> drive_query_camera(const EngineLink& link, std::optional<DrivePosition> known);

}  // namespace hv::engine
