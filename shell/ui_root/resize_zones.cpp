#include "shell/ui_root/resize_zones.h"

#include <imgui.h>

#include <string>

namespace hv::shell {

std::array<ResizeZone, 8> resize_zones(const ui::Rect& c) {
  const float x0 = c.min.x, y0 = c.min.y, x1 = c.max.x, y1 = c.max.y;
  using K = WindowDragKind;
  using C = ui::CursorKind;
  return {{{{{x0, y0}, {x0 + 12, y0 + 12}}, K::NorthWest, C::NwseResize},
           {{{x1 - 12, y0}, {x1, y0 + 12}}, K::NorthEast, C::NeswResize},
           {{{x0, y1 - 12}, {x0 + 12, y1}}, K::SouthWest, C::NeswResize},
           {{{x1 - 12, y1 - 12}, {x1, y1}}, K::SouthEast, C::NwseResize},
           {{{x0, y0}, {x1, y0 + 5}}, K::North, C::NsResize},
           {{{x0, y1 - 5}, {x1, y1}}, K::South, C::NsResize},
           {{{x0, y0}, {x0 + 5, y1}}, K::West, C::EwResize},
           {{{x1 - 5, y0}, {x1, y1}}, K::East, C::EwResize}}};
}

std::optional<WindowDragKind> run_resize_zones(const ui::Rect& content) {
  std::optional<WindowDragKind> began;
  const std::array<ResizeZone, 8> zones = resize_zones(content);
  // Each zone is an area of its own and the last one drawn lies on top, so
  // the edges go first and the corners, which they overlap, last.
  for (size_t i = zones.size(); i-- > 0;) {
    const ResizeZone& z = zones[i];
    const std::string id = "halvern-resize" + std::to_string(i);
    ImGui::SetNextWindowPos(z.rect.min);
    ImGui::SetNextWindowSize({z.rect.width(), z.rect.height()});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    if (ImGui::Begin(id.c_str(), nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                         ImGuiWindowFlags_NoNav)) {
      ImGui::SetCursorScreenPos(z.rect.min);
      ImGui::InvisibleButton(id.c_str(), {z.rect.width(), z.rect.height()});
      if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ui::request_cursor(z.cursor);
      if (ImGui::IsItemActivated()) began = z.kind;
    }
    ImGui::End();
    ImGui::PopStyleVar(3);
  }
  return began;
}

}  // namespace hv::shell
