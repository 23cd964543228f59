// The frame's culling and draw-list building over 100,000 entities, about
// half of them in view, with sun shadows, global illumination and local
// shadow lights on: the whole step on the main worker pool and on one
// thread, each step's time on the pool, and the floor of reading the
// entities and writing the lists once. Goal: the whole step under 0.5 ms
// on the main pool.

#include <benchmark/benchmark.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_size.h"
#include "engine/world/entity_record.h"
#include "platform/threads/pool.h"
#include "render/cull/frame_cull.h"
#include "render/records/instance_extraction.h"

namespace {

using hv::engine::EntityRecord;
using hv::render::CullView;
using hv::render::DrawList;
using hv::render::FrameCull;

struct Scene {
  hv::render::FrameInstances entities;  // as the tick's extraction makes them
  std::vector<float> radii;
  CullView view;

  explicit Scene(std::size_t n) : radii(48) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (std::size_t m = 0; m < radii.size(); ++m) radii[m] = 0.5f + 0.1f * static_cast<float>(m % 20);
    // Spread over 600 m around the camera; the view looks down -z with a
    // 90 degree cone, and every entity lies within 45 degrees of the z axis,
    // so those ahead (about half) are in view.
    std::vector<EntityRecord> records;
    std::vector<hv::engine::EntityId> ids;
    for (std::size_t i = 0; i < n; ++i) {
      EntityRecord e;
      const float z = 300 * unit(rng);
      e.position = {std::fabs(z) * unit(rng) * 0.95f, 2 * unit(rng), z};
      e.mesh = static_cast<std::uint32_t>(i % radii.size());
      if (i % 10 == 0) e.material = 1 + static_cast<std::uint32_t>(i % 7);
      e.rotation = {0, std::sin(0.3f * unit(rng)), 0, 1};
      e.sway = 0.2f;
      if (i % 1000 == 0) {
        e.light = hv::engine::kDefaultLight;
        e.light.kind = hv::engine::kLightSpot;
      }
      records.push_back(e);
      ids.push_back(i + 1);
    }
    hv::render::extract_instances({ids, records, {}}, entities);
    const float h = std::sqrt(0.5f);
    view.frustum = hv::render::Frustum{{{{h, 0, -h, 0}, {-h, 0, -h, 0}, {0, h, -h, 0}, {0, -h, -h, 0}, {0, 0, -1, -0.1f}}}};
    view.mesh_radii = radii;
    view.shadow_distance = 60;
    view.light_shadows = 8;
    view.gi = 1;
    view.sun_shadows = true;
  }
};

const Scene& scene() {
  static const Scene s(hv::bench::size<std::size_t>(100000, 5000));
  return s;
}

