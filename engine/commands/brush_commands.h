#pragma once
// Layer 4 of the engine: the terrain brushes and their history. sculpt
// raises, lowers, smooths or flattens the ground one dab at a time, paint
// moves the paint weights of one layer, and terrain_history undoes and
// redoes their strokes.

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

Result<json::Value> run_sculpt_command(Engine& engine, const json::Value& args);
Result<json::Value> run_paint_command(Engine& engine, const json::Value& args);
Result<json::Value> run_terrain_history_command(Engine& engine, const json::Value& args);

}  // namespace hv::engine
