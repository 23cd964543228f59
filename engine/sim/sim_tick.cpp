// The simulation's start pass and one tick, shared by the simulation
// thread and the headless run of a play-test, so that both advance the
// world through the same steps in the same order. Neither waits, reads the
// app channel or fills a frame after the tick: that is the caller's.

#include <cmath>

#include "engine/camera/fly_camera.h"
#include "engine/core/audio_tick.h"
#include "engine/core/net_tick.h"
#include "engine/core/sky_effects_tick.h"
#include "engine/core/terrain_tick.h"
#include "engine/core/world_tick.h"
#include "engine/physics/player_controller.h"
#include "engine/sim/sim_state.h"

namespace hv::engine {

namespace {

using Clock = std::chrono::steady_clock;

float ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<float, std::milli>(b - a).count();
}

// The orbit of the bench option: 30 m out, 10 m up, looking at the origin.
void bench_orbit(Camera& camera, float t) {
  camera.position = {30 * std::cos(0.3f * t), 10, 30 * std::sin(0.3f * t)};
  const Vec3 d = normalize(-camera.position);
  camera.yaw = std::atan2(-d.x, -d.z);
  camera.pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f));
}

void update_statistics(SimState& sim, const TickSample& sample, Clock::time_point now) {
  SimStats& s = sim.stats;
  if (sample[0] > s.worst[0]) {
    s.worst = sample;
    s.worst_at = sim.engine.time;
  }
  s.last = sample;
  ++s.window_ticks;
  sim.samples.push_back(sample);
  const double elapsed = std::chrono::duration<double>(now - sim.window_start).count();
  if (elapsed < 1.0) return;
  const size_t n = sim.samples.size();
  s.ticks_per_second = static_cast<float>(static_cast<double>(n) / elapsed);
  TickSample sum{};
  float max = 0;
  for (const TickSample& t : sim.samples) {
    for (size_t i = 0; i < sum.size(); ++i) sum[i] += t[i];
    max = std::max(max, t[0]);
  }
  const float d = static_cast<float>(std::max<size_t>(n, 1));
  s.tick_mean = sum[0] / d;
  for (size_t i = 0; i < s.means.size(); ++i) s.means[i] = sum[i + 1] / d;
  s.tick_max = max;
  s.window_ticks = 0;
  sim.samples.clear();
  sim.window_start = now;
}

}  // namespace

void set_tick_rate(SimState& sim, uint32_t rate) {
  Engine& e = sim.engine;
  const float dt = 1.0f / static_cast<float>(rate);
  // A new rate counts on from the time reached, not from tick 0.
  sim.time_origin = e.time;
  sim.time_origin_tick = e.tick;
  sim.time_written = e.time;
  e.seconds_per_tick = dt;
  e.terrain_budget_ms = 0.2f * dt * 1000.0f;
  sim.window_start = Clock::now();
  sim.stats.tick_rate = rate;
  sim.stats.time_scale = 1.0f;
}

void run_start_pass(SimState& sim) {
  Engine& e = sim.engine;
  // The game goes into the world; crash reports go to its project.
  sim.hooks->load_game(e, sim.exchange);
  sim.hooks->set_crash_report_folder(e.project_root);

  // The first frame exists before the first tick.
  e.physics.sync_and_step(e.entities, e.mesh_shapes);
  e.world_stepped = true;
  publish_tick_updates(sim);
  fill_render_frame(sim);
}

