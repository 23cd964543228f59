#pragma once
// Layer 0 of the engine: the input state, a record every layer above reads.
//
// What the player's keys and mouse are doing this tick, as the game and its
// scripts read it. Window events and the input commands write it the same
// way, so a command-driven press looks like a real one.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace hv::engine {

using KeyCode = uint8_t;
using MouseButton = uint16_t;  // left 0, right 1, middle 2

inline constexpr MouseButton kMouseLeft = 0;
inline constexpr MouseButton kMouseRight = 1;
inline constexpr MouseButton kMouseMiddle = 2;

enum class InputDevice : uint8_t { KeyboardMouse, Gamepad };

struct InputState {
  std::bitset<256> keys_held, keys_pressed, keys_released;
  std::set<MouseButton> mouse_held, mouse_pressed, mouse_released;
  InputDevice last_device = InputDevice::KeyboardMouse;
  // Where the pointer is in the view: x from -1 (left) to 1, y from -1
  // (bottom) to 1.
  bool pointer_placed = false;
  float pointer_x = 0, pointer_y = 0;
  // Pixels moved this tick.
  float mouse_dx = 0, mouse_dy = 0;
  // Wheel notches turned this tick.
  float scroll = 0;
  // Width over height of the game view, as last sent with the pointer.
  float view_aspect = 0;
  // Gamepad buttons by code (south 0 ... right 15) and the six axes: left
  // stick x and y, right stick x and y, left and right trigger.
  std::set<uint8_t> pad_held, pad_pressed, pad_released;
  std::array<float, 6> pad_axes{};
  bool gamepad_connected = false;

  // Down marks the key held and, when it was not held, pressed this tick;
  // up takes it out of the held keys and marks it released this tick.
  void key_event(KeyCode key, bool down);
  void mouse_button_event(MouseButton button, bool down);
  void gamepad_button_event(uint8_t code, bool down);
  // Clamps the value to -1..1 (not finite: 0); the triggers (axes 4 and 5)
  // also hold pad buttons 6 and 7 while above half travel.
  void gamepad_axis_event(uint8_t axis, float value, float deadzone);
  // A disconnection lets go of the pad's buttons and axes, reporting no release.
  void set_gamepad_connected(bool connected);
  // The window lost the focus: nothing stays held, and no release is reported.
  void clear_held();
  // Empties the pressed and released sets and the motion of this tick.
  void end_tick();
};

// Releases what taps pressed (a tap is seen held for one tick) and empties
// the lists.
void apply_deferred_releases(InputState& input, std::vector<KeyCode>& key_taps,
                             std::vector<MouseButton>& mouse_taps);

// Key names as players, bindings and commands write them: letters, digits,
// f1 to f12, arrows, space, shift, ctrl, alt, tab, enter, escape, backspace
// and their usual aliases (keyw, digit1, arrowleft, esc, return, control).
// White space around the name and ASCII case do not matter.
std::optional<KeyCode> key_code_from_name(std::string_view name);
// The one name of a key code (a to z, 0 to 9, f1 to f12, up, shift, ...).
std::optional<std::string_view> key_script_name(KeyCode key);

// left, right or middle, with the same trimming and case rule.
std::optional<MouseButton> mouse_button_from_name(std::string_view name);

}  // namespace hv::engine
