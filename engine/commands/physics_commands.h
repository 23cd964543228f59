#pragma once
// Layer 4 of the engine: commands that reach the physics world. raycast
// reports the first solid thing along a ray; joint adds, removes and drives
// joints and lists them all; push queues an impulse or a velocity for a
// dynamic body's next step.

#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

Result<json::Value> run_raycast_command(Engine& engine, const json::Value& args);
Result<json::Value> run_joint_command(Engine& engine, const json::Value& args);
// `entity` as resolve_entity_arg found it; answers the velocity before the push.
Result<json::Value> run_push_command(Engine& engine, const json::Value& args, EntityId entity);

}  // namespace hv::engine
