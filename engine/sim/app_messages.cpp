// Applying one app message on the simulation thread: a field store, a list
// append, a replacement or a call, the moment it comes off the channel.

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>

#include "engine/sim/sim_state.h"

namespace hv::engine {

namespace {

// The engine's button for the window's, the kinds past the last sharing it.
MouseButton button_of(const app::MouseButton& m) {
  return MouseButton{static_cast<uint8_t>(std::min<uint16_t>(m.kind, kMouseOther)), m.number};
}

// The longest hold a release waits for, and the longest a key change is
// held back: a frame is never this slow.
constexpr double kLongestHoldSeconds = 2;

// How long a tick lasts on the window's clock, at the time scale; none
// when it cannot be told.
std::optional<double> wall_tick_seconds(const Engine& e) {
  const double tick_seconds = double(e.seconds_per_tick) / (e.time_scale > 0 ? double(e.time_scale) : 1.0);
  if (!(tick_seconds > 0) || !std::isfinite(tick_seconds)) return std::nullopt;
  return tick_seconds;
}

// For a release of a key or button held since the tick `down_tick`, by the
// window's times of its press (`down`) and its release (`up`), longer than
// the ticks it has been held so far (both came in one slow frame): the tick
// before which it is let go, so a hold moves the camera as far at two
// frames a second as at sixty. None for a release to apply now (a tap of
// one tick goes the way of every tap).
std::optional<uint64_t> release_tick_of(const Engine& e, double down, uint64_t down_tick, double up) {
  if (!(down > 0) || !(up > down)) return std::nullopt;
  const std::optional<double> tick_seconds = wall_tick_seconds(e);
  if (!tick_seconds) return std::nullopt;
  const double held_seconds = std::min(up - down, kLongestHoldSeconds);
  const uint64_t wanted = std::max<uint64_t>(1, uint64_t(std::llround(held_seconds / *tick_seconds)));
  if (wanted <= 1) return std::nullopt;
  const uint64_t due = down_tick + wanted;
  // Held through the ticks before `due` were it let go at the next's start.
  if (due <= e.tick + 1) return std::nullopt;
  return due;
}

// Whether a release let go at the tick's end waits.
bool a_release_waits(const SimState& sim) {
  return sim.release_waiting.any() || !sim.button_release_waiting.empty();
}

// Whether a release that comes now waits for the tick's end: after a press
// in this tick, so that the tick that sees the press sees what was held as
// it was made (Shift let go right after the B of a quick Shift+B), and
// after a release that waits, so that the releases keep their order.
bool a_release_waits_for_the_tick_end(const SimState& sim) {
  const InputState& in = sim.engine.input;
  return a_release_waits(sim) || in.keys_pressed.any() || !in.mouse_pressed.empty();
}

std::optional<uint64_t> release_tick_of(const SimState& sim, const app::Key& k) {
  if (k.pressed || !sim.engine.input.keys_held.test(k.code)) return std::nullopt;
  return release_tick_of(sim.engine, sim.key_down_time[k.code], sim.key_down_tick[k.code], k.time);
}

// Every key and button goes up, without a release: the releases that
// waited, and the keys after them (the presses among them counted as had,
// for the game UI's numbering).
void let_go_of_everything(SimState& sim) {
  for (const AppMessage& m : sim.timed_keys)
    if (const auto* k = std::get_if<app::Key>(&m)) sim.last_ui_sequence = std::max(sim.last_ui_sequence, k->sequence);
  sim.timed_release.reset();
  sim.timed_keys.clear();
  sim.button_holds.clear();
  sim.timed_buttons.clear();
  sim.engine.input.clear_held();
}

// The presses held back for the game that has stopped: they would land in
// the editor that takes over, and its camera would fly on a key let go of
// long before. Their releases, harmless, keep their places.
void drop_held_back_presses(SimState& sim) {
  std::erase_if(sim.placed_input, [&](const PlacedInput& p) {
    if (const auto* k = std::get_if<app::Key>(&p.message); k && k->pressed) {
      sim.last_ui_sequence = std::max(sim.last_ui_sequence, k->sequence);
      return true;
    }
    const auto* b = std::get_if<app::MouseButton>(&p.message);
    return b && b->pressed;
  });
}

struct Apply {
  SimState& sim;
  Engine& e = sim.engine;

