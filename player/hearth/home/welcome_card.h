#pragma once
// The welcome card of a player with no friends yet: the welcome title, the
// hangout line, the friend code (full form) and the getting-started tiles.

#include <vector>

#include "player/app/launcher_records.h"

namespace hv::player {

// The tile row's arithmetic for a tile area `area_width` wide.
struct WelcomeTiles {
  int count = 5;
  float width = 0, height = 0;
  bool scrolls = false;
  float inner_height = 0;
};
WelcomeTiles welcome_tiles(float area_width, bool compact);

void welcome_card(bool dark, std::vector<HomeRequest>& requests, float card_height, bool compact);

}  // namespace hv::player
