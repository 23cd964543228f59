#pragma once
// What the simulation's window settings do to the window: fullscreen given
// as true wins over a size in the same message; given as false it leaves
// fullscreen and then the size applies; not given, a size applies only to a
// window that is not fullscreen. Sizes are logical and scaled to pixels; a
// window already of that size is left alone; a vsync equal to the current
// choice changes nothing.

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/sim/sim_exchange.h"

namespace hv::shell {

struct WindowNow {
  bool fullscreen = false;
  std::pair<uint32_t, uint32_t> pixels;  // the client area's size
  float scale = 1;                       // pixels a logical pixel
  bool vsync = true;
};

struct WindowPlan {
  std::optional<bool> fullscreen;                      // enter or leave
  std::optional<std::pair<uint32_t, uint32_t>> pixels;  // the new client size
  std::optional<bool> vsync;                           // a new choice; the swapchain is made again
  bool operator==(const WindowPlan&) const = default;
};

WindowPlan window_plan(const engine::WindowChange& change, const WindowNow& now);

}  // namespace hv::shell
