#pragma once
// What the X server holds of a test's SDL window: its name there and its
// pixels as the server has them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;

namespace hv::render::testing {

struct XWindowName {
  std::string display;
  uint32_t window = 0;
};

// None when the window is not on an X server.
std::optional<XWindowName> x_window_of(SDL_Window* window);

// The window's pixels, 0xRRGGBB each, row by row, over a connection of
// their own; empty when the server does not give them.
std::vector<uint32_t> x_window_pixels(const XWindowName& name, uint32_t width, uint32_t height);

// Whether the server no longer knows the window, asked over a connection of
// its own for up to two seconds: once it says so it has handled the
// window's destruction, whichever connection asked for it.
bool wait_until_x_window_gone(const XWindowName& name);

}  // namespace hv::render::testing
