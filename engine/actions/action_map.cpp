/*
 * Looks up actions and axes by name, supplies the default bindings and replaces an action's inputs
 * from a list of names. Input names become bound inputs through parse_input_name, both for the
 * defaults and for lists from callers, but a bad name aborts the program in the first case and
 * comes back as an error in the second. Failed lookups that return an error carry the map's names
 * along for the message.
 */
#include "engine/actions/action_map.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "engine/text/name_list.h"

namespace hv::engine {
namespace {

// The position is the axis index that AxisBinding::stick holds, so reordering the table would
// change which stick a name stands for.
constexpr std::array<std::string_view, 6> kPadAxes = {"left_x", "left_y", "right_x", "right_y", "lt", "rt"};

// Only for names written in this file: one that does not parse ends the program, so input from a
// user must go through parse_bind_list.
std::vector<BoundInput> defaults(std::initializer_list<std::string_view> names) {
  std::vector<BoundInput> out;
  for (std::string_view name : names) {
    std::optional<BoundInput> bound = parse_input_name(name);
    if (!bound) {
      std::fputs("default input names are valid\n", stderr);
      std::abort();
    }
    out.push_back(std::move(*bound));
  }
  return out;
}

}  // namespace

// The pointer leads into the map itself. Adding other actions leaves it valid, erasing this one
// does not, and a rebind shows through it because the list is replaced in place.
const std::vector<BoundInput>* ActionMap::find_action(std::string_view name) const {
  const auto it = actions.find(name);
  return it == actions.end() ? nullptr : &it->second;
}

std::expected<const AxisBinding*, ActionError> ActionMap::find_axis(std::string_view name) const {
  const auto it = axes.find(name);
  if (it != axes.end()) return &it->second;
  ActionError e;
  e.kind = ActionError::Kind::NoAxis;
  e.name = std::string(name);
  e.names = keys_of(axes);
  return std::unexpected(std::move(e));
}

// Staying below 1 keeps 1 - deadzone above zero for code that divides by it: a setting of 1 is
// used as 0.99.
float ActionMap::stick_deadzone() const { return std::clamp(deadzone, 0.0f, 0.99f); }

bool ActionMap::binds_key(KeyCode key) const {
  const auto reads = [key](const std::vector<BoundInput>& inputs) {
    // Codes are compared only for inputs of kind Key, so a mouse or pad input with the same number
    // does not match.
    return std::ranges::any_of(inputs, [key](const BoundInput& b) { return b.kind == InputKind::Key && b.code == key; });
  };
  for (const auto& [name, inputs] : actions)
    if (reads(inputs)) return true;
  for (const auto& [name, axis] : axes)
    if (reads(axis.negative) || reads(axis.positive)) return true;
  return false;
}

ActionError no_action_error(const ActionMap& map, std::string_view name) {
  ActionError e;
  e.kind = ActionError::Kind::NoAction;
  e.name = std::string(name);
  e.names = keys_of(map.actions);
  return e;
}

ActionMap default_input_map() {
  ActionMap map;
  map.deadzone = 0.15f;
  // One input may serve several actions: "pad:south" is also bound to confirm, and "escape" to
  // both pause and cancel.
  map.actions.emplace("jump", defaults({"space", "pad:south"}));
  map.actions.emplace("interact", defaults({"e", "pad:west"}));
  map.actions.emplace("sprint", defaults({"shift", "pad:ls"}));
  map.actions.emplace("pause", defaults({"escape", "pad:start"}));
  map.actions.emplace("confirm", defaults({"enter", "pad:south"}));
  map.actions.emplace("cancel", defaults({"escape", "pad:east"}));
  // The values follow the struct's order: negative keys, positive keys, stick index. Index 0 is
  // "left_x".
  map.axes.emplace("move_x", AxisBinding{defaults({"a", "left"}), defaults({"d", "right"}), 0});
  map.axes.emplace("move_y", AxisBinding{defaults({"s", "down"}), defaults({"w", "up"}), 1});
  // No keys here: the look axes move by sticks 2 and 3 alone, "right_x" and "right_y".
  map.axes.emplace("look_x", AxisBinding{{}, {}, 2});
  map.axes.emplace("look_y", AxisBinding{{}, {}, 3});
  return map;
}

std::optional<uint8_t> pad_axis_from_name(std::string_view name) {
  const std::string n = normalize_input_name(name);
  if (!std::string_view(n).starts_with("pad:")) return std::nullopt;
  // The match must be whole: "pad:lt" gives 4, while "lt" without its prefix has already been
  // turned away.
  for (size_t i = 0; i < kPadAxes.size(); ++i)
    if (kPadAxes[i] == std::string_view(n).substr(4)) return static_cast<uint8_t>(i);
  return std::nullopt;
}

std::string_view pad_axis_name(uint8_t axis) { return axis < kPadAxes.size() ? kPadAxes[axis] : ""; }

std::expected<std::vector<BoundInput>, ActionError> parse_bind_list(std::string_view context,
                                                                    std::string_view kind_word,
                                                                    std::string_view entry,
                                                                    std::span<const std::string> names) {
  std::vector<BoundInput> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    std::optional<BoundInput> bound = parse_input_name(name);
    if (!bound)
      return std::unexpected(
          ActionError::unknown_input(std::string(context), kind_word, std::string(entry), name));
    out.push_back(std::move(*bound));
  }
  return out;
}

std::expected<void, ActionError> parse_action_binds(ActionMap& map, std::string_view name,
                                                    std::span<const std::string> names) {
  const auto it = map.actions.find(name);
  if (it == map.actions.end()) return std::unexpected(no_action_error(map, name));
  std::expected<std::vector<BoundInput>, ActionError> list = parse_bind_list("bind", "action", name, names);
  if (!list) return std::unexpected(std::move(list.error()));
  // Each name either parses or ends the call, so the list is empty only when no names were given.
  // Storing it would break the rule that an action always has an input.
  if (list->empty()) return std::unexpected(ActionError::no_inputs("bind", "action", std::string(name)));
  // The only write to the map, made after every check has passed, so a failed rebind keeps the old
  // inputs.
  it->second = std::move(*list);
  return {};
}

}  // namespace hv::engine
