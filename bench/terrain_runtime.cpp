// The terrain at run time: ground height queries on a 2049-sample grid
// (the grid alone, and over fully loaded detail tiles), a world ray cast
// straight down, and a camera flying at 100 m/s for 60 s of ticks (3600 at
// 60 per second) over a heightmap of 8 x 8 streamed tiles of 257 samples,
// with a budget of 24 tiles: loaded plus requested tiles never pass the
// budget and jobs in flight never pass their limit (a run that breaks
// either fails). Reports the worst and mean terrain tick, with the time
// budget the simulation thread gives the terrain at 60 ticks a second
// (argument 1) and without one, as the headless checks run (argument 0).
// Goals: a height query under 50 ns; the worst terrain tick under 16 ms on
// 2 cores.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_size.h"
#include "engine/core/engine.h"
#include "engine/core/terrain_tick.h"
#include "engine/physics/world_queries.h"
#include "engine/terrain/detail_stream.h"
#include "engine/terrain/ground.h"
#include "engine/terrain/heightmap_tiles.h"
#include "engine/terrain/splat_images.h"
#include "engine/terrain/terrain_edit.h"
#include "engine/terrain/terrain_physics.h"
#include "engine/terrain/tile_meshes.h"
#include "platform/threads/pool.h"

namespace {

namespace eng = hv::engine;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::shared_ptr<eng::HeightGrid> wavy_grid(uint32_t n, float spacing) {
  auto g = std::make_shared<eng::HeightGrid>();
  g->samples = n;
  g->spacing = spacing;
  g->heights.resize(size_t{n} * n);
  for (uint32_t z = 0; z < n; ++z)
    for (uint32_t x = 0; x < n; ++x)
      g->heights[size_t{z} * n + x] = 20 * std::sin(0.01f * static_cast<float>(x)) * std::cos(0.013f * static_cast<float>(z));
  return g;
}

// An engine whose terrain holds `grid`, its physics ground in place.
void install(eng::Engine& e, std::shared_ptr<const eng::HeightGrid> grid) {
  eng::TerrainDesc desc;
  desc.size = static_cast<float>(grid->samples - 1) * grid->spacing;
  e.terrain.configured = true;
  e.terrain.desc = desc;
  eng::install_terrain_heights(e.terrain, std::move(grid), std::nullopt);
  ++e.terrain.generation;
  eng::sync_terrain_physics(e.physics, e.terrain);
}

// Pseudo-random points over the land, the same every run.
std::vector<std::pair<float, float>> query_points(float half) {
  std::vector<std::pair<float, float>> points(4096);
  uint32_t s = 12345;
  auto next = [&] {
    s = s * 1664525u + 1013904223u;
    return (static_cast<float>(s >> 8) / 16777216.0f * 2 - 1) * half * 0.99f;
  };
  for (auto& p : points) p = {next(), next()};
  return points;
}

// Every detail tile of a land `tiles` tiles across loaded, each the same
// wavy grid of 1 m samples.
std::shared_ptr<eng::DetailTiles> loaded_detail(uint32_t tiles, uint32_t side, uint32_t step) {
  auto detail = std::make_shared<eng::DetailTiles>();
  detail->samples = tiles * step + 1;
  detail->spacing = 1;
  detail->tiles_per_side = tiles;
  detail->tile_step = step;
  detail->tile_side = side;
  const auto tile_grid = wavy_grid(side, 1);
  for (uint64_t k = 0; k < uint64_t{tiles} * tiles; ++k)
    detail->loaded[k] = std::make_shared<const eng::DetailTile>(eng::DetailTile{tile_grid, nullptr});
  return detail;
}

void BM_GroundHeightGrid(benchmark::State& state) {
  eng::Engine e;
  const uint32_t n = hv::bench::size(2049u, 65u);
  install(e, wavy_grid(n, 1));
  const auto points = query_points(static_cast<float>(n - 1) / 2);
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, z] = points[i++ & 4095];
    benchmark::DoNotOptimize(eng::terrain_height_at(e.terrain, x, z));
  }
}
BENCHMARK(BM_GroundHeightGrid)->MinTime(hv::bench::min_time(0.5));

void BM_GroundHeightDetail(benchmark::State& state) {
  eng::Engine e;
  const uint32_t tiles = hv::bench::size(8u, 2u), side = 257, step = 256;
  const uint32_t full = tiles * step + 1;
  install(e, wavy_grid(tiles * 32 + 1, 8));  // the overview: every 8th sample
  e.terrain.detail.snapshot = loaded_detail(tiles, side, step);
  const auto points = query_points(static_cast<float>(full - 1) / 2);
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, z] = points[i++ & 4095];
    benchmark::DoNotOptimize(eng::terrain_height_at(e.terrain, x, z));
  }
}
BENCHMARK(BM_GroundHeightDetail)->MinTime(hv::bench::min_time(0.5));

