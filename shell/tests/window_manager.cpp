#include "shell/tests/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace hv::testing {

namespace {

// How long a loaded machine may take to start openbox.
constexpr auto kStartLimit = std::chrono::seconds(60);

// A window that comes and goes under the question answers BadWindow, which
// Xlib's own handler would turn into the test process's exit.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::string WindowManager::start() {
  stop();
  Display* display = XOpenDisplay(nullptr);
  if (!display) return "no X display to start openbox on";
  const auto previous = XSetErrorHandler(ignore_x_error);
  char program[] = "openbox", flag[] = "--sm-disable";
  char* argv[] = {program, flag, nullptr};
  if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv, environ) != 0) {
    pid_ = -1;
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return "cannot start openbox";
  }
  // A window of our own is mapped, and the manager is running once it shows
  // it. openbox may read a map request that comes while it starts into its
  // queue before its loop watches the connection, and then sleep until some
  // other event wakes it: a program that maps its window then and waits for
  // it to show (as SDL does) would wait for ever. So while the probe is not
  // shown, a property of the root window changes, an event openbox takes.
  const Window root = DefaultRootWindow(display);
  const Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom nudge = XInternAtom(display, "_HALVERN_TEST_NUDGE", False);
  XMapWindow(display, probe);
  XSync(display, False);
  bool shown = false;
  const auto limit = std::chrono::steady_clock::now() + kStartLimit;
  for (long tick = 0; !shown && std::chrono::steady_clock::now() < limit; ++tick) {
    XWindowAttributes attributes;
    shown = XGetWindowAttributes(display, probe, &attributes) && attributes.map_state == IsViewable;
    if (shown) break;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    XChangeProperty(display, root, nudge, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&tick), 1);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XDestroyWindow(display, probe);
  XDeleteProperty(display, root, nudge);
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  if (shown) return "";
  const bool exited = pid_ < 0;
  stop();
  return exited ? "openbox exited as it started" : "openbox did not map a window within a minute";
}

void WindowManager::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace hv::testing
