/*
 * Lays resize zones along a window's edges and moves or resizes the window with the pointer.
 * resize_zone_areas reports the kind of zone a press began in, window_drag_from_press fixes the
 * press point and the window's box at that time, and follow_window_drag takes one step per call
 * until it returns false. Each step works from that fixed start and not from the step before, so
 * rounding and clamping do not build up during a drag.
 */
#include "ui/kit/window_drag.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/input/input_queue.h"
#include "ui/kit/scroll_bars.h"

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
    // Taken from the clamped width, so the right edge stays put: from x 100 and width 400, a pull
    // of 300 to the right leaves width 160 at x 340, still ending at 500.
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
  // Within the content, also of a window smaller than the zones.
  const auto x = [&](float v) { return std::clamp(v, x0, std::max(x0, x1)); };
  // The inner max keeps the upper bound from falling below the lower one, for which std::clamp is
  // undefined.
  const auto y = [&](float v) { return std::clamp(v, y0, std::max(y0, y1)); };
  // The order matters: bottom_to_top indexes this array, and the index becomes part of each area's
  // id.
  return {{{{{x0, y0}, {x(x0 + 12), y(y0 + 12)}}, K::NorthWest, C::NwseResize},
           {{{x(x1 - 12), y0}, {x1, y(y0 + 12)}}, K::NorthEast, C::NeswResize},
           {{{x0, y(y1 - 12)}, {x(x0 + 12), y1}}, K::SouthWest, C::NeswResize},
           {{{x(x1 - 12), y(y1 - 12)}, {x1, y1}}, K::SouthEast, C::NwseResize},
           {{{x0, y0}, {x1, y(y0 + 5)}}, K::North, C::NsResize},
           {{{x0, y(y1 - 5)}, {x1, y1}}, K::South, C::NsResize},
           {{{x0, y0}, {x(x0 + 5), y1}}, K::West, C::EwResize},
           {{{x(x1 - 5), y0}, {x1, y1}}, K::East, C::EwResize}}};
}

// Each hole cuts the pieces the earlier holes left. A zone 100 wide and 5 high with a full-height
// hole from 40 to 50 leaves 0 to 40 and 50 to 100.
std::vector<Rect> outside_of(const Rect& zone, std::span<const Rect> holes) {
  std::vector<Rect> pieces{zone};
  for (const Rect& h : holes) {
    std::vector<Rect> left;
    for (const Rect& r : pieces) {
      // Rectangles that merely touch count as apart, so the piece stays whole.
      const bool apart = h.max.x <= r.min.x || h.min.x >= r.max.x || h.max.y <= r.min.y || h.min.y >= r.max.y;
      if (apart) {
        left.push_back(r);
        continue;
      }
      // What lies above and below the hole across the whole piece, then
      // beside it within the hole's height.
      const float top = std::max(r.min.y, h.min.y), bottom = std::min(r.max.y, h.max.y);
      const Rect around[] = {{r.min, {r.max.x, h.min.y}},
                             {{r.min.x, h.max.y}, r.max},
                             {{r.min.x, top}, {h.min.x, bottom}},
                             {{h.max.x, top}, {r.max.x, bottom}}};
      // Where the hole reaches past the piece, a strip comes out with no or negative size; this
      // test drops it, along with slivers under 1 point.
      for (const Rect& a : around)
        if (a.width() >= 1 && a.height() >= 1) left.push_back(a);
    }
    pieces = std::move(left);
  }
  // Without an overlapping hole the zone comes back as it was, however small, so callers must
  // check its size themselves.
  return pieces;
}

