// The cost of one ray as scripts cast it, through the `raycast` global from
// a Luau loop (arguments read, the world searched, the hit table made),
// against the same rays through the engine's `raycast` command (its handler
// and reply, the request already parsed). The world: 10,000 entities with
// box, sphere and capsule colliders, static, dynamic and sensor, spread
// over a 256 m terrain. The counter `per_ray` is the time of one ray; the
// goal is the global at most the command's cost per ray. The bare world
// query shows what both share, and an interleaved run reports the ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/commands/dispatch.h"
#include "engine/core/engine.h"
#include "engine/physics/heightfield.h"
#include "engine/physics/world_queries.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_edit.h"
#include "play/api/api_registry.h"
#include "play/script/hook_calls.h"
#include "play/script/script_host.h"
#include "play/script/script_loading.h"
#include "play/script/world_lending.h"
#include "bench/bench_size.h"
#include "bench/cpu_clock.h"

namespace {

using hv::luau::Value;
using hv::engine::Vec3;

const int kEntities = hv::bench::size(10'000, 50);
const int kRays = hv::bench::size(1'000, 10);

constexpr const char* kSource = R"(
local origins, dirs = {}, {}
function add_ray(ox, oy, oz, dx, dy, dz)
  table.insert(origins, vec3(ox, oy, oz))
  table.insert(dirs, vec3(dx, dy, dz))
end
function cast_all()
  local hits = 0
  for i = 1, #origins do
    if raycast(origins[i], dirs[i], 400) then hits += 1 end
  end
  return hits
end
)";

struct Ray {
  Vec3 origin, dir;
};

struct World {
  hv::engine::Engine engine;
  hv::play::ScriptHost host{hv::play::api::script_api()};
  std::vector<Ray> rays;
  std::vector<hv::json::Value> commands;

  World() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> across(-120, 120), up(0, 20), unit(-1, 1), size(0.3f, 3);
    auto grid = std::make_shared<hv::engine::HeightGrid>();
    grid->samples = 257;
    grid->heights.resize(257 * 257);
    for (uint32_t z = 0; z < 257; ++z)
      for (uint32_t x = 0; x < 257; ++x) grid->heights[z * 257 + x] = 2 * std::sin(float(x) * 0.05f) * std::cos(float(z) * 0.07f);
    engine.terrain.configured = true;
    engine.terrain.desc = hv::engine::TerrainDesc{};
    hv::engine::install_terrain_heights(engine.terrain, grid, std::nullopt);

    const char* meshes[] = {"cube", "sphere", "capsule"};
    for (int i = 0; i < kEntities; ++i) {
      hv::engine::EntityRecord r;
      r.mesh = *engine.asset_names.find_mesh(meshes[i % 3]);
      r.position = {across(rng), 2 + up(rng), across(rng)};
      const float s = size(rng);
      r.scale = {s, s, s};
      r.body = i % 5 == 0 ? hv::engine::BodyKind::Dynamic : hv::engine::BodyKind::Static;
      r.sensor = i % 7 == 0;
      engine.entities.insert("thing" + std::to_string(i), r);
    }
    engine.physics.sync_and_step(engine.entities, engine.mesh_shapes);

    if (!hv::play::instrument_chunk(host, "scripts/bench.luau", kSource)) std::abort();
    for (int i = 0; i < kRays; ++i) {
      Ray ray{{across(rng), 30 + up(rng), across(rng)}, {unit(rng) * 0.5f, -1, unit(rng) * 0.5f}};
      rays.push_back(ray);
      Value args[] = {Value::number(ray.origin.x), Value::number(ray.origin.y), Value::number(ray.origin.z),
                      Value::number(ray.dir.x),    Value::number(ray.dir.y),    Value::number(ray.dir.z)};
      if (!hv::play::run_hook_with_debug(host, "scripts/bench.luau", "add_ray", Value(), args)) std::abort();
      hv::json::Value command = hv::json::Value::object();
      command.set("cmd", "raycast");
      command.set("from", hv::json::Value::array({ray.origin.x, ray.origin.y, ray.origin.z}));
      command.set("dir", hv::json::Value::array({ray.dir.x, ray.dir.y, ray.dir.z}));
      command.set("max", 400);
      commands.push_back(std::move(command));
    }
  }
};

World& world() {
  static World w;
  return w;
}

void per_ray(benchmark::State& state) {
  state.counters["per_ray"] = benchmark::Counter(double(state.iterations()) * double(kRays),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One pass of every ray through the global; false with the error set.
bool global_pass(benchmark::State& state, World& w) {
  auto r = hv::play::run_hook_with_debug(w.host, "scripts/bench.luau", "cast_all", Value(), {});
  if (!r) state.SkipWithError(r.error().text().c_str());
  benchmark::DoNotOptimize(r);
  return bool(r);
}

// One pass of every ray through the command, its reply made.
bool command_pass(benchmark::State& state, World& w) {
  const hv::engine::FrameInfo frame;
  int hits = 0;
  for (const hv::json::Value& command : w.commands) {
    hv::engine::EngineCommandResult r = hv::engine::run_engine_command(w.engine, frame, "raycast", command);
    if (r.kind != hv::engine::EngineCommandResult::Kind::Reply) {
      state.SkipWithError(r.text.c_str());
      return false;
    }
    hits += r.value.is_null() ? 0 : 1;
  }
  benchmark::DoNotOptimize(hits);
  return true;
}

// One pass of every ray through the world query alone: what both paths
// share, so that each path's own cost is its time less this one.
void query_pass(World& w) {
  int hits = 0;
  for (const Ray& ray : w.rays)
    hits += hv::engine::cast_ray(w.engine.physics, ray.origin, ray.dir, 400, std::nullopt, false) ? 1 : 0;
  benchmark::DoNotOptimize(hits);
}

void BM_RaycastGlobal(benchmark::State& state) {
  World& w = world();
  hv::play::WorldLoan loan(*w.host.state, w.engine);
  for (auto _ : state)
    if (!global_pass(state, w)) return;
  per_ray(state);
}

void BM_RaycastCommand(benchmark::State& state) {
  World& w = world();
  for (auto _ : state)
    if (!command_pass(state, w)) return;
  per_ray(state);
}

void BM_RaycastQuery(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) query_pass(w);
  per_ray(state);
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The three passes in turn, each timed on the thread's own clock, so that
// a busy machine weighs on all three alike: the medians per ray, the
// ratio of the global to the command, and each path's own cost above the
// shared query. The world is lent to the script for its pass only, as the
// loan takes the physics world out of the engine.
void BM_RaycastInterleaved(benchmark::State& state) {
  World& w = world();
  std::vector<double> global, command, query;
  // Each pass warms the caches for the next: the order turns every
  // iteration, so no path always runs after another.
  int turn = 0;
  for (auto _ : state) {
    ++turn;
    for (int k = 0; k < 3; ++k) {
      const int pass = (turn + k) % 3;
      double start = 0, end = 0;
      if (pass == 0) {
        hv::play::WorldLoan loan(*w.host.state, w.engine);
        start = hv::bench::thread_cpu_seconds();
        if (!global_pass(state, w)) return;
        end = hv::bench::thread_cpu_seconds();
      } else {
        start = hv::bench::thread_cpu_seconds();
        if (pass == 1 && !command_pass(state, w)) return;
        if (pass == 2) query_pass(w);
        end = hv::bench::thread_cpu_seconds();
      }
      (pass == 0 ? global : pass == 1 ? command : query).push_back((end - start) * 1e9 / kRays);
    }
  }
  const double g = median_of(global), c = median_of(command), q = median_of(query);
  state.counters["global_ns"] = g;
  state.counters["command_ns"] = c;
  state.counters["query_ns"] = q;
  state.counters["ratio"] = g / c;
  state.counters["global_own_ns"] = g - q;
  state.counters["command_own_ns"] = c - q;
}

BENCHMARK(BM_RaycastGlobal)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_RaycastCommand)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_RaycastQuery)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_RaycastInterleaved)->Iterations(hv::bench::iterations(200));

}  // namespace

BENCHMARK_MAIN();
