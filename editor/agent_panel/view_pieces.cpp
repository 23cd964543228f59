/*
 * Fills in button descriptions, places them at either end of a PanelRow, and draws a wrapped error
 * message. A row needs an item's size before it can give its place, so a button is measured, then
 * positioned, then drawn.
 */
#include "editor/agent_panel/view_pieces.h"

#include <algorithm>

#include "ui/widgets/text_layout.h"

namespace hv::editor {

ui::TextButton view_button(std::string_view label, char32_t icon, float height, bool enabled, ui::ButtonKind kind) {
  ui::TextButton b;
  b.label = std::string(label);
  if (icon != 0) {
    b.lead_icon = ui::icon_glyph(icon);
    b.lead_style = ui::IconStyle::Outlined;
  }
  b.height = height;
  b.enabled = enabled;
  b.kind = kind;
  return b;
}

ui::Response row_button(PanelRow& row, const ui::TextButton& button, bool right) {
  const ImVec2 size = ui::text_button_size(button);
  ImGui::SetCursorScreenPos(right ? row.take_right(size) : row.take_left(size));
  return ui::text_button(button);
}

ui::Response row_icon_button(PanelRow& row, char32_t glyph, float size, std::string_view tooltip, bool right) {
  ui::IconButton b;
  b.glyph = ui::icon_glyph(glyph);
  b.size = size;
  b.tooltip = std::string(tooltip);
  ImGui::SetCursorScreenPos(right ? row.take_right({size, size}) : row.take_left({size, size}));
  return ui::text_icon_button(b);
}

void error_line(const ui::Theme& theme, std::string_view text, float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  {
    PanelRow row(16, 18, 0);
    row.badge(0xF8B6, theme.danger);
  }
  // The inner scope has ended the icon's row by now, so this is the cursor below it.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({at.x + 20, at.y + 1});
  text_block(plain_layout(text, body_font(12), theme.danger, std::max(40.0f, width - 20)));
  // Icon and text start at the same height; the cursor goes back to the left edge, below whichever
  // ends lower.
  ImGui::SetCursorScreenPos({at.x, std::max(after.y, ImGui::GetCursorScreenPos().y)});
}

}  // namespace hv::editor
