// Building the two planets and looking things up on them: the hex sphere at
// detail 24 and 100, the globe smooth and low poly at detail 24 and 64, in
// ms on one core; a tile lookup and a surface lookup per random direction,
// in ns. Goals: the detail-24 hex sphere under 10 ms, the default smooth
// globe under 30 ms, a surface lookup under 1 us, a tile lookup at detail
// 100 under 10 us.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/bench_size.h"
#include "engine/mesh/globe.h"
#include "engine/mesh/hexsphere.h"

namespace {

using hv::engine::PlanetKind;
using hv::engine::PlanetParams;
using hv::engine::Vec3;

PlanetParams planet(uint32_t detail, PlanetKind kind = PlanetKind::Smooth) {
  PlanetParams p;
  p.detail = uint32_t(hv::bench::size(int(detail), 2));
  p.kind = kind;
  return p;
}

std::vector<Vec3> directions(int n) {
  std::mt19937 rng(11);
  std::normal_distribution<float> axis(0, 1);
  std::vector<Vec3> out;
  while (int(out.size()) < n) {
    const Vec3 d{axis(rng), axis(rng), axis(rng)};
    if (d.x * d.x + d.y * d.y + d.z * d.z > 1e-6f) out.push_back(d);
  }
  return out;
}

void BM_BuildHexsphere(benchmark::State& state) {
  const PlanetParams p = planet(uint32_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(hv::engine::build_hexsphere(p));
  state.SetLabel("detail " + std::to_string(p.detail));
}

void BM_BuildGlobe(benchmark::State& state) {
  const PlanetParams p = planet(uint32_t(state.range(0)), state.range(1) ? PlanetKind::LowPoly : PlanetKind::Smooth);
  for (auto _ : state) benchmark::DoNotOptimize(hv::engine::build_globe(p));
  state.SetLabel(std::string(state.range(1) ? "low poly" : "smooth") + ", detail " + std::to_string(p.detail));
}

void BM_HexsphereTileAt(benchmark::State& state) {
  const hv::engine::HexPlanet h = hv::engine::build_hexsphere(planet(100));
  const std::vector<Vec3> dirs = directions(4096);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hv::engine::hexsphere_tile_at(h.tiles, dirs[i]));
    i = (i + 1) & 4095;
  }
  state.SetLabel(std::to_string(h.tiles.size()) + " tiles");
}

void BM_GlobeSurfaceAt(benchmark::State& state) {
  const hv::engine::Globe g = hv::engine::build_globe(planet(24));
  const std::vector<Vec3> dirs = directions(4096);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hv::engine::globe_surface_at(g, dirs[i]));
    i = (i + 1) & 4095;
  }
}

BENCHMARK(BM_BuildHexsphere)->Arg(24)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_BuildGlobe)->Args({24, 0})->Args({24, 1})->Args({64, 0})->Args({64, 1})
    ->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_HexsphereTileAt)->MinTime(hv::bench::min_time(0.5));
BENCHMARK(BM_GlobeSurfaceAt)->MinTime(hv::bench::min_time(0.5));

}  // namespace

BENCHMARK_MAIN();
