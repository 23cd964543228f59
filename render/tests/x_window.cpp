/*
 * Identifies an SDL window by its X display string and window id, then queries the X server about
 * it through xcb. The name is plain data, so both queries work without SDL's window or connection:
 * each connects, asks and disconnects by itself. Take the name while the window exists, since the
 * wait is for one already being destroyed.
 */
#include "render/tests/x_window.h"

// SDL's window-system header brings the X macros; this file compiles on its own.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace hv::render::testing {

std::optional<XWindowName> x_window_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads this version to learn the caller's struct layout, so it has to be filled in before
  // the query.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  const char* display = DisplayString(info.info.x11.display);
  return XWindowName{display ? display : "", uint32_t(info.info.x11.window)};
}

std::vector<uint32_t> x_window_pixels(const XWindowName& name, uint32_t width, uint32_t height) {
  std::vector<uint32_t> out;
  xcb_connection_t* c = xcb_connect(name.display.c_str(), nullptr);
  if (!xcb_connection_has_error(c)) {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, name.window, 0, 0, uint16_t(width), uint16_t(height), ~0u),
        nullptr);
    // 32 bits a pixel, rows unpadded, as every depth-24 visual of the test server has it.
    if (image && size_t(xcb_get_image_data_length(image)) == size_t(width) * height * 4) {
      out.resize(size_t(width) * height);
      std::memcpy(out.data(), xcb_get_image_data(image), out.size() * 4);
      // At depth 24 the top byte is padding, so it is cleared to leave 0xRRGGBB.
      for (uint32_t& pixel : out) pixel &= 0xffffff;
    }
    std::free(image);
  }
  // A failed connection is still an object that has to be released, so this runs on both paths.
  xcb_disconnect(c);
  return out;
}

bool wait_until_x_window_gone(const XWindowName& name) {
  xcb_connection_t* c = xcb_connect(name.display.c_str(), nullptr);
  bool gone = false;
  for (int i = 0; i < 200 && !gone && !xcb_connection_has_error(c); ++i) {
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, name.window), nullptr);
    // A request on an unknown id comes back as an error, which xcb gives as a null reply.
    gone = geometry == nullptr;
    std::free(geometry);
    if (!gone) SDL_Delay(10);
  }
  xcb_disconnect(c);
  return gone;
}

}  // namespace hv::render::testing
