#pragma once
// The header row of a shelf or card: a title, an optional subtitle beside
// it and an optional note at the right end.

#include <string_view>

namespace hv::player {

// 28 points high across the available width. The note's area ends the
// title's; the subtitle shows only while more than 12 points remain for it.
void shelf_header(bool dark, std::string_view title, std::string_view subtitle, std::string_view note);

}  // namespace hv::player
