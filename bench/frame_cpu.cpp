// The main thread's share of one frame for 10,000 moving entities: the
// interpolation between the two newest simulation frames (ids in the same
// order, so no map is needed) and the culling into the frame's draw list,
// both on the main worker pool as the window runs them. Goal: under 1 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "bench/bench_size.h"
#include "engine/sim/frame_mailbox.h"
#include "platform/threads/pool.h"
#include "render/cull/frame_cull.h"
#include "render/records/instance_extraction.h"
#include "shell/frame/interpolation.h"
#include "shell/frame/view.h"

namespace {

using hv::engine::EntityRecord;
using hv::engine::RenderFrame;

void BM_FrameCpu(benchmark::State& state) {
  const std::size_t n = hv::bench::size<std::size_t>(10000, 500);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1, 1);
  RenderFrame prev, latest;
  prev.made_at = std::chrono::steady_clock::time_point{};
  latest.made_at = prev.made_at + std::chrono::milliseconds(16);
  prev.tick = 1;
  latest.tick = 2;
  std::vector<float> radii(14, 1.0f);
  std::vector<EntityRecord> prev_records, latest_records;
  for (std::size_t i = 0; i < n; ++i) {
    EntityRecord e;
    e.position = {200 * unit(rng), 2 * unit(rng), 200 * unit(rng)};
    e.mesh = static_cast<std::uint32_t>(i % radii.size());
    e.rotation = {0, std::sin(0.5f * unit(rng)), 0, 1};
    prev.entity_ids.push_back(i);
    prev_records.push_back(e);
    e.position.x += 0.1f;
    latest.entity_ids.push_back(i);
    latest_records.push_back(e);
  }
  // As the tick's extraction hands them over.
  const hv::render::InstanceExtraction extraction;
  extraction.extract({prev.entity_ids, prev_records, {}}, prev.extracted);
  extraction.extract({latest.entity_ids, latest_records, {}}, latest.extracted);
  hv::render::CullView view;
  const hv::engine::Mat4 v = hv::shell::flat_view({0, 2, 0}, 0, 0);
  const hv::engine::Mat4 p = hv::shell::reversed_projection(1.0471976f, 16.0f / 9, 0.05f);
  view.frustum = hv::shell::frustum_planes(v, p);
  view.mesh_radii = radii;
  hv::shell::Interpolation interpolation;
  hv::render::FrameCull cull;
  std::vector<hv::render::FrameInstance> interp;
  hv::render::DrawList list;
  hv::WorkerPool& pool = hv::global_pool();
  for (auto _ : state) {
    interpolation.run(&prev, latest, 0.5f, interp, &pool);
    cull.build({interp, hv::render::frame_instances(latest).lights}, view, list, &pool);
    benchmark::DoNotOptimize(list.instances.data());
  }
  state.counters["instances"] = static_cast<double>(list.instances.size());
}
BENCHMARK(BM_FrameCpu)->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(0.5));

}  // namespace

BENCHMARK_MAIN();
