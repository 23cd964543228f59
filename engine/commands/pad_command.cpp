#include "engine/commands/pad_command.h"

#include <algorithm>
#include <string>

#include "engine/actions/action_map.h"
#include "engine/input_names/input_names.h"
#include "platform/text/quote.h"

namespace hv::engine {

Result<json::Value> run_pad_command(const json::Value& args, InputState& input, std::vector<PadCode>& taps) {
  json::Value out = json::Value::object();
  if (const json::Value* axis = args.find("axis"); axis && axis->is_string()) {
    const std::string_view name = axis->as_string();
    const std::optional<uint8_t> index = pad_axis_from_name(name);
    if (!index) return fail("unknown pad axis " + quote(name));
    const json::Value* value = args.find("value");
    if (!value || !value->is_number()) return fail("give \"value\", a number from -1 to 1");
    const float v = static_cast<float>(value->as_double());
    input.gamepad_axis_event(*index, v);
    out.set("axis", name);
    out.set("value", std::clamp(v, -1.0f, 1.0f));
    return out;
  }
  std::string_view name;
  if (const json::Value* button = args.find("button"); button && button->is_string()) name = button->as_string();
  const std::optional<PadCode> code = pad_input_from_name(name);
  if (!code) return fail("unknown pad button " + quote(name));
  const json::Value* tap = args.find("tap");
  const json::Value* down = args.find("down");
  if (tap && tap->is_bool() && tap->as_bool()) {
    input.gamepad_button_event(*code, true);
    taps.push_back(*code);
  } else if (down && down->is_bool()) {
    input.gamepad_button_event(*code, down->as_bool());
  } else {
    return fail("give \"down\": true or false, or \"tap\": true");
  }
  out.set("button", name);
  return out;
}

}  // namespace hv::engine