void run_tick(SimState& sim, uint64_t tick) {
  Engine& e = sim.engine;
  const float dt = e.seconds_per_tick;

  // A recording's picture is due or pending: the game holds, its clock
  // with it, and only commands and the recording's step run.
  if (recording_holds(sim.recording)) {
    ++sim.time_origin_tick;
    run_queued_commands(sim);
    answer_pending_requests(sim);
    step_recording(sim.recording, e, sim.exchange.screenshot_requests);
    publish_tick_updates(sim);
    return;
  }

  // Count: time is a product from the anchor, not a running sum. A time set
  // since the last tick (a save loaded, a rollback) is the new anchor.
  if (e.time != sim.time_written) {
    sim.time_origin = e.time;
    sim.time_origin_tick = e.tick;
  }
  e.tick = tick;
  e.time = sim.time_origin + static_cast<float>(tick - sim.time_origin_tick) * dt;
  sim.time_written = e.time;

  // Commands.
  const Clock::time_point tick_start = Clock::now();
  run_queued_commands(sim);
  answer_pending_requests(sim);
  const Clock::time_point commands_end = Clock::now();

  // --bench flies the camera around the origin.
  if (sim.settings.bench) bench_orbit(e.camera, e.time);

  float update_ms = 0;
  float audio_ms = 0;
  TickTimes times;
  // The captured motion turns the camera, also a quick look's let go again.
  const bool looks = sim.mouse_captured || sim.captured_in_tick;
  if (!sim.paused) {
    // Movement.
    if (!sim.settings.bench) {
      if (!e.camera.walk) {
        e.physics.remove_player_body();
        apply_move_actions(e.camera, e.input, dt, looks);
      } else if (!e.terrain.pending()) {
        move_player_character(e.physics, e.camera, e.input, dt, looks);
      }
    }
    // What the relay brought since the last playing tick; paused ticks
    // leave it queued.
    poll_network(e);
    // This tick's scripts draw the game UI anew.
    GameUiExchange& ui = sim.exchange.ui;
    ui.ui_lines.clear();
    ui.buttons.clear();
    ui.title.clear();
    // The terrain, then the physics sync of what commands changed, then
    // the game.
    const Clock::time_point update_start = Clock::now();
    update_terrain(e, false);
    e.physics.sync_and_step(e.entities, e.mesh_shapes);
    e.world_stepped = true;
    sim.hooks->game_tick(e, sim.exchange);
    // The game's scripts read this tick's clicks; they go to the event log
    // and are gone before the next tick.
    e.event_log.push_ui_events(e.ui.events, e.tick);
    e.ui.events.clear();
    ui.clicked_buttons.clear();
    ui.chat_out.clear();
    ui.purchase_answer.reset();
    update_ms = ms_between(update_start, Clock::now());
    // The world's systems step.
    times = tick_world(e);
    const Clock::time_point audio_start = Clock::now();
    step_audio(e);
    audio_ms = ms_between(audio_start, Clock::now());
  } else {
    // The free camera moves, the terrain follows it, then the sky.
    apply_move_actions(e.camera, e.input, dt, looks);
    update_terrain(e, true);
    update_paused_sky(e);
    if (e.time >= sim.next_poll_at && sim.hooks->watches_files()) {
      sim.next_poll_at = e.time + 0.5;
      sim.hooks->poll_file_changes(e, sim.exchange);
    }
  }

  // Every tick.
  e.input.end_tick();
  sim.captured_in_tick = sim.mouse_captured;
  apply_deferred_releases(e.input, e.pending_key_releases, e.pending_mouse_releases, e.pending_pad_releases);
  sim.released_late = std::exchange(sim.release_waiting, {});
  sim.button_released_late = std::exchange(sim.button_release_waiting, {});
  apply_held_input(sim);
  apply_timed_releases(sim);
  apply_placed_input(sim);
  const Clock::time_point tick_end = Clock::now();

  update_statistics(sim,
                    {ms_between(tick_start, tick_end), ms_between(tick_start, commands_end), update_ms,
                     times.physics_ms, times.ai_ms, times.nav_ms, times.animation_ms, audio_ms},
                    tick_end);
  sim.stats.paused = sim.paused;
  sim.stats.time_scale = e.time_scale;
  step_recording(sim.recording, e, sim.exchange.screenshot_requests);
  publish_tick_updates(sim);
}

}  // namespace hv::engine
