#pragma once
// The welcome card's row of first steps: find friends, send an invite
// link, the player's own tile, meet players and make the avatar one's own.

#include <string>
#include <vector>

#include "player/app/launcher_records.h"
#include "ui/kit/response.h"

namespace hv::player {

struct GettingStartedTile {
  std::string avatar;  // person key of the faint art
  std::string title, body, button;
  char32_t icon = 0;
  float width = 0, art_height = 0;
  bool primary = false;
  bool show_body = false;
};

// A tile's height and its badge inside it, from its top-left corner.
struct TileGeometry {
  float height = 0;
  ui::Rect badge;  // relative to the tile's top-left corner
};
TileGeometry getting_started_geometry(float width, float art_height);

// One tile at the cursor; its button's response when that was clicked,
// else the hover response of its panel.
ui::Response getting_started_tile(bool dark, const GettingStartedTile& tile);

struct GettingStartedRow {
  float gap = 12;
  bool dark = true;
  float tile_width = 0, art_height = 0;
  bool compact = false;
  std::vector<HomeRequest>* requests = nullptr;
  float own_width = 0, own_image_height = 0;
};
// The row's content, in the row the caller opened.
void getting_started_tiles(const GettingStartedRow& row);

}  // namespace hv::player
