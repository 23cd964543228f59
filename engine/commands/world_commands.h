#pragma once
// Commands that report on the world as a whole or change the entity table
// wholesale: info, list, remove, clear and materials.

#include "engine/commands/dispatch.h"
#include "json/value/value.h"

namespace hv::engine {

class Engine;
struct Terrain;

json::Value run_info_command(const Engine& engine, const FrameInfo& frame);
json::Value run_list_command(const Engine& engine, const json::Value& args);
Result<json::Value> run_remove_command(Engine& engine, const json::Value& args);
json::Value run_clear_command(Engine& engine);
// Material, texture and model names; shared with the game's asset commands.
json::Value materials_report(const Engine& engine);
// What the terrain reports of itself (info's terra, the terrain command);
// the terrain's builder adds to it as it grows.
// In the status table's order; replies carry it with its keys sorted
// (key_sorted), as every reply has them.
json::Value terrain_status_json(const Terrain& terrain);
json::Value key_sorted(const json::Value& ordered);
// Whether the terrain made the entity (its tiles, scatter and water): list's
// terra filter and the layout check read it.
bool made_by_terrain(const Engine& engine, EntityId id);
// Refuses an edit of what the terrain made: it makes and drops those itself,
// so a removal would leave a hole no undo can fill.
Status refuse_terrain_made(const Engine& engine, EntityId id);

}  // namespace hv::engine
