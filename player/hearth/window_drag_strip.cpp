#include "player/hearth/window_drag_strip.h"

#include <imgui.h>

#include "player/hearth/window_chrome.h"

namespace hv::player {

void window_drag_strip(const ui::Rect& rect) {
  const ui::Response r = ui::interact_at(ImGui::GetID("hearth-drag-strip"), rect, {.click = true, .drag = true});
  WindowControl* control = window_control();
  if (!control) return;
  if (r.double_clicked) {
    control->set_maximized = !control->maximized;
    return;
  }
  if (r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !control->maximized)
    control->start_drag = ui::WindowDragKind::Move;
}

}  // namespace hv::player
