#include "player/hearth/nav_item.h"

#include <imgui.h>

#include "player/hearth/glyph_badge.h"
#include "player/hearth/launcher_palette.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

bool play_nav(bool dark, const ui::Rect& rect, std::string_view label, const std::optional<std::string>& icon,
              bool badge, bool selected) {
  const LauncherPalette& p = launcher_palette(dark);
  ImGui::PushID("play-nav");
  const ImGuiID id = ImGui::GetID(label.data(), label.data() + label.size());
  ImGui::PopID();
  const ui::Response r = ui::interact_at(id, rect, {.click = true});
  if (r.hovered) ui::request_cursor(ui::CursorKind::Pointer);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const float cy = rect.centre().y;
  if (selected) {
    painter->AddRectFilled(rect.min, rect.max, paint_colour(p.selected_fill), 6);
    painter->AddRectFilled({rect.min.x, cy - 10}, {rect.min.x + 3, cy + 10}, paint_colour(p.accent_bar), 2,
                           ImDrawFlags_RoundCornersRight);
  } else if (r.hovered) {
    painter->AddRectFilled(rect.min, rect.max, paint_colour(p.control_hover), 6);
  }
  const ImVec2 icon_at{rect.min.x + 22, cy};
  if (badge) {
    round_glyph_badge(painter, dark, {{icon_at.x - 10, icon_at.y - 10}, {icon_at.x + 10, icon_at.y + 10}}, 14);
  } else if (icon) {
    ui::aligned_text(painter, icon_at.x, icon_at.y, ui::Align::Centre, *icon,
                     ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 18),
                     paint_colour(selected ? p.accent_soft : p.ink_dim));
  }
  if (rect.width() > 80)
    ui::aligned_text(painter, rect.min.x + 44, cy, ui::Align::Left, label, ui::kit_font(ui::FontFamily::FiraMedium, 14),
                     paint_colour(selected ? p.ink : p.ink_muted));
  return r.clicked;
}

}  // namespace hv::player
