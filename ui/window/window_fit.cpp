/*
 * Caps a window's size to the display; the zero sides a failed query returns mean no limit to the
 * fit.
 */
#include "ui/window/window_fit.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace hv::ui {

WindowSize fit_window_size(WindowSize wanted, WindowSize minimum, WindowSize usable) {
  // The minimum is applied last so it wins: want 1280, least 800, room 700 gives 800.
  const auto side = [](int want, int least, int room) { return room > 0 ? std::max(std::min(want, room), least) : want; };
  return {side(wanted.width, minimum.width, usable.width), side(wanted.height, minimum.height, usable.height)};
}

WindowSize usable_display_size() {
  SDL_Rect area{};
  if (SDL_GetDisplayUsableBounds(0, &area) != 0) return {};
  return {area.w, area.h};
}

}  // namespace hv::ui
