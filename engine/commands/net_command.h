#pragma once
// Layer 4 of the engine: the net command, the multiplayer relay's state with
// at most one action first (host, connect, send or close), on the same
// session the scripts use.

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

Result<json::Value> run_net_command(Engine& engine, const json::Value& args);

}  // namespace hv::engine
