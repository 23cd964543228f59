#pragma once
// Card-level pieces of the Home page: clickable feature rows, the empty
// discover card, the activity card with its rows, and the make-a-world
// promo.

#include <span>
#include <string>
#include <string_view>

#include "player/hearth/home_person.h"
#include "player/hearth/inset_frame.h"
#include "ui/kit/response.h"

namespace hv::player {

// The Home cards' frame: the card look with the cards' drop shadow.
FrameLook home_card_look(bool dark);
// An InsetFrame of the Home card look, 16 points inside.
class HomeCardFrame {
 public:
  explicit HomeCardFrame(bool dark);
  ui::Rect close() { return frame_.close(); }

 private:
  InsetFrame frame_;
};

// A 58-point clickable row: icon tile, title and subtitle.
ui::Response feature_row(bool dark, char32_t glyph, std::string_view title, std::string_view subtitle);

// The icon tile with "Built with Halvern Engine" and "Make your own".
void empty_discover_heading(bool dark);
// "Open Halvern Engine" (sets `opened` when clicked) and "Creator guide".
void empty_discover_buttons(bool dark, bool& opened);
// The discover shelf's empty state; true in the frame in which "Open
// Halvern Engine" was clicked.
bool empty_discover_card(bool dark);

// One activity row: the head, the text and detail, the world's thumbnail.
void activity_row(bool dark, const ActivityEntry& entry);
// An activity card titled `title` with its five rows, then the notify row
// and the friend-request row when asked.
void activity_panel(bool dark, std::string_view title, std::span<const ActivityEntry, 5> entries, bool show_requests,
                    bool show_notify);

// "Make your own" for 0, else "Make world #" and count + 1.
std::string promo_title(int count);
// The make-a-world card, `width` by `height` at the cursor; true in the
// frame in which the card or its button was clicked.
bool make_world_promo(bool dark, float width, float height, int count);

}  // namespace hv::player
