#pragma once
// The page of a tab with no content yet: a title and one line of text.

#include <string_view>

#include "ui/kit/response.h"

namespace hv::player {

// In the colours of the toolkit's current visuals; the frame's rectangle.
ui::Rect placeholder_page(std::string_view title, std::string_view text);

}  // namespace hv::player
