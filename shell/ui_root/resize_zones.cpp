#include "shell/ui_root/resize_zones.h"

#include <imgui.h>

#include <string>

namespace hv::shell {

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
