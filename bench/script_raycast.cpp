// The cost of one ray as scripts cast it, through the `raycast` global from
// a Luau loop (arguments read, the world searched, the hit table made),
// against the same rays through the engine's `raycast` command (its handler
// and reply, the request already parsed). The world: 10,000 entities with
// box, sphere and capsule colliders, static, dynamic and sensor, spread
// over a 256 m terrain. The counter `per_ray` is the time of one ray; the
// goal is the global at most the command's cost per ray.

#include <benchmark/benchmark.h>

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
#include "engine/terrain/terrain_edit.h"
#include "play/api/api_registry.h"
#include "play/script/hook_calls.h"
#include "play/script/script_host.h"
#include "play/script/script_loading.h"
#include "play/script/world_lending.h"
#include "bench/bench_size.h"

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

void BM_RaycastGlobal(benchmark::State& state) {
  World& w = world();
  hv::play::WorldLoan loan(*w.host.state, w.engine);
  for (auto _ : state) {
    auto r = hv::play::run_hook_with_debug(w.host, "scripts/bench.luau", "cast_all", Value(), {});
    if (!r) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
  }
  per_ray(state);
}

void BM_RaycastCommand(benchmark::State& state) {
  World& w = world();
  const hv::engine::FrameInfo frame;
  for (auto _ : state) {
    int hits = 0;
    for (const hv::json::Value& command : w.commands) {
      hv::engine::EngineCommandResult r = hv::engine::run_engine_command(w.engine, frame, "raycast", command);
      if (r.kind != hv::engine::EngineCommandResult::Kind::Reply) {
        state.SkipWithError(r.text.c_str());
        return;
      }
      hits += r.value.is_null() ? 0 : 1;
    }
    benchmark::DoNotOptimize(hits);
  }
  per_ray(state);
}

BENCHMARK(BM_RaycastGlobal)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_RaycastCommand)->MinTime(hv::bench::min_time(1.0));

}  // namespace

BENCHMARK_MAIN();
