#include "player/pages/resize_grips.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace hv::player {

std::array<GripRegion, 8> grip_regions(const ui::Rect& w) {
  const float l = w.min.x, t = w.min.y, r = w.max.x, b = w.max.y;
  using G = WindowGrab;
  using C = ui::CursorKind;
  return {{
      {{{l, t}, {l + 12, t + 12}}, G::NorthWest, C::NwseResize},
      {{{r - 12, t}, {r, t + 12}}, G::NorthEast, C::NeswResize},
      {{{l, b - 12}, {l + 12, b}}, G::SouthWest, C::NeswResize},
      {{{r - 12, b - 12}, {r, b}}, G::SouthEast, C::NwseResize},
      {{{l, t}, {r, t + 5}}, G::North, C::NsResize},
      {{{l, b - 5}, {r, b}}, G::South, C::NsResize},
      {{{l, t}, {l + 5, b}}, G::West, C::EwResize},
      {{{r - 5, t}, {r, b}}, G::East, C::EwResize},
  }};
}

std::optional<GripRegion> grip_at(const ui::Rect& window, ImVec2 p) {
  std::optional<GripRegion> taken;
  for (const GripRegion& g : grip_regions(window))
    if (p.x >= g.rect.min.x && p.x < g.rect.max.x && p.y >= g.rect.min.y && p.y < g.rect.max.y) taken = g;
  return taken;
}

void resize_grips(const ui::Rect& window) {
  WindowControl* control = window_control();
  if (!control || control->maximized) return;
  const ImGuiIO& io = ImGui::GetIO();
  const std::optional<GripRegion> under = grip_at(window, io.MousePos);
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
    const ui::Response r = ui::interact_at(ImGui::GetCurrentWindow()->GetID(static_cast<int>(under->grab)), under->rect, {.drag = true});
    if (r.hovered || r.pressed) ui::request_cursor(under->cursor);
    if (r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) control->start_grab = under->grab;
  }
  ImGui::End();
}

}  // namespace hv::player
