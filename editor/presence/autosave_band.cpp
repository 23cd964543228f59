#include "editor/presence/autosave_band.h"

#include <imgui.h>

#include <cmath>

#include "editor/inspector/rows.h"
#include "ui/kit/kit.h"
#include "ui/widgets/badges_and_rows.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

void draw_autosave_offer(const std::string& offer, ActionQueue& actions) {
  const ui::Theme theme = ui::ui_theme();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float mid = start.y + 11, right = start.x + ImGui::GetContentRegionAvail().x;
  float x = start.x;
  // Each item sits on the row's middle line, 8 points after the one before.
  auto place = [&](float height) { ImGui::SetCursorScreenPos({x, std::round(mid - height / 2)}); };
  const ui::TextButton restore_button{
      .label = "Restore",
      .lead_icon = ui::icon_glyph(0xE166),
      .lead_style = ui::IconStyle::Outlined,
      .height = 22,
      .kind = ui::ButtonKind::Quiet};
  const ui::TextButton discard_button{.label = "Discard", .height = 22, .kind = ui::ButtonKind::Quiet};
  // In a narrow view the buttons keep their room: the badge shows where it
  // fits beside them, and the label takes what room is left, cut short or
  // left out.
  const float buttons = ui::text_button_size(restore_button).x + 8 + ui::text_button_size(discard_button).x;
  if (x + ui::text_badge_width("Unsaved Edits", ui::BadgeTone::Warn) + 8 + buttons <= right) {
    place(18);
    x = ui::text_badge("Unsaved Edits", ui::BadgeTone::Warn).rect.max.x + 8;
  }
  const ui::KitFont font = ui::kit_font(ui::FontFamily::Proportional, 13);
  const float room = right - x - 8 - buttons;
  const std::string label = ui::elide_text("Autosaved " + offer, font, room);
  if (room >= ui::text_size("Autosaved", font).x) {
    ui::aligned_text(ImGui::GetWindowDrawList(), x, mid, ui::Align::Left, label, font, ui::col32(theme.text));
    x += ui::text_size(label, font).x + 8;
  }
  place(22);
  const ui::Response restore = ui::text_button(restore_button);
  note_spot("Restore Autosave");
  if (restore.clicked) actions.push_back(action::RestoreAutosave{});
  x = restore.rect.max.x + 8;
  place(22);
  const ui::Response discard = ui::text_button(discard_button);
  note_spot("Discard Autosave");
  if (discard.clicked) actions.push_back(action::DiscardAutosave{});
}

}  // namespace hv::editor
