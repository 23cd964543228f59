#pragma once
// Small display and list widgets of the editor's panels: an outlined text
// badge, a bare status icon, a file or outline tree row, a context menu row
// and a palette tile.

#include <cstdint>
#include <string_view>

#include "ui/kit/response.h"

namespace hv::ui {

enum class BadgeTone : uint8_t { Dim = 0, Bright = 1, Good = 2, Warn = 3 };
enum class TreeExpander : uint8_t { Collapsed = 0, Expanded = 1, Leaf = 2 };
enum class TileTone : uint8_t { Ordinary = 0, Muted = 1 };

// Hover only; a Warn badge leads with a warning glyph.
Response text_badge(std::string_view text, BadgeTone tone);
// The width text_badge takes for the text.
float text_badge_width(std::string_view text, BadgeTone tone);
// A 16 x 18 glyph, hover only.
Response status_icon(std::string_view glyph, Rgba colour);
// A row of the available width, 22 high, indented 14 per level.
Response tree_row(unsigned depth, std::string_view glyph, std::string_view label, TreeExpander expander,
                  bool selected);
// A 210 x 30 row; a danger row is red.
Response menu_row(std::string_view glyph, std::string_view label, bool danger);
// A 52 x 46 tile with an icon, a caption and an optional corner text.
// An icon tile's size.
inline constexpr float kIconTileWidth = 52, kIconTileHeight = 46;
Response icon_tile(std::string_view glyph, std::string_view caption, std::string_view corner, bool selected,
                   TileTone tone);

// The outline of a badge: the midpoint of its tone's colour and `bg`.
Rgba badge_outline(Rgba tone, Rgba bg);

}  // namespace hv::ui
