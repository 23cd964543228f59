#include "play/tests/window/x_repeat.h"

#include <X11/Xlib.h>

namespace hv::play::testing {

void set_x_auto_repeat(bool on) {
  if (::Display* d = XOpenDisplay(nullptr)) {
    if (on) XAutoRepeatOn(d);
    else XAutoRepeatOff(d);
    XCloseDisplay(d);
  }
}

}  // namespace hv::play::testing
