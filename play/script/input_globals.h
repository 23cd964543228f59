#pragma once
// What the input globals of the script API answer from the input state that
// the game lends the scripts while they run: action, action_pressed,
// action_released, axis, bind, bindings, key, key_pressed, mouse,
// mouse_pressed, mouse_motion, scroll, gamepad and last_device. The call
// frame reads the arguments and makes the script values; these give the
// answers and the messages a call fails with.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input_state.h"
#include "engine/math/vec.h"
#include "platform/core/result.h"

namespace hv::play::input_api {

// Actions and axes by exact name; an unknown one fails with
// "no action "<name>"; actions: ..." or "no axis "<name>"; axes: ...".
Result<bool> action(const engine::InputState& input, std::string_view name);
Result<bool> action_pressed(const engine::InputState& input, std::string_view name);
Result<bool> action_released(const engine::InputState& input, std::string_view name);
Result<float> axis(const engine::InputState& input, std::string_view name);

// One value of bind's input sequence as the call frame found it: a string's
// text, or the type name of a value that is not a string.
struct SequenceValue {
  std::optional<std::string> text;
  std::string type_name;
};

// Replaces an action's inputs. Checks in order, the map unchanged on any:
// every value a string ("bind: inputs are strings, not <type>"), the action
// exists, every name an input ("bind: action "<a>" has unknown input "<i>""),
// the list not empty ("bind: action "<a>" has no inputs").
Status bind(engine::InputState& input, std::string_view action, std::span<const SequenceValue> inputs);
// The bindable input that went down this tick, in the form bind takes: the
// first by byte order of the keys that have a name, else "mouse:left",
// "mouse:right" or "mouse:middle" in that order, else the first pad button
// by byte order of its name; none in a tick where nothing went down.
std::optional<std::string> pressed_input(const engine::InputState& input);

// The normalized names the action reads, in order.
Result<std::vector<std::string>> bindings(const engine::InputState& input, std::string_view action);

// Key and button names that name nothing answer false.
bool key(const engine::InputState& input, std::string_view name);
bool key_pressed(const engine::InputState& input, std::string_view name);
bool mouse(const engine::InputState& input, std::string_view button);
bool mouse_pressed(const engine::InputState& input, std::string_view button);

// This tick's pointer movement as the window reports it, z 0.
engine::Vec3 mouse_motion(const engine::InputState& input);
float scroll(const engine::InputState& input);
bool gamepad(const engine::InputState& input);
// "keyboard" or "gamepad".
std::string_view last_device(const engine::InputState& input);

}  // namespace hv::play::input_api
