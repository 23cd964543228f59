// The simulation thread's fixed-step loop: it sleeps on the app channel
// until the next tick is due, applies every message the moment it arrives,
// and at each deadline runs one tick and hands its results to the main
// thread. The schedule is anchored to deadlines, so the average rate stays
// exact; a thread more than 5 periods behind drops the backlog.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "audio/engine/audio_engine.h"
#include "engine/net/agent_port.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_state.h"
#include "platform/os/output.h"
#include "platform/os/thread_priority.h"
#include "platform/threads/named.h"

namespace hv::engine {

namespace {

using Clock = std::chrono::steady_clock;

std::optional<AgentLink> open_agent_channel(uint16_t port, const AgentChannelServe& serve,
                                            const std::shared_ptr<Channel<AppMessage>>& app,
                                            const std::shared_ptr<DebugGate>& gate, const CommandSet& commands) {
  auto report = [&](const std::string& why) {
    err_line("Agent channel could not open port " + std::to_string(port) + ": " + why);
    return std::nullopt;
  };
  Result<net::Listener> listener = net::listen_loopback(port);
  if (!listener) return report(listener.error().message);
  AgentLink link;
  link.requests = std::make_shared<Channel<AgentRequest>>();
  link.address = net::endpoint_text(listener->local);
  // The relay refuses this port from now on.
  set_agent_channel_port(listener->local.port);
  if (!serve) return report("the agent channel server is not part of this build");
  // Queued requests run at once instead of at the next tick. One message
  // on its way is enough: its run takes every request queued before the
  // thread clears the mark, and a request queued after that sends another.
  std::weak_ptr<Channel<AppMessage>> wake_channel = app;
  auto wake = [wake_channel, sent = link.wake_sent] {
    if (sent->exchange(true)) return;
    if (auto channel = wake_channel.lock()) channel->send(app::RunAgentCommands{});
  };
  if (Status started = serve({std::move(*listener), link.requests, wake, gate, &commands}); !started)
    return report(started.error().message);
  out_line("Agent channel: http://" + link.address + "   (GET it for the command list)");
  return link;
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
  // Above normal where the system allows it; an ordinary user may not, and
  // the thread then runs at normal priority.
  set_thread_priority(ThreadPriority::Raised);
  std::unique_ptr<SimHooks> hooks = start.hooks ? std::move(start.hooks) : std::make_unique<SimHooks>();
  if (!start.debug_gate) start.debug_gate = std::make_shared<DebugGate>();
  hooks->open_game(start);

  // The agent channel is open before the world exists, so that a port in
  // use is reported at once.
  std::optional<AgentLink> agent;
  if (start.agent_port)
    agent = open_agent_channel(*start.agent_port, start.agent_server, start.app, start.debug_gate, hooks->commands());

  SimState sim;
  Engine& e = sim.engine;
  e.audio = open_audio_engine(start.audio_output, muted_by_environment());
  sim.debug_gate = start.debug_gate;
  const uint32_t rate = clamp_tick_rate(start.tick_rate);
  set_tick_rate(sim, rate);
  sim.hooks = std::move(hooks);
  sim.app = start.app;
  sim.sim = start.sim;
  sim.agent = std::move(agent);
  sim.settings = start.settings;
  sim.agent_port = start.agent_port;
  sim.tick_rate_given = start.tick_rate;
  sim.mailbox = start.mailbox ? start.mailbox : std::make_shared<FrameMailbox>();
  sim.extraction = std::move(start.extraction);
  sim.paused = sim.stats.paused = start.start_paused;
  sim.app_decides_quit = start.app_decides_quit;

  run_start_pass(sim);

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

    ++count;
    run_tick(sim, count);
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
