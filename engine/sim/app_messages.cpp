// Applying one app message on the simulation thread: a field store, a list
// append, a replacement or a call, the moment it comes off the channel.

#include <algorithm>
#include <utility>
#include <variant>

#include "engine/sim/sim_state.h"

namespace hv::engine {

namespace {

// The window layer's button as the input state's code: left, right, middle,
// back and forward are 0 to 4, any other button n + 5 (at most 65535).
MouseButton mouse_code(uint16_t kind, uint16_t number) {
  if (kind < 5) return kind;
  return static_cast<MouseButton>(std::min<uint32_t>(uint32_t{number} + 5, 65535));
}

struct Apply {
  SimState& sim;
  Engine& e = sim.engine;

  void operator()(app::Key& m) { e.input.key_event(m.code, m.pressed); }
  void operator()(app::MouseButton& m) { e.input.mouse_button_event(mouse_code(m.kind, m.number), m.pressed); }
  void operator()(app::Gamepad& m) {
    switch (m.sub) {
      case app::Gamepad::Button: e.input.gamepad_button_event(m.code, m.pressed); break;
      case app::Gamepad::Axis: e.input.gamepad_axis_event(m.code, m.value, e.input_map.deadzone); break;
      default: e.input.set_gamepad_connected(m.code != 0); break;
    }
  }
  void operator()(app::MouseMotion& m) {
    e.input.mouse_dx += m.x;
    e.input.mouse_dy += m.y;
    sim.last_mouse_sequence = m.sequence;
  }
  void operator()(app::Wheel& m) { e.input.scroll += m.steps; }
  void operator()(app::FocusLost&) { e.input.clear_held(); }
  void operator()(app::MouseCaptured& m) { sim.mouse_captured = m.captured; }
  void operator()(app::Vr& m) { sim.exchange.vr = std::move(m.input); }
  void operator()(app::Pointer& m) {
    e.input.pointer_placed = m.inside != 0;
    e.input.pointer_x = m.x;
    e.input.pointer_y = m.y;
    e.input.view_aspect = m.aspect;
  }
  void operator()(app::RenderStats& m) { sim.render_stats = std::move(m.stats); }
  void operator()(app::ButtonClicks& m) {
    auto& list = sim.exchange.ui.clicked_buttons;
    list.insert(list.end(), std::make_move_iterator(m.labels.begin()), std::make_move_iterator(m.labels.end()));
  }
  void operator()(app::ChatLine& m) { sim.exchange.ui.chat_out.push_back(std::move(m.text)); }
  void operator()(app::Purchase& m) { sim.exchange.ui.purchase_answer = std::move(m.answer); }
  void operator()(app::UiClicks& m) {
    auto& list = sim.exchange.ui.ui_clicks;
    list.insert(list.end(), std::make_move_iterator(m.clicks.begin()), std::make_move_iterator(m.clicks.end()));
  }
  void operator()(app::Shadows& m) { e.lighting.environment.shadows = m.on; }
  void operator()(app::Paused& m) { sim.paused = m.paused; }
  void operator()(app::PhysicsDebug& m) { sim.physics_debug = m.on; }
  void operator()(app::Command& m) { dispatch_agent_command(sim, std::move(m.request)); }
  void operator()(app::RunAgentCommands&) { run_queued_commands(sim); }
  void operator()(app::Quit&) { sim.quit = true; }
};

}  // namespace

void handle_app_message(SimState& sim, AppMessage message) { std::visit(Apply{sim}, message); }

}  // namespace hv::engine
