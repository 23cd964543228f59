#pragma once
// The launcher window's title bar and header, 56 high: signed out only the
// mark, the drag strip and the window buttons; signed in also the product
// name, the search field with its results, the Prisms count, the bell with
// its popup and the You button.

#include <optional>
#include <string>
#include <string_view>

#include "player/app/launcher_state.h"
#include "ui/kit/response.h"

namespace hv::player {

// The You button sets it; the frame clears it at its start and reads it
// after the whole frame is drawn.
inline constexpr const char* kProfilePressedFlag = "launcher profile pressed";

// Where the signed-in bar places its pieces along a bar from `left` whose
// window buttons start at `chrome_left`; `count_width` is the width of the
// Prisms count's text.
struct TopBarPlaces {
  float you_left = 0;
  float bell_left = 0;
  float prisms_left = 0, prisms_right = 0;
  float search_left = 0;
  float search_width = 0;  // 0 to 520
  bool search_shown = false;  // 80 or wider
  bool shortcut_shown = false;  // wider than 180
  float text_right = 0;  // where the search text area ends
};
TopBarPlaces top_bar_places(float left, float chrome_left, float count_width);

// The heading of the results popup, or none for a query of white space.
std::optional<std::string> results_heading(std::string_view query);

void top_bar(bool signed_in, bool dark, TopBarState& state, const ui::Rect& bar);

}  // namespace hv::player
