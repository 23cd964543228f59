// Path search over the navigation grid: a 256 m x 256 m field of static
// boxes (200 or 600 of them, 1 to 6 m wide, 0.3 to 3 m high) on a static
// floor in the physics world; every tile is built first
// through the physics probes (reported: milliseconds per tile), then 1,000
// find_path queries run between random points with the default node_cap.
// Reported: the median, the 95th percentile and the mean of one query in
// microseconds of the thread's own processor time, so that a busy machine
// does not count its other work (goal: median below 200), the share of
// partial and capped answers, the mean nodes expanded, and a digest of
// every answer (points, flags, expansions) that must stay the same when the
// search is only made faster.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/mesh/builtin_meshes.h"
#include "engine/nav/nav_grid.h"
#include "engine/nav/physics_probe.h"
#include "engine/physics/physics_world.h"
#include "engine/world/entity_table.h"
#include "engine/world/mesh_shape.h"
#include "bench/bench_size.h"
#include "bench/cpu_clock.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace hv::engine;

constexpr float kSide = 256;

// FNV-1a over the bytes of the answers, 32 bits so that a counter holds it exactly.
struct Digest {
  uint32_t value = 2166136261u;
  void add(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 16777619u;
  }
  void add(const NavResult<NavPath>& path) {
    const uint32_t ok = path ? 1 : 0;
    add(&ok, sizeof ok);
    if (!path) return;
    for (const Vec3& p : path->points) add(&p, sizeof p);
    const uint32_t flags[3] = {path->expanded, path->partial, path->capped};
    add(flags, sizeof flags);
  }
};
const int kQueries = hv::bench::size(1000, 10);

struct Field {
  EntityTable entities;
  std::vector<std::shared_ptr<const MeshShape>> meshes;
  PhysicsWorld world;

  explicit Field(int boxes) {
    for (const Mesh& m : builtin_meshes()) meshes.push_back(build_mesh_shape(m));
    EntityRecord floor;
    floor.body = BodyKind::Static;
    floor.mesh = 0;  // a unit cube scaled to a slab whose top is at y = 0
    floor.position = {kSide / 2, -0.5f, kSide / 2};
    floor.scale = {kSide + 8, 1, kSide + 8};
    entities.insert("floor", floor);
    // Boxes of 1 to 6 m, some low enough to climb on, most walls.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> at(0, kSide), size(1, 6), height(0.3f, 3);
    for (int i = 0; i < boxes; ++i) {
      EntityRecord box;
      box.body = BodyKind::Static;
      box.scale = {size(rng), height(rng), size(rng)};
      box.position = {at(rng), box.scale.y / 2, at(rng)};
      entities.insert("box", box);
    }
    world.sync_and_step(entities, meshes);
  }
};

void BM_FindPath(benchmark::State& state) {
  Field field(static_cast<int>(state.range(0)));
  PhysicsNavProbe probe(field.world);
  NavGrid grid;  // default settings: node_cap 8000
  const float tile = static_cast<float>(grid.settings().tile_cells) * grid.settings().cell_size;
  const auto tiles = static_cast<int32_t>(kSide / tile);

  const auto build_start = Clock::now();
  grid.build_now = true;
  for (int32_t tx = 0; tx < tiles; ++tx) {
    for (int32_t tz = 0; tz < tiles; ++tz) grid.ensure_tile(probe, tx, tz);
  }
  grid.build_now = false;
  const double build_ms = std::chrono::duration<double, std::milli>(Clock::now() - build_start).count();

  std::mt19937 rng(11);
  std::uniform_real_distribution<float> at(1, kSide - 1);
  std::vector<std::pair<Vec3, Vec3>> queries;
  for (int i = 0; i < kQueries; ++i) queries.push_back({{at(rng), 0, at(rng)}, {at(rng), 0, at(rng)}});

  std::vector<double> micros;
  uint64_t partial = 0, capped = 0, failed = 0, expanded = 0;
  Digest digest;
  for (auto _ : state) {
    micros.clear();
    partial = capped = failed = expanded = 0;
    digest = {};
    for (const auto& [from, to] : queries) {
      const double start = hv::bench::thread_cpu_seconds();
      NavResult<NavPath> path = grid.find_path(probe, from, to);
      micros.push_back((hv::bench::thread_cpu_seconds() - start) * 1e6);
      benchmark::DoNotOptimize(path);
      digest.add(path);
      if (!path) {
        ++failed;
        continue;
      }
      partial += path->partial;
      capped += path->capped;
      expanded += path->expanded;
    }
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[micros.size() * 95 / 100];
  double total = 0;
  for (double m : micros) total += m;
  state.counters["mean_us"] = total / static_cast<double>(micros.size());
  state.counters["build_ms_per_tile"] = build_ms / (static_cast<double>(tiles) * tiles);
  state.counters["partial_share"] = static_cast<double>(partial) / kQueries;
  state.counters["capped_share"] = static_cast<double>(capped) / kQueries;
  state.counters["no_ground_share"] = static_cast<double>(failed) / kQueries;
  state.counters["digest"] = digest.value;
  state.counters["mean_expanded"] = static_cast<double>(expanded) / std::max<uint64_t>(kQueries - failed, 1);
}
BENCHMARK(BM_FindPath)->Arg(hv::bench::size(200, 20))->Arg(hv::bench::size(600, 40))->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(3));

}  // namespace

BENCHMARK_MAIN();
