/*
 * Paints a filled, outlined disc in the middle of the given rectangle and a person glyph over it,
 * straight into the caller's draw list.
 */
#include "player/hearth/glyph_badge.h"

#include <algorithm>
#include <imgui.h>

#include "player/hearth/launcher_palette.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

void round_glyph_badge(ImDrawList* painter, bool dark, const ui::Rect& rect, float size) {
  const LauncherPalette& p = launcher_palette(dark);
  const float r = std::min(rect.width(), rect.height()) * 0.5f;
  const ImVec2 c = rect.centre();
  painter->AddCircleFilled(c, r, paint_colour(dark ? p.card_fill : Rgba{255, 255, 255, 255}), 48);
  painter->AddCircle(c, r, paint_colour(p.outline), 48, 1);
  // The radius limit wins over the floor of 14: a 20 × 20 rectangle has r = 10, so the glyph is
  // 11.
  const float glyph = std::min(1.1f * r, std::max(size, 14.0f));
  ui::aligned_text(painter, c.x, c.y, ui::Align::Centre, ui::icon_glyph(0xF0D3),
                   ui::kit_font(ui::FontFamily::MaterialIcons, glyph), paint_colour(p.ink_muted));
}

}  // namespace hv::player
