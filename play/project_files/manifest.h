#pragma once
// The game's manifest, game.json: its keys, in this order, each optional
// (null counts as absent, except for `net`), every other key refused. The
// defaults (scene "scenes/main.json", script "scripts/game.luau", a 1600 x
// 900 window, save version 1, language "en") belong to the code that uses a
// member; the record keeps "absent".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/address_policy.h"
#include "json/read/form.h"
#include "platform/core/result.h"

namespace hv::play {

struct Manifest {
  std::optional<std::string> title;
  std::optional<std::string> scene;
  std::optional<std::string> script;
  std::optional<std::array<std::uint32_t, 2>> window;  // width, height
  std::optional<std::uint32_t> save_version;
  std::optional<std::string> language;  // the game's default language
  std::optional<std::string> version;
  std::optional<std::string> company;
  std::optional<std::string> copyright;
  std::optional<std::string> icon;
  engine::NetPolicy net;  // servers and LAN; its player flag stays clear
};

json::Form<Manifest> json_form(json::Tag<Manifest>);

// The text of game.json as a manifest; messages begin "game.json: " and end
// with the place in the text. An unknown key is refused with the eleven
// keys listed, a repeated one with "duplicate field".
Result<Manifest> parse_manifest(std::string_view text);

}  // namespace hv::play
