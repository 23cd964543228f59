/*
 * Builds one JSON reply from figures gathered elsewhere: FrameInfo for the window, SimStats for
 * the ticks, and sizes read straight from the Engine. profile_report fills one object per block
 * and moves each into the reply; it takes its inputs as const and keeps nothing between calls.
 * Times go through two_decimals, which gives null for NaN and infinity because JSON has no way to
 * write them.
 */
#include "engine/sim/profile_report.h"

#include <cmath>
#include <iterator>
#include <string_view>

#include "audio/engine/audio_engine.h"
#include "engine/core/engine.h"
#include "engine/net/net_session.h"
#include "platform/threads/pool.h"

namespace hv::engine {

namespace {

// A rate of 59.6 is given as 60; NaN or infinity becomes null.
json::Value whole_or_null(double value) {
  if (!std::isfinite(value)) return json::Value();
  return json::Value(std::round(value));
}

// Divides by 1,048,576 and rounds to the nearest whole: 1,572,864 bytes is 1.5 and gives 2, while
// anything under half a unit gives 0.
json::Value whole_mib(uint64_t bytes) {
  return json::Value(std::round(static_cast<double>(bytes) / (1024.0 * 1024.0)));
}

// The parts of a tick after the whole: commands, update, physics, AI,
// navigation, animation, audio, the order of a TickSample.
constexpr std::string_view kTickPartKeys[] = {"commands_ms", "update_ms",    "physics_ms", "ai_ms",
                                              "nav_ms",      "animation_ms", "audio_ms"};

json::Value worst_tick_block(const SimStats& t) {
  json::Value w = json::Value::object();
  w.set("at_s", two_decimals(t.worst_at));
  w.set("ms", two_decimals(t.worst[0]));
  // worst[0] is the whole tick, so part i sits at i + 1: commands_ms reads worst[1] and audio_ms
  // reads worst[7]. The order of the keys must match the order of the values.
  for (std::size_t i = 0; i < std::size(kTickPartKeys); ++i) w.set(kTickPartKeys[i], two_decimals(t.worst[i + 1]));
  return w;
}

}  // namespace

// For example 0.125 becomes 12.5, rounds to 13 and gives 0.13.
json::Value two_decimals(float value) {
  const double v = static_cast<double>(value);
  if (!std::isfinite(v)) return json::Value();
  return json::Value(std::round(v * 100.0) / 100.0);
}

json::Value profile_report(const Engine& engine, const FrameInfo& status, const SimStats& ticks,
                           const std::optional<ProcessMemory>& memory) {
  json::Value out = json::Value::object();

  json::Value render = json::Value::object();
  // The named parts start at index 1; index 0 is not reported.
  const std::array<float, 9>& avg = status.frame_averages;
  json::Value cpu = json::Value::object();
  cpu.set("blend", two_decimals(avg[1]));
  cpu.set("scene", two_decimals(avg[2]));
  cpu.set("ui", two_decimals(avg[3]));
  cpu.set("record", two_decimals(avg[4]));
  cpu.set("submit", two_decimals(avg[5]));
  cpu.set("gpu_wait", two_decimals(avg[6]));
  cpu.set("events", two_decimals(avg[7]));
  cpu.set("receive", two_decimals(avg[8]));
  render.set("cpu_ms", std::move(cpu));
  const FrameSummary& s = status.frame_summary;
  render.set("fps", whole_or_null(s.fps));
  render.set("frame_ms", two_decimals(s.mean_ms));
  render.set("max_ms", two_decimals(s.max_ms));
  render.set("p50_ms", two_decimals(s.p50_ms));
  render.set("p99_ms", two_decimals(s.p99_ms));
  render.set("gpu", status.gpu);
  render.set("window", json::Value::array({status.window_width, status.window_height}));
  out.set("render", std::move(render));

  json::Value sim = json::Value::object();
  sim.set("tick_ms", two_decimals(ticks.tick_mean));
  sim.set("tick_max_ms", two_decimals(ticks.tick_max));
  // means holds the parts alone, with no whole tick in front, so the index is not shifted as it is
  // in worst_tick_block.
  for (std::size_t i = 0; i < std::size(kTickPartKeys); ++i) sim.set(kTickPartKeys[i], two_decimals(ticks.means[i]));
  sim.set("ticks_per_second", two_decimals(ticks.ticks_per_second));
  sim.set("dropped_ticks", ticks.dropped_ticks);
  sim.set("paused", ticks.paused);
  sim.set("tick_rate", ticks.tick_rate);
  // Given unrounded, so a scale of 0.001 does not show as 0.
  sim.set("time_scale", std::isfinite(ticks.time_scale) ? json::Value(ticks.time_scale) : json::Value());
  sim.set("worst_tick", worst_tick_block(ticks));
  out.set("simulation", std::move(sim));

  json::Value world = json::Value::object();
  world.set("bodies", engine.physics.body_count());
  world.set("entities", engine.entities.size());
  world.set("meshes", engine.mesh_shapes.size());
  world.set("sounds_playing", engine.audio.playing.size());
  out.set("world", std::move(world));

  out.set("network", relay_state_table(engine.net));

  json::Value mem = json::Value::object();
  mem.set("physical", memory ? whole_mib(memory->resident) : json::Value());
  mem.set("virtual", memory ? whole_mib(memory->virtual_size) : json::Value());
  out.set("memory_mb", std::move(mem));

  out.set("hardware", status.hardware);

  json::Value threads = json::Value::object();
  const ThreadBudget& budget = thread_budget();
  // The pool pointer can be null; that is reported as 0 threads.
  WorkerPool* background = background_pool();
  threads.set("background_pool", background ? background->threads() : 0);
  threads.set("cores", budget.processors);
  threads.set("gi_pool", budget.gi);
  threads.set("render_pool", existing_render_pool_threads());
  threads.set("worker_pool", global_pool().threads());
  out.set("threads", std::move(threads));
  return out;
}

}  // namespace hv::engine
