#pragma once
// Keyed pictures cropped to cover a rectangle, loading placeholders, and
// the invisible label regions assistive technology reads.

#include <string_view>

#include "ui/kit/response.h"

struct ImDrawList;

namespace hv::player {

// The picture of `key` covering `rect`, centred and never stretched out of
// proportion; a picture whose size is not known yet is drawn whole.
void thumbnail_image(ImDrawList* painter, std::string_view key, const ui::Rect& rect, float radius, ui::Rgba tint);

// A loading placeholder allocated at the cursor: `width` (the available
// width when 0 or less) by `height`, the skeleton fill, radius 10.
ui::Rect skeleton_block(bool dark, float width, float height);

// A hover-only region over `rect` named by `text`, drawing nothing.
void accessible_label(std::string_view text, const ui::Rect& rect);

}  // namespace hv::player
