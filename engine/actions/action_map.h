#pragma once
// Layer 0 of the engine: the action map, held by the input state and read
// by the camera, the player controller, commands and scripts.
//
// Named actions and axes bound to inputs, so games read their player the
// same way from keyboard, mouse and gamepad. Both maps are ordered by the
// bytes of their names, the order in which error messages list them; names
// match exactly, letter case included.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/actions/action_error.h"
#include "engine/input_names/input_names.h"

namespace hv::engine {

inline constexpr uint8_t kNoStick = 255;

struct AxisBinding {
  std::vector<BoundInput> negative;  // each held pushes toward -1
  std::vector<BoundInput> positive;  // each held pushes toward +1
  uint8_t stick = kNoStick;          // gamepad axis index 0..5
  bool operator==(const AxisBinding&) const = default;
};

struct ActionMap {
  std::map<std::string, std::vector<BoundInput>, std::less<>> actions;  // never an empty list
  std::map<std::string, AxisBinding, std::less<>> axes;
  float deadzone = 0.15f;

  // Null when the map has no action of that name.
  const std::vector<BoundInput>* find_action(std::string_view name) const;
  // The axis, or NoAxis naming every axis.
  std::expected<const AxisBinding*, ActionError> find_axis(std::string_view name) const;
  // The deadzone as the sticks use it: clamped to 0..0.99.
  float stick_deadzone() const;
  // Whether an action or an axis reads the key.
  bool binds_key(KeyCode key) const;
};

// Six actions, four axes, deadzone 0.15.
ActionMap default_input_map();

// NoAction for `name`, listing every action of the map.
ActionError no_action_error(const ActionMap& map, std::string_view name);

// "pad:left_x", "pad:left_y", "pad:right_x", "pad:right_y", "pad:lt",
// "pad:rt" (trimmed, any ASCII case) as a pad axis index 0 to 5.
std::optional<uint8_t> pad_axis_from_name(std::string_view name);
// "left_x" ... "rt" for an index 0 to 5; empty for any other.
std::string_view pad_axis_name(uint8_t axis);

// The inputs of one entry of the map, parsed in order; UnknownInput for the
// first name that does not parse. An empty list gives an empty list.
std::expected<std::vector<BoundInput>, ActionError> parse_bind_list(std::string_view context,
                                                                    std::string_view kind_word,
                                                                    std::string_view entry,
                                                                    std::span<const std::string> names);

// Replaces the inputs of an existing action (saved bindings, scripts):
// NoAction, then UnknownInput, then NoInputs, each with context "bind";
// the map is unchanged on any of them.
std::expected<void, ActionError> parse_action_binds(ActionMap& map, std::string_view name,
                                                    std::span<const std::string> names);

}  // namespace hv::engine
