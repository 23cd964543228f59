#pragma once
// Loading a project's input.json into the engine's action map, as the game
// does when the project loads and whenever the file changes.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/actions/action_map.h"
#include "platform/core/result.h"
#include "play/settings/player_settings.h"

namespace hv::play {

struct InputLoad {
  // Fails, for the game's error log, when the file could not be read or did
  // not read as an input file; the map was kept as it was.
  Status read;
  // The player's saved bindings that were skipped, one line each.
  std::vector<std::string> skipped_bindings;
};

// No input.json: the default map. A good file: its map, replacing the whole
// map. A bad one: the map stays and the first error is reported. In every
// case the player's saved bindings are applied after.
InputLoad load_input(const std::filesystem::path& project, engine::ActionMap& map, const PlayerSettings& settings);

}  // namespace hv::play
