#include "engine/commands/input_commands.h"

#include <cmath>
#include <string>
#include <variant>

#include "engine/commands/arg_helpers.h"
#include "engine/core/engine.h"
#include "engine/desc/number_forms.h"
#include "json/text/writer.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

bool is_true(const json::Value* v) { return v && v->is_bool() && v->as_bool(); }

constexpr std::string_view kDownOrTap = "give \"down\": true or false, or \"tap\": true";

// A press or release of a key or button: into the simulation's list while
// it runs the command, so that it meets the window's input as a person's
// would; at once into the input on an Engine of its own, a tap's release
// left for the end of the tick.
void press_now_or_queue(Engine& engine, CommandPress press) {
  if (engine.command_presses) {
    engine.command_presses->push_back(press);
    return;
  }
  if (const KeyCode* key = std::get_if<KeyCode>(&press.what)) {
    if (press.tap) engine.pending_key_releases.push_back(*key);
    else engine.input.key_event(*key, press.pressed);
    return;
  }
  const MouseButton button = std::get<MouseButton>(press.what);
  if (press.tap) engine.pending_mouse_releases.push_back(button);
  else engine.input.mouse_button_event(button, press.pressed);
}

// A tap: down now, up once the tick that takes it has seen it held.
void tap(Engine& engine, std::variant<KeyCode, MouseButton> what) {
  press_now_or_queue(engine, {what, true});
  press_now_or_queue(engine, {what, false, true});
}

}  // namespace

Result<json::Value> run_mouse_button(Engine& engine, const json::Value& args) {
  std::string_view name = "left";
  if (const json::Value* b = member(args, "button"); b && b->is_string()) name = b->as_string();
  const std::optional<MouseCode> code = mouse_button_from_name(name);
  if (!code) return fail("unknown button " + quote(name));
  // The named buttons are left, right and middle, whose kind is their code.
  const MouseButton button{static_cast<uint8_t>(*code), 0};
  if (is_true(member(args, "tap"))) {
    tap(engine, button);
  } else if (const json::Value* down = member(args, "down"); down && down->is_bool()) {
    press_now_or_queue(engine, {button, down->as_bool()});
  } else {
    return fail(std::string(kDownOrTap));
  }
  json::Value out = json::Value::object();
  out.set("button", name);
  return out;
}

Result<json::Value> run_mouse_move(const json::Value& args, InputState& input) {
  if (member(args, "button")) return fail("move the mouse and press a button in two commands");
  float d[2] = {0, 0};
  const char* keys[2] = {"dx", "dy"};
  for (int i = 0; i < 2; ++i) {
    if (const json::Value* v = member(args, keys[i])) {
      if (!v->is_number()) return fail(std::string(keys[i]) + " must be a number");
      d[i] = static_cast<float>(v->as_double());
    }
  }
  input.mouse_delta.x += d[0];
  input.mouse_delta.y += d[1];
  // Moved as a person moves a captured mouse: it turns a camera that has it.
  input.look_delta.x += d[0];
  input.look_delta.y += d[1];
  json::Value out = json::Value::object();
  out.set("moved", json::Value::array({f32_to_json(d[0]), f32_to_json(d[1])}));
  return out;
}

json::Value add_pointer_at(json::Value reply, double x, double y) {
  reply.set("at", json::Value::array({x, y}));
  return reply;
}

Result<json::Value> run_mouse_point(const json::Value& args, Engine& engine) {
  const json::Value* xv = member(args, "x");
  const json::Value* yv = member(args, "y");
  if (!xv) return fail("give both x and y, not only y");
  if (!xv->is_number() || !(xv->as_double() >= 0 && xv->as_double() <= 1)) {
    return fail("x takes 0 to 1 across the view, not " + json::to_text(*xv));
  }
  if (!yv) return fail("give both x and y, not only x");
  if (!yv->is_number() || !(yv->as_double() >= 0 && yv->as_double() <= 1)) {
    return fail("y takes 0 to 1 across the view, not " + json::to_text(*yv));
  }
  if (member(args, "dx") || member(args, "dy")) {
    return fail("give x and y to place the pointer, or dx and dy to move it, not both");
  }
  const double x = xv->as_double();
  const double y = yv->as_double();
  engine.input.cursor = Vec2{static_cast<float>(2 * x - 1), static_cast<float>(1 - 2 * y)};
  if (member(args, "button") || member(args, "tap") || member(args, "down")) {
    json::Value click = args;
    click.erase("x");
    click.erase("y");
    Result<json::Value> pressed = run_mouse_button(engine, click);
    if (!pressed) return pressed;
    return add_pointer_at(std::move(*pressed), x, y);
  }
  return add_pointer_at(json::Value::object(), x, y);
}

Result<json::Value> run_key_press(const json::Value& args, Engine& engine, KeyCode key, std::string_view key_name) {
  if (is_true(member(args, "tap"))) {
    tap(engine, key);
  } else if (const json::Value* down = member(args, "down"); down && down->is_bool()) {
    press_now_or_queue(engine, {key, down->as_bool()});
  } else {
    return fail(std::string(kDownOrTap));
  }
  json::Value out = json::Value::object();
  out.set("key", key_name);
  return out;
}

}  // namespace hv::engine
