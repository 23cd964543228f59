/*
 * Draws the small badges, icons and rows of the panels, one widget per call. Each widget passes a
 * fixed or computed size to interact, stops there when the result isn't visible, then paints the
 * background first and the glyphs and text over it. Selection, depth and expansion come in as
 * arguments and clicks go back in the Response, so the caller owns that state and must pass it
 * again on the next frame. The rows and the tile share clickable_row, while the badge and the
 * status icon ask for hover alone.
 */
#include "ui/widgets/badges_and_rows.h"

#include <algorithm>
#include <cmath>
#include <imgui.h>

#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_layout.h"

namespace hv::ui {

namespace {

constexpr char32_t kWarnGlyph = 0xF083;
constexpr char32_t kChevronRight = 0xE5CC;
constexpr char32_t kChevronDown = 0xE5CF;

// Dim has no case of its own and falls to the default, the muted colour.
Rgba badge_tone_colour(const Theme& t, BadgeTone tone) {
  switch (tone) {
    case BadgeTone::Bright: return t.text;
    case BadgeTone::Good: return t.success;
    case BadgeTone::Warn: return t.warning;
    default: return t.muted;
  }
}

// Asks for the pointer cursor before the callers test visibility, so tree_row, menu_row and
// icon_tile have nothing left to do but paint.
Response clickable_row(std::string_view salt, ImVec2 size) {
  Response r = interact(position_id(salt), size, {.click = true, .drag = false, .enabled = true});
  if (r.hovered) request_cursor(CursorKind::Pointer);
  return r;
}

}  // namespace

Rgba badge_outline(Rgba tone, Rgba bg) {
  auto mid = [](uint8_t a, uint8_t b) {
    // The bytes are added as ints, so a sum up to 510 doesn't wrap. Halves round up: 255 and 28
    // give 141.5, stored as 142. The bounds are longs because lround returns long and clamp takes
    // a single type.
    return static_cast<uint8_t>(std::clamp(std::lround((a + b) / 2.0), 0L, 255L));
  };
  // Alpha is 255 whatever the two inputs carry, so the outline is opaque.
  return {mid(tone.r, bg.r), mid(tone.g, bg.g), mid(tone.b, bg.b), 255};
}

// The 12 is a margin of 6 on both sides, and the 16 is the step text_badge makes past the warning
// glyph; change them together. Text 40 wide gives 52, or 68 for Warn.
float text_badge_width(std::string_view text, BadgeTone tone) {
  return text_size(text, kit_font(FontFamily::Proportional, 12)).x + 12 + (tone == BadgeTone::Warn ? 16.0f : 0.0f);
}

Response text_badge(std::string_view text, BadgeTone tone) {
  const Theme t = ui_theme();
  const Rgba colour = badge_tone_colour(t, tone);
  const KitFont font = kit_font(FontFamily::Proportional, 12);
  const bool warn = tone == BadgeTone::Warn;
  const float width = text_badge_width(text, tone);
  Response r = interact(position_id("text_badge"), {width, 20}, {.click = false, .drag = false, .enabled = true});
  if (!r.visible) return r;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  // A 1-point stroke inside the edge.
  painter->AddRect({r.rect.min.x + 0.5f, r.rect.min.y + 0.5f}, {r.rect.max.x - 0.5f, r.rect.max.y - 0.5f},
                   col32(badge_outline(colour, t.bg)), 2, 0, 1);
  // Half of the 12 that text_badge_width adds, which leaves the same 6 after the text.
  float x = r.rect.min.x + 6;
  const float middle = r.rect.centre().y;
  if (warn) {
    aligned_text(painter, x, middle, Align::Left, icon_glyph(kWarnGlyph),
                 kit_font(FontFamily::MaterialIconsOutlined, 13), col32(colour));
    x += 16;
  }
  aligned_text(painter, x, middle, Align::Left, text, font, col32(colour));
  return r;
}

Response status_icon(std::string_view glyph, Rgba colour) {
  Response r = interact(position_id("status_icon"), {16, 18}, {.click = false, .drag = false, .enabled = true});
  if (r.visible)
    aligned_text(ImGui::GetWindowDrawList(), r.rect.centre().x, r.rect.centre().y, Align::Centre, glyph,
                 kit_font(FontFamily::MaterialIconsOutlined, 15), col32(colour));
  return r;
}

// The columns are all offsets from x0, which moves 14 right per level. At depth 2, x0 is 36 from
// the row's left edge, the arrow is centred at 43, the glyph at 60, and the label starts at 74.
Response tree_row(unsigned depth, std::string_view glyph, std::string_view label, TreeExpander expander,
                  bool selected) {
  const Theme t = ui_theme();
  Response r = clickable_row("tree_row", {ImGui::GetContentRegionAvail().x, 22});
  if (!r.visible) return r;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  // Selection wins over hover, so a selected row doesn't change its fill under the pointer.
  if (selected || r.hovered) painter->AddRectFilled(r.rect.min, r.rect.max, col32(selected ? t.active : t.hover));
  const float x0 = r.rect.min.x + 8 + 14 * static_cast<float>(depth);
  const float middle = r.rect.centre().y;
  const KitFont outlined = kit_font(FontFamily::MaterialIconsOutlined, 16);
  // A leaf skips only the arrow; its glyph and label keep their columns and line up with siblings
  // that can open.
  if (expander != TreeExpander::Leaf)
    aligned_text(painter, x0 + 7, middle, Align::Centre,
                 icon_glyph(expander == TreeExpander::Expanded ? kChevronDown : kChevronRight), outlined,
                 col32(t.faint));
  aligned_text(painter, x0 + 24, middle, Align::Centre, glyph,
               selected ? kit_font(FontFamily::MaterialIcons, 16) : outlined,
               col32(selected ? t.accent_icon : t.muted));
  const KitFont font = kit_font(FontFamily::Proportional, 13);
  // The label starts at x0 + 38, so taking off 42 leaves 4 clear at the right. A row 200 wide at
  // depth 2 has 200 - 36 - 42 = 122. The floor of 10 keeps the width positive in a narrow panel or
  // at great depth.
  const std::string shown = elide_text(label, font, std::max(r.rect.max.x - x0 - 42, 10.0f));
  aligned_text(painter, x0 + 38, middle, Align::Left, shown, font, col32(selected || r.hovered ? t.text : t.muted));
  return r;
}

Response menu_row(std::string_view glyph, std::string_view label, bool danger) {
  const Theme t = ui_theme();
  Response r = clickable_row("menu_row", {210, 30});
  if (!r.visible) return r;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const Rgba label_colour = danger ? t.danger : t.text;
  if (r.hovered) painter->AddRectFilled(r.rect.min, r.rect.max, col32(danger ? t.danger_soft : t.hover));
  const float middle = r.rect.centre().y;
  // An ordinary glyph goes from muted to the label's colour on hover; a danger glyph is red in
  // both states.
  aligned_text(painter, r.rect.min.x + 10, middle, Align::Left, glyph, kit_font(FontFamily::MaterialIconsOutlined, 17),
               col32(r.hovered ? label_colour : danger ? t.danger : t.muted));
  aligned_text(painter, r.rect.min.x + 36, middle, Align::Left, label, kit_font(FontFamily::Proportional, 13),
               col32(label_colour));
  return r;
}

Response icon_tile(std::string_view glyph, std::string_view caption, std::string_view corner, bool selected,
                   TileTone tone) {
  const Theme t = ui_theme();
  Response r = clickable_row("icon_tile", {kIconTileWidth, kIconTileHeight});
  if (!r.visible) return r;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const bool muted = tone == TileTone::Muted;
  // Tone matters only while the tile isn't selected: selection replaces the colour with the accent
  // and the face with the filled one. A muted tile still gets the hover fill, but its content
  // stays faint.
  Rgba content = muted ? t.faint : t.muted;
  FontFamily icons = FontFamily::MaterialIconsOutlined;
  if (selected) {
    painter->AddRectFilled(r.rect.min, r.rect.max, col32(t.accent_soft), 3);
    content = t.accent;
    icons = FontFamily::MaterialIcons;
  } else if (r.hovered) {
    painter->AddRectFilled(r.rect.min, r.rect.max, col32(t.surface), 3);
    content = muted ? t.faint : t.text;
  }
  const float cx = r.rect.centre().x;
  aligned_text(painter, cx, r.rect.min.y + 16, Align::Centre, glyph, kit_font(icons, 18), col32(content));
  aligned_text(painter, cx, r.rect.max.y - 11, Align::Centre, caption, kit_font(FontFamily::Proportional, 11.5f),
               col32(content));
  if (!corner.empty())
    aligned_text(painter, r.rect.max.x - 5, r.rect.min.y + 7, Align::Right, corner,
                 kit_font(FontFamily::Proportional, 9.5f), col32(t.faint));
  return r;
}

}  // namespace hv::ui
