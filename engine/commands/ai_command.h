#pragma once
// The `ai` command: every running AI with what it senses and its last
// transition, the loaded definitions and the tick's sight-ray use; with
// set_state and id or name, it forces that entity's AI into a state first.

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

Result<json::Value> run_ai_command(Engine& engine, const json::Value& args);

}  // namespace hv::engine
