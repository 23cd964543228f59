#pragma once
// Reading the player through the action map: whether an action is held or
// was pressed this tick, and the value of an axis. A name the map does not
// have gives nothing, which callers read as not held or 0.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/actions/action_map.h"
#include "engine/input/input_state.h"

namespace hv::engine {

// "pad:south" ... "pad:right" as a pad button code 0 to 15.
std::optional<uint8_t> pad_input_from_name(std::string_view name);

// One bound input by its name: a key, "mouse:<button>" or "pad:<button>".
bool input_held(const InputState& input, const BoundInput& bound);

std::optional<bool> action_held(const InputState& input, const ActionMap& map, std::string_view name);
std::optional<bool> action_pressed(const InputState& input, const ActionMap& map,
                                   std::string_view name);
// -1 to 1: held keys (positive minus negative) or the stick past the
// deadzone, whichever is larger in magnitude (a tie goes to the keys).
float axis_value(const InputState& input, const AxisBinding& axis, float deadzone);
std::optional<float> action_axis(const InputState& input, const ActionMap& map,
                                 std::string_view name);

}  // namespace hv::engine
