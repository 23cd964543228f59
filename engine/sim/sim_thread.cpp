// The simulation thread's fixed-step loop: it sleeps on the app channel
// until the next tick is due, applies every message the moment it arrives,
// and at each deadline runs one tick and hands its results to the main
// thread. The schedule is anchored to deadlines, so the average rate stays
// exact; a thread more than 5 periods behind drops the backlog.

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/camera/fly_camera.h"
#include "engine/core/sky_effects_tick.h"
#include "engine/core/world_tick.h"
#include "engine/physics/player_controller.h"
#include "engine/sim/sim_state.h"
#include "platform/core/output.h"
#include "platform/threads/named.h"

namespace hv::engine {

namespace {

using Clock = std::chrono::steady_clock;

float ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<float, std::milli>(b - a).count();
}

void raise_priority() {
  // Above normal where the system allows it; an ordinary user may not, and
  // the thread then runs at normal priority.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  (void)setpriority(PRIO_PROCESS, tid, -5);
}

std::optional<AgentLink> open_agent_channel(uint16_t port, const AgentChannelServe& serve,
                                            const std::shared_ptr<Channel<AppMessage>>& app,
                                            const std::shared_ptr<DebugGate>& gate) {
  auto report = [&](const std::string& why) {
    err_line("Agent channel could not open port " + std::to_string(port) + ": " + why);
    return std::nullopt;
  };
  Result<net::Listener> listener = net::listen_loopback(port);
  if (!listener) return report(listener.error().message);
  AgentLink link;
  link.requests = std::make_shared<Channel<AgentRequest>>();
  link.address = net::endpoint_text(listener->local);
  if (!serve) return report("the agent channel server is not part of this build");
  // Queued requests run at once instead of at the next tick.
  std::weak_ptr<Channel<AppMessage>> wake_channel = app;
  auto wake = [wake_channel] {
    if (auto channel = wake_channel.lock()) channel->send(app::RunAgentCommands{});
  };
  if (Status started = serve({std::move(*listener), link.requests, wake, gate}); !started)
    return report(started.error().message);
  out_line("Agent channel: http://" + link.address + "   (GET it for the command list)");
  return link;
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

uint32_t clamp_tick_rate(uint32_t given) { return std::clamp<uint32_t>(given, 10, 1000); }

std::optional<Clock::duration> tick_period(uint32_t tick_rate, float time_scale) {
  const double seconds = 1.0 / (static_cast<double>(tick_rate) * static_cast<double>(time_scale));
  if (!(seconds > 0) || !std::isfinite(seconds) || seconds > 1e9) return std::nullopt;
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  if (period.count() <= 0) return std::nullopt;
  return period;
}

NextTick schedule_next(Clock::time_point deadline, Clock::duration period, Clock::time_point now) {
  const Clock::time_point next = deadline + period;
  if (now > next + 5 * period) {
    const double behind = std::chrono::duration<double>(now - next).count() /
                          std::chrono::duration<double>(period).count();
    const uint64_t dropped = behind >= 1.8e19 ? std::numeric_limits<uint64_t>::max()
                                              : static_cast<uint64_t>(std::floor(behind));
    return {now, dropped};
  }
  return {next, 0};
}

bool muted_by_environment() {
  const char* v = std::getenv("HALVERN_MUTE");
  return v && std::string_view(v) == "1";
}

std::thread start_sim_thread(SimStart start) {
  return spawn_named("halvern-sim", [start = std::move(start)]() mutable { sim_thread_main(std::move(start)); });
}

void sim_thread_main(SimStart start) {
  raise_priority();
  std::unique_ptr<SimHooks> hooks = start.hooks ? std::move(start.hooks) : std::make_unique<SimHooks>();
  if (!start.debug_gate) start.debug_gate = std::make_shared<DebugGate>();
  hooks->open_game(start);

  // The agent channel is open before the world exists, so that a port in
  // use is reported at once.
  std::optional<AgentLink> agent;
  if (start.agent_port)
    agent = open_agent_channel(*start.agent_port, start.agent_server, start.app, start.debug_gate);

  SimState sim;
  Engine& e = sim.engine;
  e.audio = audio::AudioEngine::silent(muted_by_environment() ? "muted by HALVERN_MUTE"
                                                              : "no audio output in this build");
  sim.debug_gate = start.debug_gate;
  const uint32_t rate = clamp_tick_rate(start.tick_rate);
  const float dt = 1.0f / static_cast<float>(rate);
  e.seconds_per_tick = dt;
  e.terrain_budget_ms = 0.2f * dt * 1000.0f;
  sim.hooks = std::move(hooks);
  sim.app = start.app;
  sim.sim = start.sim;
  sim.window_start = Clock::now();
  sim.agent = std::move(agent);
  sim.settings = start.settings;
  sim.agent_port = start.agent_port;
  sim.tick_rate_given = start.tick_rate;
  sim.stats.tick_rate = rate;
  sim.stats.time_scale = 1.0f;
  sim.mailbox = start.mailbox ? start.mailbox : std::make_shared<FrameMailbox>();

  // The game goes into the world; crash reports go to its project.
  sim.hooks->load_game(e, sim.exchange);
  sim.hooks->set_crash_report_folder(e.project_root);

  // The first frame exists before the first tick.
  e.physics.sync_and_step(e.entities, e.mesh_shapes);
  e.world_stepped = true;
  publish_tick_updates(sim);
  fill_render_frame(sim);

  Clock::time_point deadline = Clock::now();
  std::optional<Clock::duration> period;
  float period_scale = std::numeric_limits<float>::quiet_NaN();
  uint64_t count = 0;
  while (!sim.quit) {
    // The period follows the time scale.
    if (!(e.time_scale == period_scale)) {
      period_scale = e.time_scale;
      period = tick_period(rate, e.time_scale);
      if (period) {
        const float ms = std::chrono::duration<float, std::milli>(*period).count();
        e.planning_cap_ms = ms;
        e.terrain_budget_ms = 0.2f * ms;
      }
    }
    // Wait, applying messages as they come.
    bool disconnected = false;
    while (!sim.quit && (!period || Clock::now() < deadline)) {
      std::optional<AppMessage> m = period ? sim.app->recv_until(deadline) : sim.app->recv();
      if (!m) {
        if (sim.app->closed()) disconnected = true;
        break;
      }
      handle_app_message(sim, std::move(*m));
    }
    if (sim.quit || disconnected) break;
    // Whatever else arrived by the deadline.
    while (std::optional<AppMessage> m = sim.app->try_recv()) {
      handle_app_message(sim, std::move(*m));
      if (sim.quit) break;
    }
    if (sim.quit || sim.app->closed()) break;

    // Count: time is a product, not a running sum.
    ++count;
    e.tick = count;
    e.time = static_cast<float>(count) * dt;

    // Commands.
    const Clock::time_point tick_start = Clock::now();
    run_queued_commands(sim);
    answer_pending_requests(sim);
    const Clock::time_point commands_end = Clock::now();

    // --bench flies the camera around the origin.
    if (sim.settings.bench) bench_orbit(e.camera, e.time);

    float update_ms = 0;
    TickTimes times;
    if (!sim.paused) {
      // Movement.
      if (!sim.settings.bench) {
        if (!e.camera.walk) {
          e.physics.remove_player_body();
          apply_move_actions(e.camera, e.input, dt, sim.mouse_captured);
        } else if (!e.terrain.pending()) {
          move_player_character(e.physics, e.camera, e.input, dt, sim.mouse_captured);
        }
      }
      // This tick's scripts draw the game UI anew.
      GameUiExchange& ui = sim.exchange.ui;
      ui.ui_lines.clear();
      ui.buttons.clear();
      ui.title.clear();
      // The physics sync of what commands changed, then the game.
      const Clock::time_point update_start = Clock::now();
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
    } else {
      update_paused_sky(e);
      apply_move_actions(e.camera, e.input, dt, sim.mouse_captured);
      if (e.time >= sim.next_poll_at && sim.hooks->watches_files()) {
        sim.next_poll_at = e.time + 0.5;
        sim.hooks->poll_file_changes(e, sim.exchange);
      }
    }

    // Every tick.
    e.input.end_tick();
    apply_deferred_releases(e.input, e.pending_key_releases, e.pending_mouse_releases, e.pending_pad_releases);
    const Clock::time_point tick_end = Clock::now();

    // No mixer runs on this thread in this build, so the audio share is 0.
    update_statistics(sim,
                      {ms_between(tick_start, tick_end), ms_between(tick_start, commands_end), update_ms,
                       times.physics_ms, times.ai_ms, times.nav_ms, times.animation_ms, 0.0f},
                      tick_end);
    sim.stats.paused = sim.paused;
    sim.stats.time_scale = e.time_scale;
    publish_tick_updates(sim);
    fill_render_frame(sim);

    // Schedule.
    if (period) {
      const NextTick next = schedule_next(deadline, *period, Clock::now());
      sim.stats.dropped_ticks += next.dropped;
      deadline = next.deadline;
    }
  }

  // Exit: a script stopped at a breakpoint is let go, then everything the
  // thread holds is dropped; the main thread sees the channels close.
  sim.debug_gate->release();
  sim.hooks.reset();
  if (sim.agent) {
    // Requests still queued are dropped unanswered, which their senders see
    // at once; the server holds the channel for as long as it runs.
    sim.agent->requests->close();
    while (sim.agent->requests->try_recv()) {
    }
  }
  sim.sim->close();
  sim.app->close();
  sim.mailbox.reset();
}

}  // namespace hv::engine
