#pragma once
// Layer 4 of the engine: the anim and motion commands. anim reports every
// animation graph, attachment and last tick's markers, after setting
// parameters or firing triggers of one entity; motion lists the motion clips
// and their runners, after starting or stopping one entity's clip.

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

Result<json::Value> run_anim_command(Engine& engine, const json::Value& args);
Result<json::Value> run_motion_command(Engine& engine, const json::Value& args);

}  // namespace hv::engine
