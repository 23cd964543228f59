#pragma once
// One item of the launcher's navigation rail: hover and selection fills,
// the selection bar, the glyph (or the person badge) and the label when
// the item is wide enough.

#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/response.h"

namespace hv::player {

// True in the frame the item was clicked. Items 80 points wide or less
// show no label.
bool play_nav(bool dark, const ui::Rect& rect, std::string_view label, const std::optional<std::string>& icon,
              bool badge, bool selected);

}  // namespace hv::player
