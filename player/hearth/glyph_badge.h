#pragma once
// The small round person badge the navigation's Me item shows.

#include "ui/kit/response.h"

struct ImDrawList;

namespace hv::player {

// A circle as large as the rectangle's shorter side allows, outlined, with
// the filled person glyph in muted ink; `size` caps the glyph (at least 14,
// at most 1.1 × the radius).
void round_glyph_badge(ImDrawList* painter, bool dark, const ui::Rect& rect, float size);

}  // namespace hv::player
