#pragma once
// Layer 4 of the engine: the net command, the multiplayer relay's state with
// at most one action first. This build has no relay: the report is that of
// a world without a connection, and an action that needs a live relay says
// so after its argument checks.

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

Result<json::Value> run_net_command(Engine& engine, const json::Value& args);

}  // namespace hv::engine
