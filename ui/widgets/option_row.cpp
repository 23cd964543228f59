/*
 * Draws one menu entry and reports the pointer's dealings with it in a single immediate-mode call.
 * The row claims its rectangle first, and the response that comes back decides both whether
 * anything is painted and which colours are used. It keeps no state of its own, so the caller acts
 * on the returned response in the same frame.
 */
#include "ui/widgets/option_row.h"

#include <imgui.h>

#include "ui/widgets/text_layout.h"

namespace hv::ui {

Response option_row(const OptionRow& row) {
  const Theme t = ui_theme();
  const ImGuiID id = position_id("option_row");
  Response r = interact(id, {240, 30}, {.click = row.enabled, .drag = false, .enabled = row.enabled});
  const bool hovered = r.enabled && r.hovered;
  if (r.visible) {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    if (hovered) painter->AddRectFilled(r.rect.min, r.rect.max, col32(t.hover));
    const Rgba label = r.enabled ? t.text : t.faint;
    const float middle = r.rect.centre().y;
    const KitFont icons = kit_font(FontFamily::MaterialIconsOutlined, 17);
    if (row.ticked)
      aligned_text(painter, r.rect.min.x + 10, middle, Align::Left, icon_glyph(0xE668), icons, col32(label));
    else if (row.style != IconStyle::None)
      aligned_text(painter, r.rect.min.x + 10, middle, Align::Left, row.glyph, icons,
                   col32(!r.enabled || hovered ? label : t.muted));
    aligned_text(painter, r.rect.min.x + 36, middle, Align::Left, row.label,
                 kit_font(FontFamily::Proportional, 13), col32(label));
    // The right-hand pieces share this edge: the detail ends 10 points in from the row, or 30 when
    // a chevron has taken its 20.
    float x = r.rect.max.x - 10;
    if (row.submenu) {
      aligned_text(painter, x, middle, Align::Right, icon_glyph(0xE5CC),
                   kit_font(FontFamily::MaterialIconsOutlined, 16), col32(t.faint));
      x -= 20;
    }
    if (!row.detail.empty())
      aligned_text(painter, x, middle, Align::Right, row.detail, kit_font(FontFamily::Proportional, 12),
                   col32(t.muted));
  }
  if (hovered) request_cursor(CursorKind::Pointer);
  if (!r.enabled) r.clicked = false;
  return r;
}

}  // namespace hv::ui