std::optional<WindowDragKind> resize_zone_areas(const Rect& content, const std::array<int, 8>& bottom_to_top,
                                                const char* id_prefix) {
  std::optional<WindowDragKind> began;
  const std::array<ResizeZone, 8> zones = resize_zones(content);
  // A scroll bar along the window's edge is its panel's: the zones keep
  // clear of it, so that a press on it takes the bar, not the window's edge.
  const std::vector<Rect> bars = scroll_bars_drawn();
  for (const int i : bottom_to_top) {
    const std::vector<Rect> pieces = outside_of(zones[i].rect, bars);
    for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
      // A window drawn at no size (minimised) has no zones to lay.
      if (pieces[piece].width() < 1 || pieces[piece].height() < 1) continue;
      const ResizeZone z{pieces[piece], zones[i].kind, zones[i].cursor};
      // The first piece has the bare index and later ones a suffix, as in 3, 3-1, 3-2, so a zone
      // that is not split keeps the same id whether or not bars are about.
      const std::string id = id_prefix + std::to_string(i) + (piece ? "-" + std::to_string(piece) : std::string());
      ImGui::SetNextWindowPos(z.rect.min);
      ImGui::SetNextWindowSize({z.rect.width(), z.rect.height()});
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
      // ImGui's default minimum window size is larger than a 5 point edge and would spread the
      // zone over the content.
      ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
      ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
      const bool shown = ImGui::Begin(id.c_str(), nullptr,
                                      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                          ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
      // Begin has read the three values by now; popping them here keeps them from what is drawn
      // later.
      ImGui::PopStyleVar(3);
      // Above the panels, under what floats (popups, menus, the palette).
      in_front_of_panels();
      if (shown) {
        ImGui::SetCursorScreenPos(z.rect.min);
        ImGui::InvisibleButton(id.c_str(), {z.rect.width(), z.rect.height()});
        if (ImGui::IsItemHovered() || ImGui::IsItemActive()) request_cursor(z.cursor);
        if (ImGui::IsItemActivated() && !began) began = z.kind;
      }
      // ImGui wants End after every Begin, also when Begin returned false.
      ImGui::End();
    }
  }
  return began;
}

WindowDrag window_drag_from_press(SDL_Window* window, WindowDragKind kind, float zoom, const InputQueue* waiting) {
  WindowDrag drag;
  drag.kind = kind;
  SDL_GetWindowPosition(window, &drag.start.x, &drag.start.y);
  SDL_GetWindowSize(window, &drag.start.w, &drag.start.h);
  const ImVec2 press = ImGui::GetIO().MouseClickedPos[0];
  if (ImGui::IsMousePosValid(&press)) {
    // The press is in points within the window: at 50 points, zoom 1.5 and a window at x 300, the
    // drag starts at 375 on the screen.
    drag.pointer_x = drag.start.x + int(std::lround(press.x * zoom));
    drag.pointer_y = drag.start.y + int(std::lround(press.y * zoom));
    // The toolkit takes a press and its release in two frames: the first
    // release of the button still waiting is this press's own.
    if (const auto released = waiting ? waiting->first_waiting_release(0) : std::nullopt) {
      // Only the difference is stored, scaled to window coordinates, for follow_window_drag to add
      // to the press point.
      drag.travel = std::pair{int(std::lround((released->first - press.x) * zoom)),
                              int(std::lround((released->second - press.y) * zoom))};
    }
  } else {
    // With no valid press position, the drag starts from where the pointer is now.
    SDL_GetGlobalMouseState(&drag.pointer_x, &drag.pointer_y);
  }
  return drag;
}

bool follow_window_drag(SDL_Window* window, const WindowDrag& drag) {
  int x = 0, y = 0;
  const Uint32 buttons = SDL_GetGlobalMouseState(&x, &y);
  // A finished press replaces the live pointer with its release point, and the return below then
  // ends the drag after this one step.
  if (drag.travel) {
    x = drag.pointer_x + drag.travel->first;
    y = drag.pointer_y + drag.travel->second;
  }
  const WindowBox box = drag.box_at(x, y);
  WindowBox now;
  SDL_GetWindowPosition(window, &now.x, &now.y);
  SDL_GetWindowSize(window, &now.w, &now.h);
  // Position and size are set only where they differ, so a still pointer makes no calls to change
  // the window.
  if (box.x != now.x || box.y != now.y) SDL_SetWindowPosition(window, box.x, box.y);
  if (box.w != now.w || box.h != now.h) SDL_SetWindowSize(window, box.w, box.h);
  return !drag.travel && (buttons & SDL_BUTTON_LMASK) != 0;
}

}  // namespace hv::ui
