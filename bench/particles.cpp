// The particle phase of the world tick and the render frame's gathering of
// draw records, with 50,000 live particles in a steady state (as many born
// as die each tick): one emitter of 50,000 or 100 emitters of 500, in world
// space or in the frames of 100 moving entities. One iteration is one
// update plus one gather; reported per tick, on the worker pool and on one
// thread. Goal: at most 1.0 ms on the pool, at most 4 ms on one thread.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/particles/gather.h"
#include "engine/particles/particles.h"
#include "engine/world/entity_table.h"
#include "platform/threads/pool.h"

namespace {

using namespace hv::engine;

constexpr float kDt = 1.0f / 60.0f;
const Vec3 kGravity{0, -9.81f, 0};

struct Scene {
  Particles particles;
  EntityTable entities;
  std::vector<GpuParticle> drawn;
  int tick = 0;

  // `count` emitters of 50,000 / count particles each: every particle lives
  // one second and the rate replaces what dies.
  Scene(int count, bool local) {
    const int each = 50000 / count;
    const std::string def = "{\"rate\": " + std::to_string(each) + ", \"max\": " + std::to_string(each) +
                            ", \"duration\": 5, \"loop\": true, \"lifetime\": [1, 1], \"speed\": [0.5, 2]," +
                            " \"shape\": {\"type\": \"cone\", \"angle\": 25, \"radius\": 0.2}," +
                            " \"gravity\": 0.3, \"drag\": 0.2, \"stretch\": 0.02, \"space\": \"" +
                            (local ? "local" : "world") + "\", \"color\": [[0, [1, 0.6, 0.2, 1]], [0.7, [1, 0.3, 0.1, 0.6]], [1, [0.2, 0.2, 0.2, 0]]]}";
    particles.defs["fx"] = std::make_shared<const EmitterDef>(*read_emitter_def("fx.json", def));
    for (int i = 0; i < count; ++i) {
      EntityRecord r;
      r.position = {static_cast<float>(i % 10) * 3, 0, static_cast<float>(i / 10) * 3};
      const EntityId id = entities.insert("torch", r);
      (void)particles.start("fx", true, id, r.position, r.rotation, true);
    }
    // Into the steady state.
    for (int i = 0; i < 70; ++i) step(nullptr);
  }

  void step(hv::WorkerPool* pool) {
    ++tick;
    // The entities turn, so local particles move with them.
    const float a = 0.01f * static_cast<float>(tick);
    for (EntityRecord& r : entities.records()) r.rotation = {0, std::sin(a), 0, std::cos(a)};
    particles.update(kDt, kGravity, entities, pool);
    gather_particles(particles.emitters, drawn, pool);
  }
};

void BM_ParticleTick(benchmark::State& state) {
  const int emitters = static_cast<int>(state.range(0));
  const bool local = state.range(1) != 0;
  hv::WorkerPool* pool = state.range(2) != 0 ? &hv::global_pool() : nullptr;
  Scene scene(emitters, local);
  for (auto _ : state) {
    scene.step(pool);
    benchmark::DoNotOptimize(scene.drawn.data());
  }
  state.counters["live"] = static_cast<double>(scene.particles.live);
  state.counters["drawn"] = static_cast<double>(scene.drawn.size());
  state.counters["threads"] = pool ? pool->threads() : 1;
}

BENCHMARK(BM_ParticleTick)
    ->ArgNames({"emitters", "local", "pool"})
    ->ArgsProduct({{1, 100}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
