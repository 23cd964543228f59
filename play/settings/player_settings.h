#pragma once
// The player's settings.json for one game: window, full screen, vsync,
// quality, bus volumes, saved bindings, and whatever the game's scripts keep
// there. Every refusal is a message, never a stop: a bad entry is dropped and
// the rest of the file is kept.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/actions/action_map.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

class PlayerSettings {
 public:
  // Where the file lives; without a path nothing is ever written.
  std::optional<std::filesystem::path> path;
  // Sorted by key bytes, so the file always comes out in that order.
  std::map<std::string, json::Value, std::less<>> values;
  bool dirty = false;

  struct Loaded;
  static Loaded load(const std::filesystem::path& path);
  // Writes the values when dirty and a path is known; nothing otherwise.
  static Status save(PlayerSettings& settings);
  // Nothing, or the message that refuses this entry.
  static Status validate(std::string_view key, const json::Value& value);

  // Validates and stores one entry (a script changing a setting); marks the
  // settings dirty when the value changed.
  Status set(std::string_view key, json::Value value);
  // Removes an entry; marks dirty when there was one.
  void remove(std::string_view key);
  const json::Value* find(std::string_view key) const;

  // Replaces the inputs of the game's actions with the player's saved
  // bindings, in action name order; runs after every input load. A saved
  // binding can neither add an action nor change an axis. Gives one line
  // for each binding skipped ("settings.json: saved binding skipped: ...");
  // the others are still applied.
  std::vector<std::string> apply_bindings(engine::ActionMap& map) const;
};

struct PlayerSettings::Loaded {
  PlayerSettings settings;
  // Fails, with a line for the player, when the file could not be read or
  // some or all of it was ignored.
  Status read;
};

// The last component of `path` as text ("game" when it has none); the name
// the game's user folder is formed from.
std::string game_folder_name(const std::filesystem::path& path);

}  // namespace hv::play
