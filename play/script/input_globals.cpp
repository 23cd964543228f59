/*
 * Answers script queries about actions, axes, keys, mouse and pad from an InputState that the
 * caller passes in, and keeps no state of its own. Name lookups for actions and axes go to the
 * InputState, and answer turns their errors into a plain message. bind is the one function here
 * that changes the state, through parse_action_binds. Key and button queries resolve the name to a
 * code first and then test the held or pressed set.
 */
#include "play/script/input_globals.h"

namespace hv::play::input_api {
namespace {

// Keeps only the message of an ActionError, since the script call needs nothing but the text to
// fail with.
template <class T>
Result<T> answer(std::expected<T, engine::ActionError> r) {
  if (!r) return fail(r.error().message());
  return *r;
}

}  // namespace

Result<bool> action(const engine::InputState& input, std::string_view name) {
  return answer(input.action_held(name));
}
Result<bool> action_pressed(const engine::InputState& input, std::string_view name) {
  return answer(input.action_pressed(name));
}
Result<bool> action_released(const engine::InputState& input, std::string_view name) {
  return answer(input.action_released(name));
}
Result<float> axis(const engine::InputState& input, std::string_view name) { return answer(input.axis(name)); }

Status bind(engine::InputState& input, std::string_view action, std::span<const SequenceValue> inputs) {
  std::vector<std::string> names;
  names.reserve(inputs.size());
  for (const SequenceValue& v : inputs) {
    // A value without text ends the call before parse_action_binds has seen the map, so the old
    // inputs stay.
    if (!v.text) return fail("bind: inputs are strings, not " + v.type_name);
    names.push_back(*v.text);
  }
  if (auto bound = engine::parse_action_binds(input.action_map, action, names); !bound)
    return fail(bound.error().message());
  return {};
}

Result<std::vector<std::string>> bindings(const engine::InputState& input, std::string_view action) {
  const std::vector<engine::BoundInput>* inputs = input.action_map.find_action(action);
  // An unknown action is an error, while a known action with no inputs gives an empty list.
  if (!inputs) return fail(engine::no_action_error(input.action_map, action).message());
  std::vector<std::string> out;
  out.reserve(inputs->size());
  for (const engine::BoundInput& b : *inputs) out.push_back(b.text);
  return out;
}

std::optional<std::string> pressed_input(const engine::InputState& input) {
  std::optional<std::string_view> first_key;
  // The whole set is scanned because code order is not name order: with "space" and "a" both down,
  // "a" wins whichever code is lower.
  for (std::size_t code = 0; code < input.keys_pressed.size(); ++code) {
    if (!input.keys_pressed.test(code)) continue;
    std::optional<std::string_view> name = engine::key_code_name(static_cast<engine::KeyCode>(code));
    // Keys without a name are passed over, since bind could not take them back.
    if (name && (!first_key || *name < *first_key)) first_key = name;
  }
  if (first_key) return std::string(*first_key);
  static constexpr std::pair<engine::MouseCode, std::string_view> kButtons[] = {
      {engine::kMouseLeft, "mouse:left"}, {engine::kMouseRight, "mouse:right"}, {engine::kMouseMiddle, "mouse:middle"}};
  // The array's order decides here, not the order in which the buttons went down.
  for (const auto& [code, name] : kButtons)
    if (input.mouse_pressed.contains(code)) return std::string(name);
  std::optional<std::string_view> first_pad;
  for (engine::PadCode code : input.pad_pressed) {
    std::optional<std::string_view> name = engine::pad_button_name(code);
    if (name && (!first_pad || *name < *first_pad)) first_pad = name;
  }
  if (first_pad) return "pad:" + std::string(*first_pad);
  // Also reached when the only things pressed were keys or pad buttons without a name.
  return std::nullopt;
}

bool key(const engine::InputState& input, std::string_view name) {
  const std::optional<engine::KeyCode> k = engine::key_code_from_name(name);
  // The test of k must come first, as reading an empty optional is undefined.
  return k && input.keys_held.test(*k);
}

bool key_pressed(const engine::InputState& input, std::string_view name) {
  const std::optional<engine::KeyCode> k = engine::key_code_from_name(name);
  return k && input.keys_pressed.test(*k);
}

bool mouse(const engine::InputState& input, std::string_view button) {
  const std::optional<engine::MouseCode> b = engine::mouse_button_from_name(button);
  return b && input.mouse_held.contains(*b);
}

bool mouse_pressed(const engine::InputState& input, std::string_view button) {
  const std::optional<engine::MouseCode> b = engine::mouse_button_from_name(button);
  return b && input.mouse_pressed.contains(*b);
}

engine::Vec3 mouse_motion(const engine::InputState& input) { return {input.mouse_delta.x, input.mouse_delta.y, 0}; }
float scroll(const engine::InputState& input) { return input.scroll; }
bool gamepad(const engine::InputState& input) { return input.gamepad_connected; }
std::string_view last_device(const engine::InputState& input) {
  return input.last_device_gamepad ? "gamepad" : "keyboard";
}

}  // namespace hv::play::input_api
