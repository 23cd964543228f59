#pragma once
// Commands that read or change one world setting: time, physics, key,
// lighting, camera and quit.

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

Result<json::Value> run_time_command(Engine& engine, const json::Value& args);
Result<json::Value> run_physics_command(Engine& engine, const json::Value& args);
Result<json::Value> run_key_command(Engine& engine, const json::Value& args);
Result<json::Value> run_lighting_command(Engine& engine, const json::Value& args);
Result<json::Value> run_camera_args(Engine& engine, const json::Value& args);
json::Value run_quit_command(Engine& engine);

}  // namespace hv::engine
