#pragma once
// Layer 4 of the engine: the look command, what the camera sees as data: the
// entities in view nearest first with their boxes on the screen (the frame
// of a screenshot), what stands between the camera and each, the camera and
// what the screen centre hits. It only reads the world.

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

Result<json::Value> run_look_command(const Engine& engine, const json::Value& args);

}  // namespace hv::engine
