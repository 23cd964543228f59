#pragma once
// Layer 4 of the engine: the nav command. The navigation settings, tile
// counters and timings and every agent; on request a path between two
// points, the walkable cells of a rectangle, and the debug drawing switch.

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

Result<json::Value> run_nav_command(Engine& engine, const json::Value& args);

}  // namespace hv::engine
