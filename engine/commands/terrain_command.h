#pragma once
// Layer 4 of the engine: the terrain command, the terrain and streaming
// state with the ground height at a point.

#include "json/value/value.h"

namespace hv::engine {

class Engine;

// Never fails: arguments that are not both numbers add no height.
json::Value run_terrain_command(const Engine& engine, const json::Value& args);

}  // namespace hv::engine
