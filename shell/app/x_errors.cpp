#include "shell/app/x_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace hv::shell {

namespace {

std::atomic<bool> g_window_gone{false};
std::atomic<bool> g_told{false};

int on_x_error(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) g_window_gone = true;
  if (!g_told.exchange(true)) {
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X server error: %s (request %d.%d)\n", text, int(error->request_code),
                 int(error->minor_code));
  }
  return 0;
}

}  // namespace

void watch_x_errors() { XSetErrorHandler(on_x_error); }

bool x_window_gone() { return g_window_gone; }

bool x_window_taken_away(SDL_Window* window) {
  if (g_window_gone) return true;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XWindowAttributes attributes;
  (void)XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes);
  XSync(info.info.x11.display, False);
  return g_window_gone;
}

}  // namespace hv::shell
