#include "engine/input/input_state.h"

namespace hv::engine {
namespace {

// The rule every button kind shares, each on its own three sets.
template <class Set>
void button_event(Set& held, Set& pressed, Set& released, typename Set::key_type code, bool down) {
  if (down) {
    if (held.insert(code).second) pressed.insert(code);
  } else if (held.erase(code) > 0) {
    released.insert(code);
  }
}

}  // namespace

void InputState::key_event(KeyCode key, bool down) {
  if (down) {
    last_device_gamepad = false;
    if (!keys_held.test(key)) keys_pressed.set(key);
    keys_held.set(key);
  } else if (keys_held.test(key)) {
    keys_held.reset(key);
    keys_released.set(key);
  }
}

void InputState::mouse_button_event(MouseButton button, bool down) {
  if (down) last_device_gamepad = false;
  button_event(mouse_held, mouse_pressed, mouse_released, mouse_code(button), down);
}

void InputState::gamepad_button_event(PadCode code, bool down) {
  if (down) last_device_gamepad = true;
  button_event(pad_held, pad_pressed, pad_released, code, down);
}

void InputState::end_tick() {
  keys_pressed.reset();
  keys_released.reset();
  mouse_pressed.clear();
  mouse_released.clear();
  pad_pressed.clear();
  pad_released.clear();
  mouse_delta = {};
  look_delta = {};
  scroll = 0;
}

void apply_deferred_releases(InputState& input, std::vector<KeyCode>& keys, std::vector<MouseButton>& mouse,
                             std::vector<PadCode>& pad) {
  // An up event records a release only for what is held and leaves the last
  // device alone, which is exactly what a queued release needs.
  for (KeyCode k : keys) input.key_event(k, false);
  for (MouseButton b : mouse) input.mouse_button_event(b, false);
  for (PadCode p : pad) input.gamepad_button_event(p, false);
  keys.clear();
  mouse.clear();
  pad.clear();
}

}  // namespace hv::engine
