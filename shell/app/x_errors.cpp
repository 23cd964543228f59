/*
 * Replaces Xlib's error handler with one that records the resource of the latest BadWindow or
 * BadDrawable error and prints the first error of any kind. x_window_gone compares that record
 * with the window's X id without a request of its own, while x_window_taken_away makes one first.
 * watch_x_errors has to run before either can learn anything, since it installs the handler.
 */
#include "shell/app/x_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace hv::shell {

namespace {

// The last window or drawable an error named as no more; 0: none.
std::atomic<unsigned long> g_gone{0};
std::atomic<bool> g_told{false};

int on_x_error(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) g_gone = error->resourceid;
  if (!g_told.exchange(true)) {
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X server error: %s (request %d.%d)\n", text, int(error->request_code),
                 int(error->minor_code));
  }
  return 0;
}

struct XWindow {
  Display* display = nullptr;
  ::Window window = 0;
};

XWindow x_window_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return {info.info.x11.display, info.info.x11.window};
}

}  // namespace

void watch_x_errors() {
  g_gone = 0;
  g_told = false;
  XSetErrorHandler(on_x_error);
}

bool x_window_gone(SDL_Window* window) {
  if (g_gone == 0) return false;
  const XWindow x = x_window_of(window);
  return x.window != 0 && g_gone == x.window;
}

bool x_window_taken_away(SDL_Window* window) {
  if (x_window_gone(window)) return true;
  const XWindow x = x_window_of(window);
  if (!x.display) return false;
  XWindowAttributes attributes;
  (void)XGetWindowAttributes(x.display, x.window, &attributes);
  // XSync returns once the server has processed the requests sent so far, so their errors have
  // reached on_x_error before g_gone is compared.
  XSync(x.display, False);
  return g_gone == x.window;
}

}  // namespace hv::shell
