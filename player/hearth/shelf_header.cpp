/*
 * Lays out and paints the heading row of a shelf. It measures the title and the note first and
 * then takes one of two paths: a single row of 28 points with title, subtitle and note, or, when
 * the title doesn't fit beside the note, a taller row with the title wrapped and no subtitle. Each
 * path reserves its row as one item before painting into it.
 */
#include "player/hearth/shelf_header.h"

#include <algorithm>
#include <imgui.h>

#include "player/hearth/launcher_palette.h"
#include "player/hearth/themed_button.h"
#include "ui/widgets/rich_text.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

// A label vertically centred in the strip [left, right] x [top, bottom],
// against its left or right edge, cut at the strip's edges.
void strip_label(ImDrawList* painter, float left, float right, float top, float bottom, bool from_right,
                 std::string_view text, ui::KitFont font, unsigned int colour) {
  // Intersected with the clip already set, so a label can't reach past its window either; the
  // matching pop must follow the drawing.
  painter->PushClipRect({left, top}, {right, bottom}, true);
  ui::aligned_text(painter, from_right ? right : left, (top + bottom) * 0.5f,
                   from_right ? ui::Align::Right : ui::Align::Left, text, font, colour);
  painter->PopClipRect();
}

}  // namespace

void shelf_header(bool dark, std::string_view title, std::string_view subtitle, std::string_view note) {
  const LauncherPalette& p = launcher_palette(dark);
  const float width = ImGui::GetContentRegionAvail().x;
  const ui::KitFont note_font = ui::kit_font(ui::FontFamily::FiraMedium, 13);
  const float tw = layout_semibold(title, 19);
  // The note's text plus 16 points of room, or 0 without a note, which also serves below as the
  // test for painting one.
  const float b = note.empty() ? 0.0f : ui::text_size(note, note_font).x + 16;
  // With 300 points and a note 44 wide, b is 60 and the right side is 236, so titles up to 226
  // stay on one line. The wrap width below, width - b - 14, is the same 226.
  if (4 + tw + 6 > width - b - 4) {
    // Too narrow for the title beside the note: the title wraps, whole.
    const ui::RichLayout lines = ui::layout_plain_text(
        title, {.family = ui::FontFamily::FiraSemibold, .size = 19, .colour = p.ink}, std::max(width - b - 14, 1.0f));
    const ui::Response row =
        ui::interact(ui::position_id("hearth-shelf"), {width, std::max(28.0f, lines.size.y + 6)}, {});
    ImDrawList* painter = ImGui::GetWindowDrawList();
    ui::paint_rich_text(painter, lines, {row.rect.min.x + 4, row.rect.min.y + 3});
    // The note keeps to the top 28 points, level with the title's first line, rather than the
    // middle of a tall row.
    if (b > 0)
      strip_label(painter, row.rect.max.x - b, row.rect.max.x - 4, row.rect.min.y, row.rect.min.y + 28, true, note,
                  note_font, paint_colour(p.ink_muted));
    return;
  }
  const ui::Response row = ui::interact(ui::position_id("hearth-shelf"), {width, 28}, {});
  const float left = row.rect.min.x, top = row.rect.min.y, right = row.rect.max.x, bottom = row.rect.max.y;
  const float o = right - b - 4;
  const float tr = std::min(left + 4 + tw + 6, o);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  strip_label(painter, left + 4, tr, top, bottom, false, title, ui::kit_font(ui::FontFamily::FiraSemibold, 19),
              paint_colour(p.ink));
  // The subtitle gets what is left after a gap of 16. With the row at 0, 300 wide, no note and a
  // title of 100, tr is 110 and o is 296, which leaves 170; a longer subtitle is cut, not wrapped.
  if (!subtitle.empty() && o - (tr + 16) > 12)
    strip_label(painter, tr + 16, o, top, bottom, false, subtitle, ui::kit_font(ui::FontFamily::FiraMedium, 13.5f),
                paint_colour(p.ink_dim));
  if (b > 0) strip_label(painter, o, right - 4, top, bottom, true, note, note_font, paint_colour(p.ink_muted));
}

}  // namespace hv::player
