#pragma once
// The game's manifest, game.json, read as the export needs it. The reader
// is strict (unknown and repeated keys refused) so that an export refuses
// exactly the manifests a game load refuses; the export uses the five
// texts that name the game outside the engine.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read/form.h"
#include "platform/core/result.h"

namespace hv::play {

struct ManifestNet {
  std::vector<std::string> servers;
  bool lan = false;
};

struct GameManifest {
  std::optional<std::string> title;
  std::optional<std::string> scene;
  std::optional<std::string> script;
  std::optional<std::array<std::uint32_t, 2>> window;
  std::optional<std::uint32_t> save_version;
  std::optional<std::string> language;
  std::optional<std::string> version;
  std::optional<std::string> company;
  std::optional<std::string> copyright;
  std::optional<std::string> icon;
  ManifestNet net;
};

json::Form<ManifestNet> json_form(json::Tag<ManifestNet>);
json::Form<GameManifest> json_form(json::Tag<GameManifest>);

// The text of game.json as a manifest; messages begin "game.json: " and end
// with the place in the text.
Result<GameManifest> parse_game_manifest(std::string_view text);

// <folder>/game.json; a read failure names the full path.
Result<GameManifest> read_game_manifest(const std::filesystem::path& folder);

}  // namespace hv::play
