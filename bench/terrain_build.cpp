// The terrain build of 2 km x 2 km land at 1 m (2049 samples a side) with
// erosion 0.5, 3 rivers and a mountain range: the whole build, and each of
// its stages (noise rows, features, droplets, smoothing, thermal settling,
// rivers, collider) timed on their own, on the worker pool and on one
// thread, each with a hash of the heights, which must be equal everywhere.
// Goals: the whole build under 10 s on 2 cores; the noise rows at least 1.7
// times faster on 2 threads than on 1 (noise_speedup_2).

#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <optional>

#include "bench/bench_size.h"
#include "engine/physics/heightfield.h"
#include "engine/terrain/erosion.h"
#include "engine/terrain/land_noise.h"
#include "engine/terrain/relief_features.h"
#include "engine/terrain/terrain_build.h"
#include "engine/terrain/water_features.h"
#include "platform/threads/pool.h"

namespace {

using Clock = std::chrono::steady_clock;
using hv::WorkerPool;
namespace eng = hv::engine;

eng::TerrainDesc land() {
  eng::TerrainDesc d;
  d.size = hv::bench::size(2048.0f, 128.0f);
  d.spacing = 1;
  d.seed = 7;
  d.erosion = 0.5f;
  d.rivers = eng::RiversDesc{3, 6, 2};
  const float s = d.size / 2048;
  d.features.push_back(eng::feature::Range{{{-600 * s, -300 * s}, {0, 100 * s}, {700 * s, 400 * s}}, 120, 300 * s,
                                           std::nullopt});
  return d;
}

uint64_t heights_hash(const std::vector<float>& heights) {
  uint64_t h = 1469598103934665603ull;
  for (float v : heights) {
    h ^= std::bit_cast<uint32_t>(v);
    h *= 1099511628211ull;
  }
  return h;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The first hash any run saw; every later run must match it.
std::optional<uint64_t> g_first_hash;

bool same_land(benchmark::State& state, uint64_t hash) {
  if (!g_first_hash) g_first_hash = hash;
  if (*g_first_hash == hash) return true;
  state.SkipWithError("the heights differ between runs");
  return false;
}

void report_hash(benchmark::State& state, uint64_t hash) {
  state.counters["hash"] = static_cast<double>(hash & ((uint64_t{1} << 52) - 1));
}

void BM_WholeBuild(benchmark::State& state) {
  WorkerPool pool(static_cast<int>(state.range(0)));
  const eng::TerrainDesc d = land();
  uint64_t hash = 0;
  for (auto _ : state) {
    eng::TerrainBuildResult r = eng::build_terrain(d, {}, pool);
    if (!r) {
      state.SkipWithError(r.error().message.c_str());
      return;
    }
    hash = heights_hash(r->heightfield->heights);
    benchmark::DoNotOptimize(r->collider);
  }
  if (!same_land(state, hash)) return;
  report_hash(state, hash);
}
BENCHMARK(BM_WholeBuild)->ArgName("threads")->Arg(1)->Arg(hv::thread_budget().main)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(hv::bench::iterations(2));

// Every stage of the build timed on its own, in the build's order.
void BM_Stages(benchmark::State& state) {
  WorkerPool pool(static_cast<int>(state.range(0)));
  const eng::TerrainDesc d = land();
  double noise = 0, features = 0, droplets = 0, smoothing = 0, thermal = 0, rivers = 0, collider = 0;
  uint64_t hash = 0;
  for (auto _ : state) {
    eng::HeightGrid grid = eng::generated_grid(d);
    auto t = Clock::now();
    eng::generate_height_rows(grid.heights, grid.samples, eng::noise_inputs(d, grid.spacing), pool);
    noise = ms_since(t);
    eng::normalise_generated_heights(grid.heights, d, pool);
    t = Clock::now();
    eng::apply_relief_features(grid, d.features, d.seed);
    features = ms_since(t);
    t = Clock::now();
    eng::erode_droplets(grid, eng::erosion_droplets(d, grid.samples), d.seed);
    droplets = ms_since(t);
    t = Clock::now();
    eng::smooth_heights(grid, pool);
    smoothing = ms_since(t);
    t = Clock::now();
    eng::erode_thermal(grid, eng::erosion_iterations(d));
    thermal = ms_since(t);
    t = Clock::now();
    const eng::WaterFeatures water = eng::apply_water_features(grid, d.features, d.rivers, std::nullopt, d.seed, pool);
    rivers = ms_since(t);
    benchmark::DoNotOptimize(water.rivers.size());
    auto shared = std::make_shared<const eng::HeightGrid>(std::move(grid));
    t = Clock::now();
    hv::Result<eng::SharedShape> shape = eng::build_heightfield_collider(shared);
    collider = ms_since(t);
    if (!shape) {
      state.SkipWithError(shape.error().message.c_str());
      return;
    }
    hash = heights_hash(shared->heights);
  }
  if (!same_land(state, hash)) return;
  state.counters["noise_ms"] = noise;
  state.counters["features_ms"] = features;
  state.counters["droplets_ms"] = droplets;
  state.counters["smoothing_ms"] = smoothing;
  state.counters["thermal_ms"] = thermal;
  state.counters["rivers_ms"] = rivers;
  state.counters["collider_ms"] = collider;
  report_hash(state, hash);
}
BENCHMARK(BM_Stages)->ArgName("threads")->Arg(1)->Arg(hv::thread_budget().main)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(hv::bench::iterations(1));

// The noise rows on 1 and 2 threads, and their ratio.
void BM_NoiseRowsOneAndTwoThreads(benchmark::State& state) {
  const eng::TerrainDesc d = land();
  WorkerPool one(1), two(2);
  double one_ms = 0, two_ms = 0;
  uint64_t hashes[2] = {};
  for (auto _ : state) {
    int k = 0;
    for (WorkerPool* pool : {&one, &two}) {
      eng::HeightGrid grid = eng::generated_grid(d);
      const auto t = Clock::now();
      eng::generate_height_rows(grid.heights, grid.samples, eng::noise_inputs(d, grid.spacing), *pool);
      (k == 0 ? one_ms : two_ms) = ms_since(t);
      hashes[k++] = heights_hash(grid.heights);
    }
  }
  if (hashes[0] != hashes[1]) {
    state.SkipWithError("the noise rows differ between 1 and 2 threads");
    return;
  }
  state.counters["one_thread_ms"] = one_ms;
  state.counters["two_threads_ms"] = two_ms;
  state.counters["noise_speedup_2"] = one_ms / two_ms;
}
BENCHMARK(BM_NoiseRowsOneAndTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(hv::bench::iterations(3));

}  // namespace

BENCHMARK_MAIN();
