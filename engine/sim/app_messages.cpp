// Applying one app message on the simulation thread: a field store, a list
// append, a replacement or a call, the moment it comes off the channel.

#include <algorithm>
#include <utility>
#include <variant>

#include "engine/sim/sim_state.h"

namespace hv::engine {

namespace {

struct Apply {
  SimState& sim;
  Engine& e = sim.engine;

  void operator()(app::Key& m) { e.input.key_event(m.code, m.pressed); }
  void operator()(app::MouseButton& m) {
    e.input.mouse_button_event(MouseButton{static_cast<uint8_t>(std::min<uint16_t>(m.kind, kMouseOther)), m.number},
                               m.pressed);
  }
  void operator()(app::Gamepad& m) {
    switch (m.sub) {
      case app::Gamepad::Button: e.input.gamepad_button_event(m.code, m.pressed); break;
      case app::Gamepad::Axis: e.input.gamepad_axis_event(m.code, m.value); break;
      default: e.input.set_gamepad_connected(m.code != 0); break;
    }
  }
  void operator()(app::MouseMotion& m) {
    e.input.mouse_delta.x += m.x;
    e.input.mouse_delta.y += m.y;
    if (sim.mouse_captured) {
      e.input.look_delta.x += m.x;
      e.input.look_delta.y += m.y;
    }
    sim.last_mouse_sequence = m.sequence;
  }
  void operator()(app::Wheel& m) { e.input.scroll += m.steps; }
  void operator()(app::FocusLost&) { e.input.clear_held(); }
  void operator()(app::MouseCaptured& m) { sim.mouse_captured = m.captured; }
  void operator()(app::Vr& m) { sim.exchange.vr = std::move(m.input); }
  void operator()(app::Pointer& m) {
    e.input.cursor = m.inside != 0 ? std::optional<Vec2>(Vec2{m.x, m.y}) : std::nullopt;
    e.input.view_aspect = m.aspect;
  }
  void operator()(app::RenderStats& m) { sim.render_stats = std::move(m.stats); }
  void operator()(app::ButtonClicks& m) {
    auto& list = sim.exchange.ui.clicked_buttons;
    list.insert(list.end(), std::make_move_iterator(m.labels.begin()), std::make_move_iterator(m.labels.end()));
  }
  void operator()(app::RoomChatSent& m) { sim.exchange.ui.chat_out.push_back(std::move(m.text)); }
  void operator()(app::Purchase& m) { sim.exchange.ui.purchase_answer = std::move(m.answer); }
  void operator()(app::UiClicks& m) {
    auto& list = e.ui.events;
    list.insert(list.end(), std::make_move_iterator(m.clicks.begin()), std::make_move_iterator(m.clicks.end()));
  }
  void operator()(app::Shadows& m) { e.lighting.environment.shadows = m.on; }
  void operator()(app::Paused& m) {
    // In channel order: the edits sent before the message are in the kept
    // world, those sent after it meet the world put back.
    if (!m.paused && sim.paused) sim.hooks->begin_play(e);
    if (m.paused && m.end_play) sim.hooks->end_play(e);
    sim.paused = m.paused;
  }
  void operator()(app::PhysicsDebug& m) { sim.physics_debug = m.on; }
  void operator()(app::Command& m) { dispatch_agent_command(sim, std::move(m.request)); }
  void operator()(app::RunAgentCommands&) {
    // Cleared before the queue is read, so a request queued from here on
    // sends a message of its own.
    if (sim.agent) sim.agent->wake_sent->store(false);
    run_queued_commands(sim);
  }
  void operator()(app::Quit&) { sim.quit = true; }
};

}  // namespace

void handle_app_message(SimState& sim, AppMessage message) { std::visit(Apply{sim}, message); }

}  // namespace hv::engine
