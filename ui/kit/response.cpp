#include "ui/kit/response.h"

#include <imgui_internal.h>

namespace hv::ui {

namespace {

Response interact_rect(ImGuiID id, const ImRect& bb, Sense sense) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  Response r;
  r.id = id;
  r.rect = {bb.Min, bb.Max};
  r.enabled = sense.enabled && !ui_disabled();
  sense.enabled = r.enabled;
  // The toolkit keeps an item active only while it is seen each frame; ids
  // made here are not the toolkit's own, so a press held for more than a
  // frame would otherwise be dropped.
  ImGui::KeepAliveID(id);
  // Only what a click acts on is a place for the keyboard to stop.
  const bool acts = r.enabled && (sense.click || sense.drag);
  r.visible = ImGui::ItemAdd(bb, id, nullptr, acts ? ImGuiItemFlags_None : ImGuiItemFlags_NoNav);
  if (!r.visible) return r;
  // A held item stays active while the pointer leaves it, as a drag of a
  // seam does at once.
  if (g.ActiveId == id) ImGui::KeepAliveID(id);

  if (!r.enabled || (!sense.click && !sense.drag)) {
    // Hover only: the toolkit's hover test without taking the pointer.
    r.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                ImGui::IsMouseHoveringRect(bb.Min, bb.Max) && (g.ActiveId == 0 || g.ActiveId == id);
  } else {
    const ImGuiButtonFlags flags =
        static_cast<int>(ImGuiButtonFlags_MouseButtonLeft) | static_cast<int>(ImGuiButtonFlags_PressedOnClickRelease);
    bool hovered = false, held = false;
    r.clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held, flags);
    r.hovered = hovered;
    r.pressed = held;
    r.double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    if (sense.drag) {
      r.dragged = held && g.ActiveId == id;
      r.drag_stopped = g.ActiveIdPreviousFrame == id && g.ActiveId != id;
      // A drag is not a click.
      if (r.clicked && ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0).x != 0) r.clicked = false;
    }
  }
  r.focused = g.NavId == id && !g.NavDisableHighlight && g.NavWindow == g.CurrentWindow;
  // Keyboard activation: Space presses the item the keyboard came to (the
  // toolkit's own navigation), and Return does as well.
  if (r.focused && r.enabled && sense.click && g.ActiveId == 0 &&
      (ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) || ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false)))
    r.clicked = true;
  if (r.hovered) record_sense(id, sense);
  return r;
}

}  // namespace

ImGuiID position_id(std::string_view salt) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The place in the window's content, which neither moving the window
  // nor scrolling it changes: an item keeps its id, and with it a held
  // press or the keyboard's focus.
  const ImVec2 pos{window->DC.CursorPos.x - window->Pos.x + window->Scroll.x,
                   window->DC.CursorPos.y - window->Pos.y + window->Scroll.y};
  const ImGuiID seed = ImHashData(&pos, sizeof pos, window->IDStack.back());
  return ImHashStr(salt.data(), salt.size(), seed);
}

bool ui_disabled() { return (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0; }

Response interact(ImGuiID id, ImVec2 size, Sense sense) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImRect bb(window->DC.CursorPos, {window->DC.CursorPos.x + size.x, window->DC.CursorPos.y + size.y});
  ImGui::ItemSize(size);
  return interact_rect(id, bb, sense);
}

Response interact_at(ImGuiID id, const Rect& rect, Sense sense) {
  return interact_rect(id, ImRect(rect.min, rect.max), sense);
}

void keep_keyboard_focus() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.NavWindow && g.NavId != 0 && !g.NavIdIsAlive && !g.NavInitRequest && g.ActiveId == 0)
    ImGui::NavInitWindow(g.NavWindow, true);
}

}  // namespace hv::ui
