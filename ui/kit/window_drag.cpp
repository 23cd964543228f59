#include "ui/kit/window_drag.h"

#include <algorithm>

#include <imgui.h>

namespace hv::ui {

WindowBox WindowDrag::box_at(int x, int y) const {
  const int dx = x - pointer_x, dy = y - pointer_y;
  WindowBox b = start;
  if (kind == WindowDragKind::Move) {
    b.x += dx;
    b.y += dy;
    return b;
  }
  const bool north = kind == WindowDragKind::North || kind == WindowDragKind::NorthEast || kind == WindowDragKind::NorthWest;
  const bool south = kind == WindowDragKind::South || kind == WindowDragKind::SouthEast || kind == WindowDragKind::SouthWest;
  const bool west = kind == WindowDragKind::West || kind == WindowDragKind::NorthWest || kind == WindowDragKind::SouthWest;
  const bool east = kind == WindowDragKind::East || kind == WindowDragKind::NorthEast || kind == WindowDragKind::SouthEast;
  if (east) b.w = std::max(start.w + dx, min_w);
  if (south) b.h = std::max(start.h + dy, min_h);
  if (west) {
    b.w = std::max(start.w - dx, min_w);
    b.x = start.x + start.w - b.w;
  }
  if (north) {
    b.h = std::max(start.h - dy, min_h);
    b.y = start.y + start.h - b.h;
  }
  return b;
}

std::array<ResizeZone, 8> resize_zones(const Rect& c) {
  const float x0 = c.min.x, y0 = c.min.y, x1 = c.max.x, y1 = c.max.y;
  using K = WindowDragKind;
  using C = CursorKind;
  return {{{{{x0, y0}, {x0 + 12, y0 + 12}}, K::NorthWest, C::NwseResize},
           {{{x1 - 12, y0}, {x1, y0 + 12}}, K::NorthEast, C::NeswResize},
           {{{x0, y1 - 12}, {x0 + 12, y1}}, K::SouthWest, C::NeswResize},
           {{{x1 - 12, y1 - 12}, {x1, y1}}, K::SouthEast, C::NwseResize},
           {{{x0, y0}, {x1, y0 + 5}}, K::North, C::NsResize},
           {{{x0, y1 - 5}, {x1, y1}}, K::South, C::NsResize},
           {{{x0, y0}, {x0 + 5, y1}}, K::West, C::EwResize},
           {{{x1 - 5, y0}, {x1, y1}}, K::East, C::EwResize}}};
}

bool primary_press_in_window(float zoom, float& x, float& y) {
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 at = io.MouseClickedPos[0];
  if (!ImGui::IsMousePosValid(&at)) return false;
  x = at.x * zoom;
  y = at.y * zoom;
  return true;
}

}  // namespace hv::ui
