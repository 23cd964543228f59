#pragma once
// The commands that write and replace the world and drive cell streaming:
// save_scene, load_scene and cells.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/dispatch.h"
#include "json/value/value.h"
#include "play/game/game.h"
#include "play/game/terrain_images.h"

namespace hv::play {

// Where the host's error counts stood before an operation.
struct ErrorMark {
  uint64_t reported = 0;
  uint64_t kept = 0;
};
ErrorMark mark_errors(const ScriptHost& host);

// The texts reported since the mark, oldest first. Told by the host's
// counts, not by the ring's length, so a full ring or a text that repeats
// the newest one (counted, but not kept again) still shows.
std::vector<std::string> errors_since(const ScriptHost& host, ErrorMark mark);

// Writes the world, lighting and camera to the scene file at `path` (a
// project path), first writing the terrain's unsaved sculpting and painting
// as images beside it (terrain/<stem>-sculpt.exr, terrain/<stem>-splat-<i>.png)
// that the scene then names; when an image fails, no scene is written.
// Every file keeps a backup of the version it replaces. Saving the current
// scene removes its autosave. Answers the scene file's full path.
Result<std::filesystem::path> save_scene_file(Game& game, engine::Engine& engine, std::string_view path);

// save_scene: {"path": full path}; without a string `path`, the current
// scene.
Result<json::Value> run_save_scene_command(Game& game, engine::Engine& engine, const json::Value& args);

// Replaces the world with the scene at `path`, keeping the game script's
// state: {"scene", "entities"}, or the load's own error texts joined by
// line feeds.
engine::EngineCommandResult run_load_scene_command(Game& game, engine::Engine& engine, const json::Value& args);

// The cells command on the game's streaming record.
engine::EngineCommandResult run_game_cells_command(Game& game, engine::Engine& engine, const json::Value& args);

}  // namespace hv::play
