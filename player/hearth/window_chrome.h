#pragma once
// The borderless window's own controls: what the widgets ask of the window
// this frame (close, minimize, maximize or restore, a move by the pointer),
// which the window carries out after the frame, and the three window
// buttons at the right end of a title bar.

#include <optional>

#include "ui/kit/response.h"
#include "ui/kit/window_drag.h"

namespace hv::player {

struct WindowControl {
  bool maximized = false;  // as the window last reported it
  bool close = false;
  bool minimize = false;
  std::optional<bool> set_maximized;
  // A move or resize that follows the pointer while the button stays down.
  std::optional<ui::WindowDragKind> start_drag;
};

// The window layer lends its record to the current UI context for the frame.
void set_window_control(WindowControl* control);
// The record of the current UI context; none outside a launcher window.
WindowControl* window_control();

// Close, Maximize or Restore, and Minimize, 46 points wide each, from the
// right edge of `bar`; returns bar's right edge − 138, where the rest of
// the bar ends.
float window_chrome_buttons(bool dark, const ui::Rect& bar);

}  // namespace hv::player
