// Gamepad axes, connection and focus loss on the input state.

#include <algorithm>
#include <cmath>

#include "engine/input/input_state.h"

namespace hv::engine {

void InputState::gamepad_axis_event(uint8_t axis, float value) {
  // Only the gamepad translation and the pad command send axes, both 0 to 5.
  if (axis >= pad_axes.size()) return;
  value = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
  pad_axes[axis] = value;
  if (axis == 4 || axis == 5) {
    const PadCode button = axis == 4 ? kPadLeftTrigger : kPadRightTrigger;
    const bool held = pad_held.contains(button);
    if (held && !(value > 0.5f)) gamepad_button_event(button, false);
    if (!held && value > 0.5f) gamepad_button_event(button, true);
  }
  // Past the deadzone exactly when the rescaled stick value is not 0.
  if (std::abs(value) > action_map.stick_deadzone()) last_device_gamepad = true;
}

void InputState::set_gamepad_connected(bool connected) {
  gamepad_connected = connected;
  if (!connected) {
    pad_held.clear();
    pad_axes.fill(0);
  }
}

void InputState::clear_held() {
  keys_held.reset();
  mouse_held.clear();
  pad_held.clear();
  pad_axes.fill(0);
}

}  // namespace hv::engine
