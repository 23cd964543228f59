#pragma once
// The window moved or resized by following the pointer: a frameless window
// (the editor's, the launcher's) has no system frame to drag, and the
// window layer cannot hand such a drag to the window manager, so the frame
// loop follows the pointer's motion until the button is let go. And the
// eight resize zones along such a window's edges.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ui/kit/kit.h"
#include "ui/kit/response.h"

struct SDL_Window;

namespace hv::ui {

class InputQueue;

// The eight edges and corners of the resize zones, then the move of the
// whole window.
enum class WindowDragKind : uint8_t { North, South, East, West, NorthEast, SouthEast, NorthWest, SouthWest, Move };

struct WindowBox {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const WindowBox&) const = default;
};

inline constexpr int kSmallestWindowSide = 160;

struct WindowDrag {
  WindowDragKind kind = WindowDragKind::Move;
  int pointer_x = 0, pointer_y = 0;  // where the drag began, on the screen
  WindowBox start;
  // The window's own smallest size, when it has one larger.
  int min_w = kSmallestWindowSide, min_h = kSmallestWindowSide;
  // A press already let go when the drag began: its whole travel.
  std::optional<std::pair<int, int>> travel;

  // The window's place and size with the pointer at (x, y): the dragged
  // edges follow it, the others stay; no side gets below the smallest.
  WindowBox box_at(int x, int y) const;
};

struct ResizeZone {
  Rect rect;
  WindowDragKind kind;
  CursorKind cursor;
};

// In their order: the north-west, north-east, south-west and south-east
// corners (12 points square), then the north, south, west and east edges
// (5 points deep). Where they overlap, each window decides which takes the
// pointer.
std::array<ResizeZone, 8> resize_zones(const Rect& content);

// What of `zone` lies outside every one of `holes`, in pieces.
std::vector<Rect> outside_of(const Rect& zone, std::span<const Rect> holes);

// The zones drawn over everything else as areas of their own, each taking
// the pointer only over its own rectangle, so that a press made as the
// pointer leaves one lands on what lies under it now. `bottom_to_top` lists
// the zones' indices from the lowest to the one on top, which takes a point
// where they overlap; every frame they are laid in that order again, as a
// press on one would bring it to the front. Each sets its cursor while
// hovered or held; the kind of the zone whose press began this frame. A
// zone keeps clear of the scroll bars drawn in the pass before it (a bar
// along the window's edge is the panel's to take), in pieces around them.
std::optional<WindowDragKind> resize_zone_areas(const Rect& content, const std::array<int, 8>& bottom_to_top,
                                                const char* id_prefix);

// A drag of `window` from the current context's last press of the primary
// button (its place in points, times `zoom` in the window's coordinates):
// by the time a frame acts on a press, a quick flick may have carried the
// pointer on or let it go, so the pointer's place then is not the start.
// With `waiting`, the window's input the toolkit has not taken yet: a press
// whose release waits there ends the drag where it was let go, wherever the
// pointer went since.
WindowDrag window_drag_from_press(SDL_Window* window, WindowDragKind kind, float zoom,
                                  const InputQueue* waiting = nullptr);
// One step of the drag: the window goes where the pointer puts it. False
// once the primary button is up, the window then standing where the
// release left it, so that a flick quicker than a frame moves it too (and a
// click already over when the drag began moves it nowhere).
bool follow_window_drag(SDL_Window* window, const WindowDrag& drag);

}  // namespace hv::ui
