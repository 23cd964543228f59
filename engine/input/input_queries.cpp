// Reading the player through the action map. Successful queries walk short
// lists and allocate nothing; only an unknown name builds an error.

#include <algorithm>
#include <cmath>

#include "engine/input/input_state.h"

namespace hv::engine {
namespace {

enum class When { Held, Pressed, Released };

bool in_sets(const InputState& s, const BoundInput& input, When when) {
  switch (input.kind) {
    case InputKind::Key: {
      const auto& set = when == When::Held ? s.keys_held : when == When::Pressed ? s.keys_pressed : s.keys_released;
      return set.test(input.code);
    }
    case InputKind::Mouse: {
      const auto& set = when == When::Held ? s.mouse_held : when == When::Pressed ? s.mouse_pressed : s.mouse_released;
      return set.contains(input.mouse_code);
    }
    case InputKind::Pad: {
      const auto& set = when == When::Held ? s.pad_held : when == When::Pressed ? s.pad_pressed : s.pad_released;
      return set.contains(input.code);
    }
  }
  return false;
}

std::expected<bool, ActionError> any_input(const InputState& s, std::string_view name, When when) {
  const std::vector<BoundInput>* inputs = s.action_map.find_action(name);
  if (!inputs) return std::unexpected(no_action_error(s.action_map, name));
  return std::any_of(inputs->begin(), inputs->end(), [&](const BoundInput& b) { return in_sets(s, b, when); });
}

}  // namespace

bool InputState::input_held(const BoundInput& input) const { return in_sets(*this, input, When::Held); }

std::expected<bool, ActionError> InputState::action_held(std::string_view name) const {
  return any_input(*this, name, When::Held);
}
std::expected<bool, ActionError> InputState::action_pressed(std::string_view name) const {
  return any_input(*this, name, When::Pressed);
}
std::expected<bool, ActionError> InputState::action_released(std::string_view name) const {
  return any_input(*this, name, When::Released);
}

float InputState::axis_value(const AxisBinding& axis) const {
  int count = 0;
  for (const BoundInput& b : axis.positive) count += input_held(b) ? 1 : 0;
  for (const BoundInput& b : axis.negative) count -= input_held(b) ? 1 : 0;
  const float keys = std::clamp(static_cast<float>(count), -1.0f, 1.0f);
  float stick = 0;
  if (axis.stick < pad_axes.size()) {
    const float v = pad_axes[axis.stick];
    const float d = action_map.stick_deadzone();
    if (std::abs(v) > d) stick = std::copysign((std::abs(v) - d) / (1 - d), v);
  }
  return std::clamp(std::abs(stick) > std::abs(keys) ? stick : keys, -1.0f, 1.0f);
}

std::expected<float, ActionError> InputState::axis(std::string_view name) const {
  std::expected<const AxisBinding*, ActionError> found = action_map.find_axis(name);
  if (!found) return std::unexpected(std::move(found.error()));
  return axis_value(**found);
}

}  // namespace hv::engine
