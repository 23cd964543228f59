/*
 * Draws an attachment chip with an optional remove button, and a plain clickable text. The chip
 * works out its rectangle from the window's cursor before it calls interact, because the remove
 * button inside must be registered first. The two responses stay apart: the chip reports hover,
 * and a click on the button comes back as removed, leaving the caller to drop the item.
 */
#include "ui/widgets/chips.h"

#include <imgui_internal.h>

#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"

namespace hv::ui {

// The clickable area is the text's own size, with no margin around it.
Response link_button(std::string_view text) {
  const KitFont font = kit_font(FontFamily::Proportional, 12);
  Response r = interact(position_id("link_button"), text_size(text, font),
                        {.click = true, .drag = false, .enabled = true});
  if (r.visible)
    aligned_text(ImGui::GetWindowDrawList(), r.rect.min.x, r.rect.centre().y, Align::Left, text, font,
                 col32(ui_theme().text));
  if (r.hovered) request_cursor(CursorKind::Pointer);
  return r;
}

ChipResponse attachment_chip(const ChipIcon& icon, std::string_view label, std::string_view detail, bool removable) {
  const Theme t = ui_theme();
  const KitFont label_font = kit_font(FontFamily::Proportional, 12);
  const KitFont detail_font = kit_font(FontFamily::Proportional, 11.5f);
  const float w1 = text_size(label, label_font).x;
  const float w2 = detail.empty() ? 0 : text_size(detail, detail_font).x;
  const bool has_icon = icon.style != IconStyle::None;
  // Each optional part adds its own space: a label of 40, a detail of 30, an icon and a remove
  // button give 40 + 16 + 18 + 36 + 16 = 126. The painting below steps by the same amounts.
  const float width = w1 + 16 + (has_icon ? 18.0f : 0.0f) + (detail.empty() ? 0 : w2 + 6) + (removable ? 16.0f : 0.0f);

  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Read before the interact call for the chip, while it still marks the chip's top left corner.
  const ImVec2 origin = window->DC.CursorPos;
  const ImGuiID chip_id = position_id("attachment_chip");
  const Rect area{origin, {origin.x + width, origin.y + 24}};
  // The remove button takes the pointer before the chip under it.
  Response remove;
  const ImVec2 remove_centre{area.max.x - 12, area.centre().y};
  const Rect remove_rect{{remove_centre.x - 8, remove_centre.y - 8}, {remove_centre.x + 8, remove_centre.y + 8}};
  if (removable)
    remove = interact_at(ImHashStr("remove", 0, chip_id), remove_rect, {.click = true, .drag = false, .enabled = true});
  ChipResponse out;
  out.response = interact(chip_id, {width, 24}, {.click = false, .drag = false, .enabled = true});
  // Without a remove button, remove keeps its default state and removed is false.
  out.removed = removable && remove.clicked;

  if (out.response.visible) {
    ImDrawList* painter = window->DrawList;
    painter->AddRectFilled(area.min, area.max, col32(t.surface), 2);
    painter->AddRect(area.min, area.max, col32(t.border), 2, 0, 1);
    float x = area.min.x + 8;
    const float middle = area.centre().y;
    if (has_icon) {
      // The face is always the outlined one; icon.style only decides whether there is an icon.
      aligned_text(painter, x + 7, middle, Align::Centre, icon.glyph, kit_font(icon_font_family(IconStyle::Outlined), 14),
                   col32(t.muted));
      x += 18;
    }
    aligned_text(painter, x, middle, Align::Left, label, label_font, col32(t.text));
    if (!detail.empty()) aligned_text(painter, x + w1 + 6, middle, Align::Left, detail, detail_font, col32(t.faint));
    if (removable)
      aligned_text(painter, remove_centre.x, remove_centre.y, Align::Centre, icon_glyph(0xE5CD),
                   kit_font(icon_font_family(IconStyle::Outlined), 13), col32(remove.hovered ? t.text : t.faint));
  }
  if (remove.hovered) {
    request_cursor(CursorKind::Pointer);
    show_tooltip(remove, "Leave it out of the next message");
  }
  return out;
}

}  // namespace hv::ui