  void operator()(app::Key& m) {
    sim.last_ui_sequence = std::max(sim.last_ui_sequence, m.sequence);
    if (const std::optional<uint64_t> due = release_tick_of(sim, m)) {
      sim.timed_release.set(m.code);
      sim.release_tick[m.code] = *due;
      return;
    }
    if (m.pressed && !e.input.keys_held.test(m.code)) {
      sim.key_down_time[m.code] = m.time;
      sim.key_down_tick[m.code] = e.tick + 1;
    }
    // Let go in the tick it went down (a tap quicker than the window's
    // frame), or a command's tap: held for this tick, released at its end,
    // so that what reads the key held (the free camera, a script) sees the
    // tap. So does a release after a press of another key or button in
    // this tick, or after such a release.
    if (!m.pressed && (m.tap || a_release_waits_for_the_tick_end(sim)) && e.input.keys_held.test(m.code)) {
      e.pending_key_releases.push_back(m.code);
      sim.release_waiting.set(m.code);
      return;
    }
    e.input.key_event(m.code, m.pressed);
  }
  // A button as a key: held for as long as the window's times say when its
  // press and release came together, and for the tick that took it when
  // let go within it.
  void operator()(app::MouseButton& m) {
    const MouseButton button = button_of(m);
    const MouseCode code = mouse_code(button);
    const bool held = e.input.mouse_held.contains(code);
    if (!m.pressed && held) {
      SimState::ButtonHold& hold = sim.button_holds[code];
      if (const std::optional<uint64_t> due = release_tick_of(e, hold.down_time, hold.down_tick, m.time)) {
        hold.release_tick = *due;
        return;
      }
    }
    if (m.pressed && !held) sim.button_holds[code] = {button, m.time, e.tick + 1, std::nullopt};
    if (!m.pressed && held && (m.tap || a_release_waits_for_the_tick_end(sim))) {
      e.pending_mouse_releases.push_back(button);
      sim.button_release_waiting.insert(code);
      return;
    }
    e.input.mouse_button_event(button, m.pressed);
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
  void operator()(app::FocusLost&) {
    // What was held back still waits: it came after the focus lost, which
    // took its place behind what was held back before it.
    let_go_of_everything(sim);
  }
  void operator()(app::MouseCaptured& m) {
    sim.mouse_captured = m.captured;
    sim.captured_in_tick = sim.captured_in_tick || m.captured;
  }
  void operator()(app::Vr& m) { sim.exchange.vr = std::move(m.input); }
  void operator()(app::Pointer& m) {
    e.input.cursor = m.inside != 0 ? std::optional<Vec2>(Vec2{m.x, m.y}) : std::nullopt;
    e.input.view_aspect = m.aspect;
  }
  void operator()(app::RenderStats& m) { sim.render_stats = std::move(m.stats); }
  void operator()(app::ButtonClicks& m) {
    auto& list = sim.exchange.ui.clicked_buttons;
    list.insert(list.end(), std::make_move_iterator(m.labels.begin()), std::make_move_iterator(m.labels.end()));
    sim.last_ui_sequence = std::max(sim.last_ui_sequence, m.sequence);
  }
  void operator()(app::RoomChatSent& m) { sim.exchange.ui.chat_out.push_back(std::move(m.text)); }
  void operator()(app::Purchase& m) { sim.exchange.ui.purchase_answer = std::move(m.answer); }
  void operator()(app::UiClicks& m) {
    auto& list = e.ui.events;
    list.insert(list.end(), std::make_move_iterator(m.clicks.begin()), std::make_move_iterator(m.clicks.end()));
    sim.last_ui_sequence = std::max(sim.last_ui_sequence, m.sequence);
  }
  void operator()(app::Shadows& m) { e.lighting.environment.shadows = m.on; }
  void operator()(app::Paused& m) {
    // In channel order: the edits sent before the message are in the kept
    // world, those sent after it meet the world put back.
    if (!m.paused && sim.paused) sim.hooks->begin_play(e);
    if (m.paused && m.end_play) sim.hooks->end_play(e, sim.exchange);
    // What the game held goes up as the editor takes over: the editor's
    // free camera reads the keys held, and a key held through F2 would fly
    // it with no button held (its release, which the editor sends, stops
    // it only once it comes).
    if (m.paused && !sim.paused) {
      drop_held_back_presses(sim);
      let_go_of_everything(sim);
    }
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

// The window's input, which keeps its order among itself.
bool is_input(const AppMessage& m) {
  return std::holds_alternative<app::Key>(m) || std::holds_alternative<app::MouseButton>(m) ||
         std::holds_alternative<app::Gamepad>(m) || std::holds_alternative<app::MouseMotion>(m) ||
         std::holds_alternative<app::Wheel>(m) || std::holds_alternative<app::FocusLost>(m);
}

// A change of a key or button released earlier in this tick: applied now,
// its press would not count, the tick having one pressed mark a key.
bool meets_a_change(const SimState& sim, const AppMessage& m) {
  const InputState& in = sim.engine.input;
  if (const auto* k = std::get_if<app::Key>(&m)) {
    if (sim.release_waiting.test(k->code)) return true;
    return in.keys_released.test(k->code) && !sim.released_late.test(k->code);
  }
  if (const auto* b = std::get_if<app::MouseButton>(&m)) {
    const MouseCode code = mouse_code(button_of(*b));
    if (sim.button_release_waiting.contains(code)) return true;
    return in.mouse_released.contains(code) && !sim.button_released_late.contains(code);
  }
  if (const auto* p = std::get_if<app::Gamepad>(&m)) return p->sub == app::Gamepad::Button && in.pad_released.contains(p->code);
  return false;
}

// Whether a button's release waits for its hold.
bool release_timed(const SimState& sim, MouseCode code) {
  const auto hold = sim.button_holds.find(code);
  return hold != sim.button_holds.end() && hold->second.release_tick;
}

// Whether a release of a key or button, or the messages behind it, wait for
// its hold: a focus lost after it waits for them.
bool holds_wait(const SimState& sim) {
  if (sim.timed_release.any() || !sim.timed_keys.empty() || !sim.timed_buttons.empty()) return true;
  return std::ranges::any_of(sim.button_holds, [](const auto& hold) { return hold.second.release_tick.has_value(); });
}

// A focus lost waits for the releases made before it: those let go at the
// tick's end and those that wait for their hold.
bool focus_lost_waits(const SimState& sim, const AppMessage& m) {
  return std::holds_alternative<app::FocusLost>(m) && (a_release_waits(sim) || holds_wait(sim));
}

// Behind a release that waits for its key's hold, the key messages wait
// too; so do the button messages behind a button's.
bool waits_behind_a_release(const SimState& sim, const AppMessage& m) {
  if (const auto* b = std::get_if<app::MouseButton>(&m))
    return !sim.timed_buttons.empty() || release_timed(sim, mouse_code(button_of(*b)));
  const auto* k = std::get_if<app::Key>(&m);
  return k && (!sim.timed_keys.empty() || sim.timed_release.test(k->code));
}

}  // namespace

namespace {

bool is_focus_lost(const AppMessage& m) { return std::holds_alternative<app::FocusLost>(m); }

// Whether a focus lost waits in `held_input`.
bool holds_a_focus_loss(const SimState& sim) { return std::ranges::any_of(sim.held_input, is_focus_lost); }

// With `before_focus_lost`, a message that came before the focus lost
// that waits in `held_input` (one that waited behind a release): it keeps
// its place ahead of it.
void handle_in_order(SimState& sim, AppMessage message, bool before_focus_lost = false) {
  if (is_input(message)) {
    auto at = sim.held_input.end();
    if (before_focus_lost) at = std::ranges::find_if(sim.held_input, is_focus_lost);
    if (at != sim.held_input.begin() || meets_a_change(sim, message) || focus_lost_waits(sim, message)) {
      sim.held_input.insert(at, std::move(message));
      return;
    }
  }
  std::visit(Apply{sim}, message);
}

// The rest of the input's handling, once a change's wait is over.
void take_in(SimState& sim, AppMessage message) {
  // Behind a focus lost that waits, whatever it is.
  if (is_input(message) && holds_a_focus_loss(sim)) {
    sim.held_input.push_back(std::move(message));
    return;
  }
  if (waits_behind_a_release(sim, message)) {
    (std::holds_alternative<app::MouseButton>(message) ? sim.timed_buttons : sim.timed_keys)
        .push_back(std::move(message));
    return;
  }
  handle_in_order(sim, std::move(message));
}

// The tick before which a change that came now is applied: the next, or as
// many after it as whole ticks fit in its wait.
uint64_t placed_tick(const SimState& sim, double wait) {
  const Engine& e = sim.engine;
  const std::optional<double> tick_seconds = wall_tick_seconds(e);
  if (!(wait > 0) || !tick_seconds) return e.tick + 1;
  return e.tick + 1 + uint64_t(std::floor(std::min(wait, kLongestHoldSeconds) / *tick_seconds));
}

// How long a message is held back: a key's, button's, wheel step's or
// motion's wait, else none.
std::optional<double> wait_of(const AppMessage& m) {
  if (const auto* k = std::get_if<app::Key>(&m)) return k->wait;
  if (const auto* b = std::get_if<app::MouseButton>(&m)) return b->wait;
  if (const auto* w = std::get_if<app::Wheel>(&m)) return w->wait;
  if (const auto* v = std::get_if<app::MouseMotion>(&m)) return v->wait;
  return std::nullopt;
}

// What goes with the input before it, having no time of its own: where the
// pointer is and whether the mouse is captured (a drag quicker than the
// window's frame moves with its button held, and the look after a right
// press turns the camera the press captured), and the focus lost (the
// keys held until then go up with the changes made before it, a frame's
// time after the hand made them, not up to a frame early).
bool follows_the_input(const AppMessage& m) {
  return std::holds_alternative<app::Pointer>(m) || std::holds_alternative<app::MouseCaptured>(m) ||
         std::holds_alternative<app::FocusLost>(m);
}

// Held back for the tick `tick`: motion for the tick of the motion before
// it is added to it.
void place(SimState& sim, uint64_t tick, AppMessage message) {
  if (!sim.placed_input.empty() && sim.placed_input.back().tick == tick) {
    auto* before = std::get_if<app::MouseMotion>(&sim.placed_input.back().message);
    const auto* motion = std::get_if<app::MouseMotion>(&message);
    if (before && motion) {
      before->x += motion->x;
      before->y += motion->y;
      before->sequence = std::max(before->sequence, motion->sequence);
      return;
    }
  }
  sim.placed_input.push_back({tick, std::move(message)});
}

}  // namespace

void handle_app_message(SimState& sim, AppMessage message) {
  if (follows_the_input(message) && !sim.placed_input.empty()) {
    sim.placed_input.push_back({sim.placed_input.back().tick, std::move(message)});
    return;
  }
  if (const std::optional<double> wait = wait_of(message)) {
    const uint64_t tick = placed_tick(sim, *wait);
    if (!sim.placed_input.empty() || tick > sim.engine.tick + 1) {
      // Behind the one before it, never ahead.
      const uint64_t after = sim.placed_input.empty() ? 0 : sim.placed_input.back().tick;
      place(sim, std::max(tick, after), std::move(message));
      return;
    }
  }
  take_in(sim, std::move(message));
}

void take_in_command_presses(SimState& sim, std::vector<CommandPress> presses) {
  for (const CommandPress& p : presses) {
    if (const KeyCode* key = std::get_if<KeyCode>(&p.what)) {
      handle_app_message(sim, app::Key{.pressed = p.pressed, .code = *key, .tap = p.tap});
    } else {
      const MouseButton& b = std::get<MouseButton>(p.what);
      handle_app_message(sim, app::MouseButton{.kind = b.kind,
                                               .number = uint16_t(std::min<uint32_t>(b.number, UINT16_MAX)),
                                               .pressed = p.pressed,
                                               .tap = p.tap});
    }
  }
}

void apply_placed_input(SimState& sim) {
  while (!sim.placed_input.empty() && sim.placed_input.front().tick <= sim.engine.tick + 1) {
    AppMessage m = std::move(sim.placed_input.front().message);
    sim.placed_input.pop_front();
    take_in(sim, std::move(m));
  }
}

namespace {

void apply_timed_key_releases(SimState& sim) {
  if (sim.timed_release.none() && sim.timed_keys.empty()) return;
  Engine& e = sim.engine;
  for (std::size_t code = 0; code < sim.timed_release.size(); ++code) {
    if (!sim.timed_release.test(code) || sim.release_tick[code] > e.tick + 1) continue;
    sim.timed_release.reset(code);
    e.input.key_event(KeyCode(code), false);
  }
  while (!sim.timed_keys.empty()) {
    const auto& k = std::get<app::Key>(sim.timed_keys.front());
    if (sim.timed_release.test(k.code)) break;
    AppMessage m = std::move(sim.timed_keys.front());
    sim.timed_keys.pop_front();
    handle_in_order(sim, std::move(m), true);
  }
}

void apply_timed_button_releases(SimState& sim) {
  Engine& e = sim.engine;
  for (auto& [code, hold] : sim.button_holds) {
    if (!hold.release_tick || *hold.release_tick > e.tick + 1) continue;
    hold.release_tick.reset();
    e.input.mouse_button_event(hold.button, false);
  }
  while (!sim.timed_buttons.empty()) {
    const auto& b = std::get<app::MouseButton>(sim.timed_buttons.front());
    if (release_timed(sim, mouse_code(button_of(b)))) break;
    AppMessage m = std::move(sim.timed_buttons.front());
    sim.timed_buttons.pop_front();
    handle_in_order(sim, std::move(m), true);
  }
}

}  // namespace

void apply_timed_releases(SimState& sim) {
  apply_timed_key_releases(sim);
  apply_timed_button_releases(sim);
}

void apply_held_input(SimState& sim) {
  // A release just made to wait for its key's hold keeps the key messages
  // held after it waiting too, where they are: a third tap of the frame
  // would meet its key still held, and its press would be lost. Once the
  // release is made, what waited behind it follows them.
  // A focus lost waits for the releases before it to be made.
  while (!sim.held_input.empty() && !meets_a_change(sim, sim.held_input.front()) &&
         !waits_behind_a_release(sim, sim.held_input.front()) && !focus_lost_waits(sim, sim.held_input.front())) {
    AppMessage m = std::move(sim.held_input.front());
    sim.held_input.pop_front();
    std::visit(Apply{sim}, m);
  }
}

}  // namespace hv::engine
