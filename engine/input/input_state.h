#pragma once
// Layer 0 of the engine: the input state, a record every layer above reads.
//
// What the player's keyboard, mouse and gamepad are doing this tick, and the
// game's action map that names them. Window events and the input commands
// write it the same way, so a command-driven press looks like a real one.
// Held sets say what is down now; pressed and released sets what changed
// during this tick, and end_tick empties them.

#include <array>
#include <bitset>
#include <expected>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "engine/actions/action_map.h"
#include "engine/input_names/input_names.h"
#include "engine/math/vec.h"

namespace hv::engine {

struct InputState {
  std::bitset<256> keys_held, keys_pressed, keys_released;
  std::set<MouseCode> mouse_held, mouse_pressed, mouse_released;
  std::set<PadCode> pad_held, pad_pressed, pad_released;
  // Left stick x and y, right stick x and y, left and right trigger; -1 to 1.
  std::array<float, 6> pad_axes{};
  ActionMap action_map = default_input_map();
  // Raw motion and wheel steps summed since the last end of tick.
  Vec2 mouse_delta;
  // The part of `mouse_delta` made while the mouse was captured, which
  // turns a captured camera: motion made before a press captured it was
  // the pointer's, not a look.
  Vec2 look_delta;
  float scroll = 0;
  // Width over height of the game view, as last sent with the cursor.
  float view_aspect = 0;
  // The pointer over the game view, -1 to 1 with y up; absent off the view.
  std::optional<Vec2> cursor;
  bool gamepad_connected = false;
  bool last_device_gamepad = false;

  // Down marks the input held and, when it was not held, pressed this tick;
  // up takes a held input out of the held set and marks it released. An up
  // for an input that is not held changes nothing.
  void key_event(KeyCode key, bool down);
  void mouse_button_event(MouseButton button, bool down);
  void gamepad_button_event(PadCode code, bool down);
  // Clamps the value to -1..1 (not finite: 0). The triggers (axes 4 and 5)
  // hold pad buttons 6 and 7 while above half travel. A value past the
  // deadzone makes the gamepad the last device.
  void gamepad_axis_event(uint8_t axis, float value);
  // A disconnection lets go of the pad's buttons and axes, reporting no release.
  void set_gamepad_connected(bool connected);
  // The window lost the focus: nothing stays held, and no release is reported.
  void clear_held();
  // Empties the pressed and released sets and this tick's motion and wheel.
  void end_tick();

  // One bound input down now.
  bool input_held(const BoundInput& input) const;
  // Any input of the action; NoAction for a name the map does not have.
  std::expected<bool, ActionError> action_held(std::string_view name) const;
  std::expected<bool, ActionError> action_pressed(std::string_view name) const;
  std::expected<bool, ActionError> action_released(std::string_view name) const;
  // -1 to 1 for an axis of this state's map: held keys (positive minus
  // negative) or the stick past the deadzone, whichever is larger in
  // magnitude; a tie goes to the keys.
  float axis_value(const AxisBinding& axis) const;
  // find_axis, then axis_value.
  std::expected<float, ActionError> axis(std::string_view name) const;
};

// The axis, or 0 when the map has none of that name.
inline float axis_or_zero(const InputState& input, std::string_view name) { return input.axis(name).value_or(0.0f); }

// Releases what taps pressed: a tap is seen held and pressed by the tick
// that made it, released by the next. Runs right after end_tick, and
// empties the lists.
void apply_deferred_releases(InputState& input, std::vector<KeyCode>& keys, std::vector<MouseButton>& mouse,
                             std::vector<PadCode>& pad);

}  // namespace hv::engine
