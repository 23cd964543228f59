/*
 * Works out the window's box during a drag from the box and pointer position at its start. Since
 * no step builds on the one before, rounding or clamping never accumulates, and moving the pointer
 * back restores the starting box.
 */
#include "shell/frame/window_drag.h"

#include <algorithm>

namespace hv::shell {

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
  if (east) b.w = std::max(start.w + dx, kSmallestWindowSide);
  if (south) b.h = std::max(start.h + dy, kSmallestWindowSide);
  if (west) {
    b.w = std::max(start.w - dx, kSmallestWindowSide);
    // Taken from the clamped width so that the right edge stays put: x 100, w 400 and dx 50 give w
    // 350, x 150.
    b.x = start.x + start.w - b.w;
  }
  if (north) {
    b.h = std::max(start.h - dy, kSmallestWindowSide);
    b.y = start.y + start.h - b.h;
  }
  return b;
}

}  // namespace hv::shell
