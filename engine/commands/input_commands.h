#pragma once
// The mouse and key commands: press, release or tap a button or key, move
// the mouse for one tick, or place the pointer in the view, as if the
// player did. The simulation takes the presses and releases in as it takes
// the window's (the Engine's command list); an Engine on its own has them
// at once.

#include <string_view>

#include "engine/input/input_state.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

Result<json::Value> run_mouse_button(Engine& engine, const json::Value& args);
Result<json::Value> run_mouse_move(const json::Value& args, InputState& input);
Result<json::Value> run_mouse_point(const json::Value& args, Engine& engine);
json::Value add_pointer_at(json::Value reply, double x, double y);
Result<json::Value> run_key_press(const json::Value& args, Engine& engine, KeyCode key, std::string_view key_name);

}  // namespace hv::engine
