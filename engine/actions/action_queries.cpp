/*
 * Answers whether an action is held or was pressed, and what value an axis has, from the input
 * state and the action map, changing neither. Every query ends in test_input, which works from the
 * text of a bound input's name and not from its stored kind and code. Actions are true when any of
 * their inputs is, while axes count their held inputs and weigh the result against a stick.
 */
#include "engine/actions/action_queries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace hv::engine {

namespace {

// The position is the button code looked up in pad_held and pad_pressed, so the order must stay.
// "lt" and "rt" are buttons 6 and 7 here, apart from their numbers as pad axes.
constexpr std::array<std::string_view, 16> kPadButtons = {
    "south", "east", "west", "north", "lb",  "rb", "lt",   "rt",
    "start", "select", "ls", "rs",    "up",  "down", "left", "right"};

// Changes only ASCII letters, so the result does not depend on the locale and other bytes pass
// through as they are.
std::string lower_trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

enum class Where { Held, Pressed };

// The prefix picks the device, and a name without one is taken as a key. A name that resolves to
// nothing reads as not held instead of raising an error.
bool test_input(const InputState& input, const BoundInput& bound, Where where) {
  const std::string name = lower_trimmed(bound.name);
  const std::string_view n = name;
  if (n.size() >= 6 && n.starts_with("mouse:")) {
    const std::optional<MouseButton> b = mouse_button_from_name(n.substr(6));
    if (!b) return false;
    return where == Where::Held ? input.mouse_held.contains(*b) : input.mouse_pressed.contains(*b);
  }
  if (n.size() >= 4 && n.starts_with("pad:")) {
    const std::optional<uint8_t> code = pad_input_from_name(n);
    if (!code) return false;
    return where == Where::Held ? input.pad_held.contains(*code) : input.pad_pressed.contains(*code);
  }
  const std::optional<KeyCode> key = key_code_from_name(n);
  if (!key) return false;
  return where == Where::Held ? input.keys_held.test(*key) : input.keys_pressed.test(*key);
}

// Nothing means the map lacks the action; false means it is there but none of its inputs is
// active.
std::optional<bool> any_input(const InputState& input, const ActionMap& map, std::string_view name,
                              Where where) {
  const auto it = map.actions.find(std::string(name));
  if (it == map.actions.end()) return std::nullopt;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const BoundInput& b) { return test_input(input, b, where); });
}

}  // namespace

std::optional<uint8_t> pad_input_from_name(std::string_view name) {
  const std::string n = lower_trimmed(name);
  if (!std::string_view(n).starts_with("pad:")) return std::nullopt;
  const std::string_view rest = std::string_view(n).substr(4);
  for (size_t i = 0; i < kPadButtons.size(); ++i)
    if (kPadButtons[i] == rest) return static_cast<uint8_t>(i);
  return std::nullopt;
}

bool input_held(const InputState& input, const BoundInput& bound) {
  return test_input(input, bound, Where::Held);
}

std::optional<bool> action_held(const InputState& input, const ActionMap& map, std::string_view name) {
  return any_input(input, map, name, Where::Held);
}

std::optional<bool> action_pressed(const InputState& input, const ActionMap& map,
                                   std::string_view name) {
  return any_input(input, map, name, Where::Pressed);
}

float axis_value(const InputState& input, const AxisBinding& axis, float deadzone) {
  int count = 0;
  for (const BoundInput& b : axis.positive) count += input_held(input, b) ? 1 : 0;
  for (const BoundInput& b : axis.negative) count -= input_held(input, b) ? 1 : 0;
  // Two positive keys held together count 2 and still give 1, while one on each side cancels to 0.
  const float keys = std::clamp(static_cast<float>(count), -1.0f, 1.0f);
  float stick = 0;
  // An index past the pad's axes leaves the stick at 0 instead of reading out of bounds.
  if (axis.stick < input.pad_axes.size()) {
    const float v = input.pad_axes[axis.stick];
    const float d = std::clamp(deadzone, 0.0f, 0.99f);
    // The range past the deadzone is stretched to start at 0, so the value does not jump at the
    // edge. With a deadzone of 0.15, a stick at -0.575 gives 0.425 / 0.85 = 0.5, and the sign
    // makes it -0.5.
    if (std::abs(v) > d) stick = std::copysign((std::abs(v) - d) / (1 - d), v);
  }
  // A held key at 1 hides a stick at -0.5, but when opposite keys cancel to 0 the stick comes
  // through.
  return std::clamp(std::abs(stick) > std::abs(keys) ? stick : keys, -1.0f, 1.0f);
}

std::optional<float> action_axis(const InputState& input, const ActionMap& map,
                                 std::string_view name) {
  const auto it = map.axes.find(std::string(name));
  if (it == map.axes.end()) return std::nullopt;
  // The map's deadzone can go in as it is, because axis_value clamps it.
  return axis_value(input, it->second, map.deadzone);
}

}  // namespace hv::engine
