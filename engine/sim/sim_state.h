#pragma once
// Layer 5 of the engine, the simulation thread: what it owns (the world,
// the exchange with the main thread, the replies that come later, the
// debugger gate) and the operations of its loop; what the program entry
// hands it to start is in sim_start.h. The thread owns the world; every other thread reaches it only
// through app messages and engine commands.

#include <array>
#include <atomic>
#include <bitset>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/commands/dispatch.h"
#include "engine/core/engine.h"
#include "engine/sim/app_message.h"
#include "engine/sim/debug_gate.h"
#include "engine/sim/frame_extraction.h"
#include "engine/sim/recording.h"
#include "engine/sim/sim_exchange.h"
#include "engine/sim/sim_hooks.h"
#include "engine/sim/sim_message.h"
#include "engine/sim/sim_start.h"
#include "engine/sim/sim_stats.h"
#include "platform/threads/channel.h"

namespace hv::engine {

class FrameMailbox;
struct GameUiView;

struct AgentLink {
  std::shared_ptr<Channel<AgentRequest>> requests;
  std::string address;  // 127.0.0.1:port as bound
  // Set while a message to run the queued requests is on its way, so that
  // requests sent meanwhile ride on it instead of sending one each.
  std::shared_ptr<std::atomic<bool>> wake_sent = std::make_shared<std::atomic<bool>>(false);
};

// A message of the window's input held back until the tick it belongs to.
struct PlacedInput {
  uint64_t tick = 0;  // applied before this tick runs
  AppMessage message;
};

struct SimState {
  Engine engine;
  MainExchange exchange;
  // Requests whose handler answers later, each with its answer's channel.
  std::vector<PendingReply> pending_replies;
  // What agent-channel commands changed, for the main thread with the
  // tick's other updates: a note sent per command would wake a main thread
  // waiting on its channel once per command.
  std::vector<ActivityNote> command_effects;
  std::shared_ptr<DebugGate> debug_gate = std::make_shared<DebugGate>();
  // The thread that made the state, the only one that may touch it.
  std::thread::id thread = std::this_thread::get_id();
  std::unique_ptr<SimHooks> hooks;
  std::shared_ptr<Channel<AppMessage>> app;
  std::shared_ptr<Channel<SimMessage>> sim;
  std::chrono::steady_clock::time_point window_start;
  std::optional<AgentLink> agent;
  SimSettings settings;
  std::optional<uint16_t> agent_port;
  uint32_t tick_rate_given = 60;
  std::vector<TickSample> samples;
  SimStats stats;
  std::shared_ptr<FrameMailbox> mailbox;
  std::shared_ptr<const FrameExtraction> extraction;  // from the start record
  std::vector<PosedSlot> posed_slots;                  // the publication's, kept from tick to tick
  FrameInfo render_stats;  // from the RenderStats message
  std::optional<Recording> recording;  // the running `record` command, at most one
  uint64_t last_mouse_sequence = 0;
  uint64_t last_ui_sequence = 0;  // of the game UI's clicks and key presses had
  double next_poll_at = 0;  // engine time of the next file poll while paused
  // The clock's anchor: engine time counts the ticks since `time_origin_tick`
  // on from `time_origin`. `time_written` is the time the last tick set; a
  // different time found at the next tick was set from outside (a load, a
  // rollback) and becomes the new anchor.
  float time_origin = 0;
  uint64_t time_origin_tick = 0;
  float time_written = 0;
  // The window's input that would have met a change of the same key or
  // button earlier in this tick (a second tap within one tick), with all
  // the input that came after it: the next ticks take it, a tap at most
  // each, so that taps faster than the ticks each count as a press. A
  // focus lost while a release of what came before it still waits (for its
  // tick's end, or for its hold) waits here until that release is made,
  // and what comes after it waits behind it: a key let go just before the
  // focus went is then released, and held as long as it was.
  std::deque<AppMessage> held_input;
  // Keys let go in the tick they went down (a tap quicker than the window's
  // frame): the release waits for the tick's end, so the key is held for
  // one tick, and what came after it for the key waits with it.
  std::bitset<256> release_waiting;
  // Those keys once the release is in, at the next tick's start: a press
  // may follow it in that tick, as it would have in the tick before.
  std::bitset<256> released_late;
  // Each key's last press: the window's time of it, and the tick that took
  // it first. A release that came with it in one slow frame waits until the
  // key has been held for as many ticks as the window's times say it was
  // (`timed_release`, let go before the tick `release_tick`); the key
  // messages after it wait in `timed_keys`, the rest of the input goes on.
  std::array<double, 256> key_down_time{};
  std::array<uint64_t, 256> key_down_tick{};
  std::bitset<256> timed_release;
  std::array<uint64_t, 256> release_tick{};
  std::deque<AppMessage> timed_keys;
  // The mouse buttons as the keys, by their codes: those let go in the tick
  // they went down (`release_waiting`, `released_late`), each one's last
  // press with its release that waits for its hold, and the button
  // messages that wait behind such a release.
  std::set<MouseCode> button_release_waiting, button_released_late;
  struct ButtonHold {
    MouseButton button;
    double down_time = 0;
    uint64_t down_tick = 0;
    std::optional<uint64_t> release_tick;  // let go before this tick
  };
  std::map<MouseCode, ButtonHold> button_holds;
  std::deque<AppMessage> timed_buttons;
  // The window's key, button, wheel and motion changes held back by their
  // wait (`app::Key::wait` and the others'), in the order they came, before
  // everything else the input's handling does with them; what the window
  // sends of its input after one (the pointer's place and the mouse's
  // capture among it) waits behind it, never ahead.
  std::deque<PlacedInput> placed_input;
  bool mouse_captured = false;
  // Whether the mouse was captured at any moment since the last tick: the
  // motion captured then turns the camera though a quick look let go again
  // before this tick (its press, motion and release came together).
  bool captured_in_tick = false;
  bool paused = false;
  bool physics_debug = false;
  bool quit = false;
  bool app_decides_quit = false;  // from the start record
  // The game UI view the last frame carried, shared while nothing changes.
  std::shared_ptr<const GameUiView> game_ui;
};


// What the thread runs, also run by a play-test without the thread (so both
// tick alike). The step length and its budgets for `rate` ticks a second.
void set_tick_rate(SimState& sim, uint32_t rate);
// Before the first tick: the game's start (hooks' load_game), the first
// physics step, the updates published and the first frame filled.
void run_start_pass(SimState& sim);
// Tick number `tick`: its commands and deferred answers, then a playing or
// a paused tick, the input's end of tick, the statistics, and the updates
// published. The caller fills the frame, if it has a window to feed.
void run_tick(SimState& sim, uint64_t tick);

// The tick rate clamped to 10..1000.
uint32_t clamp_tick_rate(uint32_t given);
// Seconds per tick at a time scale; nothing when it cannot be represented.
std::optional<std::chrono::steady_clock::duration> tick_period(uint32_t tick_rate, float time_scale);
// The deadline after a tick that was due at `deadline`: late ticks run back
// to back until caught up, but beyond 5 periods behind the backlog is
// dropped and counted.
struct NextTick {
  std::chrono::steady_clock::time_point deadline;
  uint64_t dropped = 0;
};
NextTick schedule_next(std::chrono::steady_clock::time_point deadline,
                       std::chrono::steady_clock::duration period,
                       std::chrono::steady_clock::time_point now);
// HALVERN_MUTE is exactly "1".
bool muted_by_environment();

// Applies an app message as it comes off the channel; a key, button, wheel
// or motion change with a wait waits for its tick in `placed_input`, and
// input that would meet an earlier change of its key or button in this
// tick waits in `held_input`.
void handle_app_message(SimState& sim, AppMessage message);
// The presses and releases a key or mouse command made, taken in as the
// window's input is, in their order and behind what waits of it.
void take_in_command_presses(SimState& sim, std::vector<CommandPress> presses);
// After a tick's end of input: what waits in `held_input` up to the next
// change that would meet another.
void apply_held_input(SimState& sim);
// After a tick: the releases whose keys and buttons have now been held as
// long as they were, then the messages that waited behind them.
void apply_timed_releases(SimState& sim);
// After a tick, last: the changes held back for the next tick.
void apply_placed_input(SimState& sim);

void publish_tick_updates(SimState& sim);
// The held command effects go to the main thread now; the tick's
// publication sends them, and so does a command pass once this many wait.
inline constexpr size_t kMostHeldCommandEffects = 256;
void send_command_effects(SimState& sim);
void fill_render_frame(SimState& sim);
// Commands run only on the thread that owns the state.
inline void assert_sim_thread(const SimState& sim) {
  assert(sim.thread == std::this_thread::get_id() && "the simulation state is touched from another thread");
  (void)sim;
}

void dispatch_agent_command(SimState& sim, AgentRequest request);
void run_queued_commands(SimState& sim);
// One named command: help, the game's table, then the engine's. With
// `later`, the game answers on that channel.
struct RoutedCommand {
  EngineCommandResult result;
  std::optional<DeferredReply> later;
};
RoutedCommand route_command(SimState& sim, const FrameInfo& frame, std::string_view name, const json::Value& args);
// The edit-mode sentence in the reply of a command whose row asks for it,
// while the game is paused.
void add_edit_mode_notice(json::Value& result, const CommandRow* row, bool paused);
// Replies the deferred requests whose answer arrived or whose answerer is gone.
void answer_pending_requests(SimState& sim);

}  // namespace hv::engine
