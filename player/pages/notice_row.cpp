/*
 * Measures and paints one notice: an icon at the left, centred on the row's height, and wrapped
 * text beside it. Both functions take the text's size from the same helper, so the space one
 * reports fits what the other paints as long as text and wrap agree.
 */
#include "player/pages/notice_row.h"

#include <algorithm>

#include "player/hearth/launcher_palette.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

constexpr float kIcon = 16, kIconGap = 8;

ui::KitFont body() { return ui::kit_font(ui::FontFamily::Proportional, 13); }

ImVec2 text_extent(std::string_view text, float wrap) {
  const ui::KitFont font = body();
  // Empty text has no width but keeps a height of 13, which makes its row 24 by 16.
  if (text.empty()) return {0, font.size};
  // A wrap width of 0 would turn wrapping off, so at least 1 is passed; the painting below must
  // use the same width.
  return font.font->CalcTextSizeA(font.size, FLT_MAX, std::max(wrap - kIcon - kIconGap, 1.0f), text.data(),
                                  text.data() + text.size());
}

}  // namespace

ImVec2 notice_row_size(std::string_view text, float wrap) {
  const ImVec2 t = text_extent(text, wrap);
  return {kIcon + kIconGap + t.x, std::max(kIcon, t.y)};
}

void notice_row(ImDrawList* painter, ImVec2 origin, std::string_view text, bool error, ui::Rgba colour, ui::Rgba ink,
                float wrap) {
  const ImVec2 size = notice_row_size(text, wrap);
  const float cy = origin.y + size.y * 0.5f;
  ui::aligned_text(painter, origin.x + kIcon * 0.5f, cy, ui::Align::Centre, ui::icon_glyph(error ? 0xF8B6 : 0xE88E),
                   ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 16), paint_colour(colour));
  const ImVec2 t = text_extent(text, wrap);
  const ui::KitFont font = body();
  if (!text.empty())
    painter->AddText(font.font, font.size, {origin.x + kIcon + kIconGap, cy - t.y * 0.5f}, paint_colour(ink),
                     text.data(), text.data() + text.size(), std::max(wrap - kIcon - kIconGap, 1.0f));
}

}  // namespace hv::player
