#pragma once
// What a kit widget answers: the toolkit's interaction with one item, in one
// record the caller tests for clicks, changes and drags.

#include <imgui.h>
#include <string_view>

#include "ui/kit/kit.h"

namespace hv::ui {

struct Rect {
  ImVec2 min{0, 0}, max{0, 0};

  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  ImVec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  Rect expanded(float by) const { return {{min.x - by, min.y - by}, {max.x + by, max.y + by}}; }
  bool contains(ImVec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
  bool operator==(const Rect&) const = default;
};

struct Response {
  ImGuiID id = 0;
  Rect rect;
  bool visible = false;
  bool enabled = true;
  bool hovered = false;
  // The pointer went down on the item and is still down.
  bool pressed = false;
  bool clicked = false;
  bool double_clicked = false;
  bool focused = false;
  bool changed = false;
  bool dragged = false;
  bool drag_stopped = false;
};

// Takes a rectangle of `size` from the layout for the item `id`, senses
// what `sense` asks (hover only when disabled, or when the surrounding UI is
// disabled), and records the sense for the hand cursor hook.
Response interact(ImGuiID id, ImVec2 size, Sense sense);
// The same over a rectangle the caller places, outside the layout.
Response interact_at(ImGuiID id, const Rect& rect, Sense sense);

// An id from the place in the window's content where the next item goes,
// under the current id scope: the same place gives the same id every
// frame, wherever the window is and however far it is scrolled.
ImGuiID position_id(std::string_view salt);

// Called as a pass ends: where the item the keyboard was on is gone (its
// window laid out anew, or the item no longer drawn), the keyboard goes to
// the first item of the window it was in, for the arrows to move on from.
void keep_keyboard_focus();

// Whether the surrounding UI is disabled (the toolkit's disabled scope).
bool ui_disabled();

}  // namespace hv::ui
