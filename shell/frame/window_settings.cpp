/*
 * Compares the requested settings with the window's present state and fills in just the
 * differences, so an empty field means leave that alone.
 */
#include "shell/frame/window_settings.h"

#include <algorithm>
#include <cmath>

namespace hv::shell {

namespace {

uint32_t scaled(uint32_t logical, float scale) {
  const double v = std::round(double(logical) * double(scale));
  // Clamped before the cast, since converting a double outside uint32_t's range is undefined.
  return static_cast<uint32_t>(std::clamp(v, 0.0, 4294967295.0));
}

}  // namespace

WindowPlan window_plan(const engine::WindowChange& change, const WindowNow& now) {
  WindowPlan plan;
  bool sized = false;
  if (change.fullscreen) {
    if (*change.fullscreen != now.fullscreen) plan.fullscreen = *change.fullscreen;
    // Tests the requested state, not the present one, so one message can leave fullscreen and set
    // the size.
    sized = !*change.fullscreen;
  } else {
    sized = !now.fullscreen;
  }
  if (sized && change.size) {
    const std::pair<uint32_t, uint32_t> pixels{scaled(change.size->first, now.scale),
                                               scaled(change.size->second, now.scale)};
    if (pixels != now.pixels) plan.pixels = pixels;
  }
  if (change.vsync && *change.vsync != now.vsync) plan.vsync = *change.vsync;
  return plan;
}

}  // namespace hv::shell
