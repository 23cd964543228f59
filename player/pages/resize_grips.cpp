#include "player/pages/resize_grips.h"

#include <imgui.h>

namespace hv::player {

void resize_grips(const ui::Rect& window) {
  WindowControl* control = window_control();
  if (!control || control->maximized) return;
  // In the zones' order, the later on top: the outer 5 of a corner are its
  // edges'.
  if (auto began = ui::resize_zone_areas(window, {0, 1, 2, 3, 4, 5, 6, 7}, "##launcher-grip")) control->start_drag = *began;
}

}  // namespace hv::player