void BM_CullFrame(benchmark::State& state) {
  const Scene& s = scene();
  hv::WorkerPool* pool = state.range(0) != 0 ? &hv::global_pool() : nullptr;
  FrameCull cull;
  DrawList list;
  for (auto _ : state) {
    cull.build(s.entities.view(), s.view, list, pool);
    benchmark::DoNotOptimize(list.instances.data());
  }
  std::size_t in_view = 0;
  for (const hv::render::MeshDraw& d : list.batches) in_view += d.instance_count;
  state.counters["entities"] = static_cast<double>(s.entities.instances.size());
  state.counters["in_view"] = static_cast<double>(in_view);
  state.counters["instances"] = static_cast<double>(list.instances.size());
  state.counters["slots"] = static_cast<double>(list.slots.size());
  state.counters["threads"] = pool ? pool->threads() : 1;
}
BENCHMARK(BM_CullFrame)->ArgName("pool")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under the whole step: every cache line of the entities read
// once and the instance records and slots of the same frame written once,
// in the same even pieces, with no work per entity.
void BM_CullMemoryFloor(benchmark::State& state) {
  const Scene& s = scene();
  hv::WorkerPool* pool = state.range(0) != 0 ? &hv::global_pool() : nullptr;
  FrameCull cull;
  DrawList list;
  cull.build(s.entities.view(), s.view, list, pool);
  std::vector<hv::render::GpuInstance> instances(list.instances.size());
  std::vector<std::uint32_t> slots(list.slots.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.entities.instances.data());
  const std::size_t read = s.entities.instances.size() * sizeof(hv::render::FrameInstance);
  const std::size_t pieces = pool ? static_cast<std::size_t>(pool->threads()) * hv::render::kCullPiecesPerThread : 1;
  std::vector<std::uint64_t> sums(pieces * 8);
  const auto piece = [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p) {
      std::uint64_t sum = 0;
      for (std::size_t at = read * p / pieces; at < read * (p + 1) / pieces; at += 64) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        sum += word;
      }
      sums[p * 8] = sum;
      const std::size_t i0 = instances.size() * p / pieces, i1 = instances.size() * (p + 1) / pieces;
      std::fill(instances.begin() + i0, instances.begin() + i1, hv::render::GpuInstance{});
      const std::size_t s0 = slots.size() * p / pieces, s1 = slots.size() * (p + 1) / pieces;
      std::fill(slots.begin() + s0, slots.begin() + s1, static_cast<std::uint32_t>(sum));
    }
  };
  for (auto _ : state) {
    if (pool)
      pool->parallel_for(pieces, 1, piece);
    else
      piece(0, 1);
    benchmark::DoNotOptimize(sums.data());
    benchmark::ClobberMemory();
  }
  state.counters["read_mb"] = static_cast<double>(read) / 1e6;
  state.counters["written_mb"] =
      static_cast<double>(instances.size() * sizeof(hv::render::GpuInstance) + slots.size() * 4) / 1e6;
}
BENCHMARK(BM_CullMemoryFloor)->ArgName("pool")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one of the step's passes costs the main pool with no work in it:
// the same pieces handed out and waited for.
void BM_CullPoolPass(benchmark::State& state) {
  hv::WorkerPool& pool = hv::global_pool();
  const std::size_t pieces = static_cast<std::size_t>(pool.threads()) * hv::render::kCullPiecesPerThread;
  std::vector<std::uint64_t> touched(pieces * 8);
  for (auto _ : state) {
    pool.parallel_for(pieces, 1, [&](std::size_t first, std::size_t last) {
      for (std::size_t p = first; p < last; ++p) ++touched[p * 8];
    });
    benchmark::ClobberMemory();
  }
  state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_CullPoolPass)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Each step timed by itself inside whole frames, on the main pool or on one
// thread; the counters are milliseconds per frame. One by one, each step
// is a pool pass of its own, where build() runs them all in one (so the
// steps add up to more than BM_CullFrame).
void BM_CullSteps(benchmark::State& state) {
  const Scene& s = scene();
  hv::WorkerPool* pool = state.range(0) != 0 ? &hv::global_pool() : nullptr;
  FrameCull cull;
  DrawList list;
  double ms[4] = {};
  using Clock = std::chrono::steady_clock;
  const auto since = [](Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  };
  for (auto _ : state) {
    auto t = Clock::now();
    cull.classify(s.entities.view(), s.view, pool);
    ms[0] += since(t);
    t = Clock::now();
    cull.find_shadow_lights(s.view);
    cull.count_draws(s.view, pool);
    ms[1] += since(t);
    t = Clock::now();
    cull.assign_batches(list, pool);
    ms[2] += since(t);
    t = Clock::now();
    cull.fill_draws(s.entities.view(), list, pool);
    ms[3] += since(t);
    benchmark::DoNotOptimize(list.instances.data());
  }
  const double frames = static_cast<double>(state.iterations());
  const char* names[4] = {"classify_ms", "count_ms", "batches_ms", "fill_ms"};
  for (int i = 0; i < 4; ++i) state.counters[names[i]] = ms[i] / frames;
}
BENCHMARK(BM_CullSteps)->ArgName("pool")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
