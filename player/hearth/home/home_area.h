#pragma once
// A piece of a card laid out inside a rectangle the card has already
// taken: the cursor starts at its top-left corner, the available width ends
// at its right edge, what does not fit is cut at its edges, and the card's
// own layout goes on afterwards as if the area had not been there. With
// `scroll_x` the area scrolls sideways (never up and down): it is made
// `scroll_height` high when that is more, cut at its own bottom edge, so
// that rows taller than the area are cut rather than scrolled.

#include <string_view>

#include "ui/kit/response.h"

namespace hv::player {

class HomeArea {
 public:
  HomeArea(std::string_view id, const ui::Rect& rect, bool scroll_x = false, float scroll_height = 0);
  ~HomeArea();
  HomeArea(const HomeArea&) = delete;
  HomeArea& operator=(const HomeArea&) = delete;

 private:
  bool child_ = false;
  ImVec2 cursor_{}, prev_line_{}, max_pos_{}, prev_size_{}, curr_size_{};
  float prev_offset_ = 0, curr_offset_ = 0;
  float work_max_ = 0, content_max_ = 0, content_max_y_ = 0, indent_ = 0;
};

}  // namespace hv::player
