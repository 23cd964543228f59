// Terrain scatter and parking: one square kilometre of 32 m cells (32 x 32)
// of a rule of density 5 with align on generated land, placed on the worker
// pool and on one thread, each with a hash of every placement, which must
// be equal everywhere and from run to run; and one parking pass over 10,000
// records with none due and with all due.
// Goals: the km² under 20 ms on 2 cores; the parking pass under 0.5 ms with
// none due and under 10 ms with all due.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bench/bench_size.h"
#include "engine/core/engine.h"
#include "engine/core/terrain_scatter.h"
#include "engine/physics/heightfield.h"
#include "engine/terrain/scatter_cells.h"
#include "engine/terrain/scatter_place.h"
#include "engine/terrain/terrain_build.h"
#include "platform/threads/pool.h"

namespace {

using hv::WorkerPool;
namespace eng = hv::engine;

const int kCellsPerSide = hv::bench::size(32, 4);
const int kRecords = hv::bench::size(10000, 100);

eng::TerrainDesc scatter_land() {
  eng::TerrainDesc d;
  d.size = static_cast<float>(kCellsPerSide) * 32.0f;
  d.spacing = 1;
  d.seed = 7;
  d.erosion = 0;
  eng::ScatterDesc rule;
  rule.density = 5;
  rule.align = true;
  rule.slope = {0, 60};
  rule.sink = 0.1f;
  d.scatter.push_back(rule);
  return d;
}

struct ScatterLand {
  eng::TerrainDesc desc = scatter_land();
  std::shared_ptr<const eng::HeightGrid> heights;
  std::string failure;
  ScatterLand() {
    eng::TerrainBuildResult built = eng::build_terrain(desc, {}, hv::global_pool());
    if (!built)
      failure = built.error().message;
    else
      heights = built->heightfield;
  }
};

const ScatterLand& land() {
  static const ScatterLand l;
  return l;
}

// Every request of the square, nearest the centre first as the driver asks.
std::vector<eng::ScatterCellRequest> square_of_cells() {
  std::vector<eng::ScatterCellRequest> out;
  const int half = kCellsPerSide / 2;
  for (int cz = -half; cz < half; ++cz)
    for (int cx = -half; cx < half; ++cx)
      out.push_back({0, eng::cell_centre_distance(cx, cz, 0, 0), cx, cz});
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.distance < b.distance; });
  return out;
}

uint64_t placements_hash(const std::vector<eng::ScatterCellResult>& cells, uint64_t& copies) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](float v) {
    h ^= std::bit_cast<uint32_t>(v);
    h *= 1099511628211ull;
  };
  copies = 0;
  for (const eng::ScatterCellResult& c : cells)
    for (const eng::ScatterInstance& i : c.instances) {
      for (float v : {i.rotation.x, i.rotation.y, i.rotation.z, i.rotation.w, i.x, i.y, i.z, i.scale, i.random}) mix(v);
      ++copies;
    }
  return h;
}

std::optional<uint64_t> g_first_hash;

void BM_ScatterSquareKilometre(benchmark::State& state) {
  const ScatterLand& l = land();
  if (!l.heights) {
    state.SkipWithError(l.failure.c_str());
    return;
  }
  WorkerPool pool(static_cast<int>(state.range(0)));
  const eng::ScatterEnvironment env{l.heights, nullptr, &l.desc, nullptr};
  const std::vector<eng::ScatterCellRequest> requests = square_of_cells();
  uint64_t hash = 0, copies = 0;
  for (auto _ : state) {
    const std::vector<eng::ScatterCellResult> cells = eng::build_scatter_cells(requests, env, pool);
    hash = placements_hash(cells, copies);
  }
  if (!g_first_hash) g_first_hash = hash;
  if (*g_first_hash != hash) {
    state.SkipWithError("the placements differ between runs or pool sizes");
    return;
  }
  state.counters["copies"] = static_cast<double>(copies);
  state.counters["hash"] = static_cast<double>(hash & ((uint64_t{1} << 52) - 1));
}
BENCHMARK(BM_ScatterSquareKilometre)->ArgName("threads")->Arg(1)->Arg(2)->Arg(hv::thread_budget().main)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(hv::bench::iterations(20));

// 10,000 parked-entity records within 100 m of the origin, streaming radius
// 200, all in the world; the whole pass may move everything.
struct ParkingWorld {
  eng::Engine engine;
  ParkingWorld() {
    eng::Terrain& t = engine.terrain;
    t.streaming_radius = 200;
    t.stream_budget = {1, static_cast<uint32_t>(kRecords), 0};
    for (int i = 0; i < kRecords; ++i) {
      eng::EntityRecord r;
      r.position = {static_cast<float>(i % 100), 0, static_cast<float>(i / 100 % 100)};
      t.stream_entity(engine.entities.insert("rock", r), r, "rock");
    }
  }
  void pass(float camera_x) {
    engine.camera.position = {camera_x, 0, 0};
    engine.terrain.stream_timer = 0;
    eng::run_parking_pass(engine.terrain, engine, 0.016f);
  }
};

void BM_ParkingPassNoneDue(benchmark::State& state) {
  ParkingWorld w;
  for (auto _ : state) w.pass(0);
  if (w.engine.entities.size() != static_cast<size_t>(kRecords)) state.SkipWithError("an entity moved");
  state.counters["records"] = kRecords;
}
BENCHMARK(BM_ParkingPassNoneDue)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(hv::bench::iterations(200));

// Each pass moves every record: out with the camera far, back with it near.
void BM_ParkingPassAllDue(benchmark::State& state) {
  ParkingWorld w;
  bool far = false;
  for (auto _ : state) {
    far = !far;
    w.pass(far ? 100000.0f : 0.0f);
  }
  const size_t in_world = far ? 0 : static_cast<size_t>(kRecords);
  if (w.engine.entities.size() != in_world || w.engine.terrain.status.stream_pending != 0)
    state.SkipWithError("not every record moved");
  state.counters["records"] = kRecords;
}
BENCHMARK(BM_ParkingPassAllDue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(hv::bench::iterations(40));

}  // namespace

BENCHMARK_MAIN();
