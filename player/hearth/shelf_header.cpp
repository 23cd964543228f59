#include "player/hearth/shelf_header.h"

#include <algorithm>
#include <imgui.h>

#include "player/hearth/launcher_palette.h"
#include "player/hearth/themed_button.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

// A label vertically centred in the strip [left, right] x [top, bottom],
// against its left or right edge, cut at the strip's edges.
void strip_label(ImDrawList* painter, float left, float right, float top, float bottom, bool from_right,
                 std::string_view text, ui::KitFont font, unsigned int colour) {
  painter->PushClipRect({left, top}, {right, bottom}, true);
  ui::aligned_text(painter, from_right ? right : left, (top + bottom) * 0.5f,
                   from_right ? ui::Align::Right : ui::Align::Left, text, font, colour);
  painter->PopClipRect();
}

}  // namespace

void shelf_header(bool dark, std::string_view title, std::string_view subtitle, std::string_view note) {
  const LauncherPalette& p = launcher_palette(dark);
  const ui::Response row = ui::interact(ui::position_id("hearth-shelf"), {ImGui::GetContentRegionAvail().x, 28}, {});
  const float left = row.rect.min.x, top = row.rect.min.y, right = row.rect.max.x, bottom = row.rect.max.y;
  const ui::KitFont note_font = ui::kit_font(ui::FontFamily::FiraMedium, 13);
  const float tw = layout_semibold(title, 19);
  const float b = note.empty() ? 0.0f : ui::text_size(note, note_font).x + 16;
  const float o = right - b - 4;
  const float tr = std::min(left + 4 + tw + 6, o);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  strip_label(painter, left + 4, tr, top, bottom, false, title, ui::kit_font(ui::FontFamily::FiraSemibold, 19),
              paint_colour(p.ink));
  if (!subtitle.empty() && o - (tr + 16) > 12)
    strip_label(painter, tr + 16, o, top, bottom, false, subtitle, ui::kit_font(ui::FontFamily::FiraMedium, 13.5f),
                paint_colour(p.ink_dim));
  if (b > 0) strip_label(painter, o, right - 4, top, bottom, true, note, note_font, paint_colour(p.ink_muted));
}

}  // namespace hv::player
