#include "shell/tests/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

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
  ProcessSpec spec;
  spec.program = "openbox";
  spec.args = {"--sm-disable"};
  spec.pipe_stdin = spec.pipe_stdout = spec.pipe_stderr = false;
  auto spawned = Process::spawn(spec);
  if (!spawned) {
    XCloseDisplay(display);
    return "cannot start " + spawned.error().message;
  }
  manager_.emplace(std::move(*spawned));
  const auto previous = XSetErrorHandler(ignore_x_error);
  // openbox is running once it has announced itself on the root window and
  // then framed a window of ours mapped after that (a map request only its
  // main loop answers). It may read a map request that comes while it
  // starts into its queue before that loop watches the connection, and then
  // sleep until some other event wakes it: a program that maps its window
  // then and waits for it to show (as SDL does) would wait for ever. So each
  // wait changes a property of the root window, an event openbox takes.
  // (This connection stays open until then: an X server whose last client
  // leaves resets, and the test's own connections would fail meanwhile.)
  const Window root = DefaultRootWindow(display);
  const Atom nudge = XInternAtom(display, "_HALVERN_TEST_NUDGE", False);
  const auto limit = std::chrono::steady_clock::now() + kStartLimit;
  long tick = 0;
  const auto wait_for = [&](auto&& done) {
    while (!done()) {
      if (manager_->try_wait() || std::chrono::steady_clock::now() >= limit) return false;
      ++tick;
      XChangeProperty(display, root, nudge, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&tick), 1);
      XSync(display, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  };
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const bool announced = wait_for([&] {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    Window announcer = 0;
    if (XGetWindowProperty(display, root, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &left, &data) ==
            Success &&
        data && items == 1 && format == 32)
      announcer = Window(*reinterpret_cast<const unsigned long*>(data));
    if (data) XFree(data);
    // A manager stopped before may have left its announcement, naming a
    // window that went with it.
    XWindowAttributes attributes;
    return announcer != 0 && XGetWindowAttributes(display, announcer, &attributes);
  });
  const Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XMapWindow(display, probe);
  XSync(display, False);
  const bool framed = announced && wait_for([&] {
    Window tree_root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, probe, &tree_root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    XWindowAttributes attributes;
    return parent != root && XGetWindowAttributes(display, probe, &attributes) && attributes.map_state == IsViewable;
  });
  XDestroyWindow(display, probe);
  XDeleteProperty(display, root, nudge);
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  if (framed) return "";
  const bool exited = manager_->try_wait().has_value();
  stop();
  return exited ? "openbox exited as it started" : "openbox did not map a window within a minute";
}

void WindowManager::stop() {
  if (manager_) manager_->end_group();
  manager_.reset();
}

}  // namespace hv::testing
