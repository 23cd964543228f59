#include "play/tests/window/x_repeat.h"

#include <X11/Xlib.h>

#include "shell/tests/x_input.h"

namespace hv::play::testing {

void set_x_auto_repeat(bool on) {
  if (::Display* d = shell::testing::open_x_display()) {
    if (on) XAutoRepeatOn(d);
    else XAutoRepeatOff(d);
    XCloseDisplay(d);
  }
}

}  // namespace hv::play::testing
