#pragma once
// The Home tab of a normal start: "Home", the friends row with the invite
// link, the three "Get started" cards and the worlds row. It reads no
// account or social data; its clicks are Home requests.

#include <string_view>
#include <vector>

#include "player/app/launcher_records.h"

namespace hv::player {

// `compact`: the cards one under the other at the full width.
void live_home_page(float margin_x, float margin_y, bool dark, std::vector<HomeRequest>& requests, bool compact);

// One card `width` wide; its glyph is chosen by its title.
void get_started_card(bool dark, std::vector<HomeRequest>& requests, std::string_view title,
                      std::string_view subtitle, const HomeRequest& request, float width);

// max((available − 32) / 3, 120).
float get_started_card_width(float available);

}  // namespace hv::player
