#pragma once
// What the platform tells a game about its shop and its player: the items
// the game sells and the player's avatar, as the game keeps them for
// scripts and its in-game store.

#include <cstdint>
#include <string>

#include "json/read/form.h"

namespace hv::play {

// One item of the game's shop as the platform lists it.
struct ShopItem {
  std::string id, kind, name, description;
  int64_t price = 0;      // in the platform's currency
  std::string price_usd;  // as the platform wrote it
  int64_t creator_gets = 0, platform_gets = 0;
  bool on_sale = false;
  bool owned = false;  // null or absent reads as not owned
  bool operator==(const ShopItem&) const = default;
};
json::Form<ShopItem> json_form(json::Tag<ShopItem>);

// The signed-in player's avatar, passed on without being interpreted.
struct Avatar {
  std::string preset, body, accent;
  bool operator==(const Avatar&) const = default;
};
json::Form<Avatar> json_form(json::Tag<Avatar>);

}  // namespace hv::play
