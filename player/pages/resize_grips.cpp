#include "player/pages/resize_grips.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace hv::player {

std::optional<ui::ResizeZone> grip_at(const ui::Rect& window, ImVec2 p) {
  std::optional<ui::ResizeZone> taken;
  for (const ui::ResizeZone& g : ui::resize_zones(window))
    if (p.x >= g.rect.min.x && p.x < g.rect.max.x && p.y >= g.rect.min.y && p.y < g.rect.max.y) taken = g;
  return taken;
}

void resize_grips(const ui::Rect& window) {
  WindowControl* control = window_control();
  if (!control || control->maximized) return;
  const ImGuiIO& io = ImGui::GetIO();
  const std::optional<ui::ResizeZone> under = grip_at(window, io.MousePos);
  // The layer takes the pointer only over a region, so that everything
  // under it answers elsewhere; a press there never reaches the panels.
  ImGui::SetNextWindowPos(window.min);
  ImGui::SetNextWindowSize({window.width(), window.height()});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                           ImGuiWindowFlags_NoNav;
  if (!under) flags |= ImGuiWindowFlags_NoInputs;
  ImGui::Begin("##launcher-grips", nullptr, flags);
  ImGui::PopStyleVar(2);
  if (under) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ui::Response r = ui::interact_at(ImGui::GetCurrentWindow()->GetID(static_cast<int>(under->kind)), under->rect, {.drag = true});
    if (r.hovered || r.pressed) ui::request_cursor(under->cursor);
    if (r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) control->start_drag = under->kind;
  }
  ImGui::End();
}

}  // namespace hv::player
