#pragma once
// The hangout card at the top of the sample Home: a stage backdrop with the
// greeting, the status chips, the header buttons and a row of person tiles
// along its bottom.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "player/app/launcher_records.h"
#include "player/hearth/home/home_layout.h"
#include "player/hearth/sample_content.h"
#include "ui/kit/response.h"

namespace hv::player {

// Where the card's pieces go inside its rectangle.
struct HangoutGeometry {
  float title_size = 22;  // 28 from a card 360 high
  bool narrow = false;    // tiles under 130 wide: tall footers, scrolling
  float text_height = 54;  // under each image: 88 when narrow
  ui::Rect tiles;          // the tile row's area
  float lead = 0;          // the centred row's leading space
};
HangoutGeometry hangout_geometry(const ui::Rect& card, float image_height, float tile_width, std::size_t count);

// Draws the card over the available width, `card_height` high. Only the
// "Invite friends to play" button of header kind 2 acts.
void hangout_card(bool dark, std::vector<HomeRequest>& requests, std::string_view title,
                  std::span<const StatChip> chips, float card_height, bool muted_backdrop,
                  std::span<const SamplePerson> people, float image_height, float tile_width,
                  std::uint8_t header_kind);

}  // namespace hv::player
