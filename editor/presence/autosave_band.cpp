#include "editor/presence/autosave_band.h"

#include <imgui.h>

#include <cmath>

#include "ui/kit/kit.h"
#include "ui/widgets/badges_and_rows.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

void draw_autosave_offer(const std::string& offer, ActionQueue& actions) {
  const ui::Theme theme = ui::ui_theme();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float mid = start.y + 11;
  float x = start.x;
  // Each item sits on the row's middle line, 8 points after the one before.
  auto place = [&](float height) { ImGui::SetCursorScreenPos({x, std::round(mid - height / 2)}); };
  place(18);
  const ui::Response badge = ui::text_badge("Unsaved Edits", ui::BadgeTone::Warn);
  x = badge.rect.max.x + 8;
  const ui::KitFont font = ui::kit_font(ui::FontFamily::Proportional, 13);
  const std::string label = "Autosaved " + offer;
  ui::aligned_text(ImGui::GetWindowDrawList(), x, mid, ui::Align::Left, label, font,
                   ui::col32(theme.text));
  x += ui::text_size(label, font).x + 8;
  place(22);
  const ui::Response restore = ui::text_button(
      {.label = "Restore", .lead_icon = ui::icon_glyph(0xE166), .height = 22, .kind = ui::ButtonKind::Quiet});
  if (restore.clicked) actions.push_back(action::RestoreAutosave{});
  x = restore.rect.max.x + 8;
  place(22);
  if (ui::text_button({.label = "Discard", .height = 22, .kind = ui::ButtonKind::Quiet}).clicked) {
    actions.push_back(action::DiscardAutosave{});
  }
}

}  // namespace hv::editor
