#include "engine/input/input_report.h"

#include <algorithm>
#include <string>

namespace hv::engine {
namespace {

json::Value input_texts(const std::vector<BoundInput>& inputs) {
  json::Value out = json::Value::array();
  for (const BoundInput& b : inputs) out.push_back(b.text);
  return out;
}

}  // namespace

json::Value input_report(const InputState& input) {
  const ActionMap& map = input.action_map;
  json::Value actions = json::Value::object();
  for (const auto& [name, inputs] : map.actions) {
    json::Value action = json::Value::object();
    action.set("bindings", input_texts(inputs));
    action.set("down", std::any_of(inputs.begin(), inputs.end(),
                                   [&](const BoundInput& b) { return input.input_held(b); }));
    actions.set(name, std::move(action));
  }
  json::Value axes = json::Value::object();
  for (const auto& [name, binding] : map.axes) {
    json::Value axis = json::Value::object();
    axis.set("negative", input_texts(binding.negative));
    axis.set("positive", input_texts(binding.positive));
    const std::string_view stick = pad_axis_name(binding.stick);
    axis.set("stick", stick.empty() ? json::Value() : json::Value("pad:" + std::string(stick)));
    axis.set("value", input.axis_value(binding));
    axes.set(name, std::move(axis));
  }
  json::Value out = json::Value::object();
  out.set("actions", std::move(actions));
  out.set("axes", std::move(axes));
  out.set("deadzone", map.deadzone);
  out.set("gamepad", input.gamepad_connected);
  out.set("last_device", input.last_device_gamepad ? "gamepad" : "keyboard");
  return out;
}

}  // namespace hv::engine