// One drawn tile of 64 m on one thread, over loaded detail tiles and with
// the default paint layers, as the fly-over's passes build them.
void BM_OneDrawnTile(benchmark::State& state) {
  const uint32_t tiles = hv::bench::size(8u, 2u), side = 257, step = 256;
  const auto detail = loaded_detail(tiles, side, step);
  const hv::Result<std::vector<eng::TerrainLayer>> layers = eng::resolve_terrain_layers(eng::TerrainDesc{});
  if (!layers) {
    state.SkipWithError(layers.error().message.c_str());
    return;
  }
  const eng::TileBuildEnv env{.extent = static_cast<float>(tiles * step),
                              .base = 0,
                              .layers = &*layers,
                              .splat = nullptr,
                              .heights = wavy_grid(tiles * 32 + 1, 8),
                              .detail = detail};
  const uint8_t level = static_cast<uint8_t>(std::log2(static_cast<float>(tiles * step) / 64));
  const uint32_t across = 1u << level;
  uint32_t i = 0;
  for (auto _ : state) {
    const eng::TileKey key{i % across, (i / across) % across, level};
    ++i;
    benchmark::DoNotOptimize(eng::build_tile_meshes(std::span(&key, 1), env));
  }
}
BENCHMARK(BM_OneDrawnTile)->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(0.5));

void BM_RayStraightDown(benchmark::State& state) {
  eng::Engine e;
  const uint32_t n = hv::bench::size(2049u, 65u);
  install(e, wavy_grid(n, 1));
  const auto points = query_points(static_cast<float>(n - 1) / 2);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const auto& [x, z] = points[i++ & 4095];
    hits += eng::cast_ray(e.physics, {x, 100, z}, {0, -1, 0}, 1000, std::nullopt, false).has_value();
  }
  if (hits != i) state.SkipWithError("a ray straight down missed the ground");
}
BENCHMARK(BM_RayStraightDown)->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(0.5));

struct TileFiles {
  fs::path root = fs::temp_directory_path() / "hv_bench_terrain_runtime";
  TileFiles(uint32_t tiles, uint32_t side) {
    fs::remove_all(root);
    std::vector<fs::path> paths;
    for (uint32_t y = 0; y < tiles; ++y)
      for (uint32_t x = 0; x < tiles; ++x) paths.push_back(root / "t" / eng::expand_tile_name("h_{x}_{y}.png", x, y));
    // Each tile a file of its own: layer 0 of a paint map is its height.
    for (const fs::path& path : paths) {
      auto w = std::make_shared<eng::SplatWeights>();
      w->width = w->height = side;
      w->weights.assign(size_t{side} * side * 8, 0.0f);
      for (size_t k = 0; k < size_t{side} * side; ++k) w->weights[k * 8] = 0.3f + 0.2f * std::sin(0.05f * static_cast<float>(k % side));
      const fs::path one[] = {path};
      (void)eng::write_splat_images(w, one);
    }
  }
  ~TileFiles() { fs::remove_all(root); }
};

void BM_FlyOverStreamedTiles(benchmark::State& state) {
  const uint32_t tiles = hv::bench::size(8u, 2u), side = hv::bench::size(257u, 33u);
  const int ticks = static_cast<int>(hv::bench::size(3600, 30));
  const uint64_t budget_tiles = 24;
  TileFiles files(tiles, side);
  const float size = static_cast<float>(tiles * (side - 1));
  for (auto _ : state) {
    eng::Engine e;
    e.project_root = files.root.string();
    hv::Result<eng::HeightmapLand> land =
        eng::heights_from_heightmap(files.root, "t/h_{x}_{y}.png", size, 40, (tiles * (side - 1)) / 8 + 1, hv::global_pool());
    if (!land || !land->tiles) {
      state.SkipWithError("the tiled heightmap did not stream");
      return;
    }
    eng::TerrainDesc desc;
    desc.size = size;
    desc.stream_radius = 300;
    desc.view = 1500;
    desc.tile = 64;
    e.terrain.desc = desc;
    e.terrain.configured = true;
    eng::TerrainBuild build;
    build.heightfield = std::make_shared<const eng::HeightGrid>(std::move(land->grid));
    build.tiles = std::move(land->tiles);
    eng::Terrain::install_build(e.terrain, "bench", Clock::now(), std::move(build));
    e.terrain.detail.budget_bytes = budget_tiles * eng::detail_tile_cost(*e.terrain.detail.snapshot);
    if (state.range(0) != 0) e.terrain_budget_ms = 0.2f * 1000.0f / 60;
    double worst = 0, total = 0;
    for (int i = 0; i < ticks; ++i) {
      // Back and forth across the land at 100 m/s, 60 ticks a second.
      const float along = std::fmod(static_cast<float>(i) * 100.0f / 60, 2 * size * 0.8f);
      const float x = along < size * 0.8f ? -size * 0.4f + along : size * 1.2f - along;
      e.camera.position = {x, 60, 0.2f * x};
      const auto start = Clock::now();
      eng::update_terrain(e, false);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      worst = std::max(worst, ms);
      total += ms;
      const eng::DetailTileLoader& d = e.terrain.detail;
      if (d.snapshot->loaded.size() + d.loading.size() > budget_tiles || d.loading.size() > d.loading_jobs) {
        state.SkipWithError("the detail tiles went over their budget or their job limit");
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.counters["worst_tick_ms"] = worst;
    state.counters["mean_tick_ms"] = total / ticks;
    // Where the terrain's own worst tick went.
    const eng::StreamTiming& w = e.terrain.status.worst_stream;
    state.counters["worst_tiles_ms"] = w.tiles_ms;
    state.counters["worst_physics_ms"] = w.physics_ms;
    state.counters["worst_rest_ms"] = w.total_ms - w.tiles_ms - w.physics_ms;
    state.counters["worst_at_s"] = w.at_s;
  }
}
BENCHMARK(BM_FlyOverStreamedTiles)->ArgName("sim_budget")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
