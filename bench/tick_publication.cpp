// The end of a tick on the simulation thread for 10,000 entities: the
// frame for the main thread filled and published (entities, one in a
// hundred a light, 200 drawn from posed meshes of their own), while a main
// thread at the same pace takes each frame and gives the one before back,
// so that frames are recycled as in a running window; with the window's
// extraction of the drawn instances, and without one as a run without a
// window publishes. Reported: the fill's time per tick in microseconds.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "bench/bench_size.h"
#include "engine/anim/model_playback.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_state.h"
#include "render/records/instance_extraction.h"

namespace {

using namespace hv::engine;

void fill_world(Engine& e, std::size_t n) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> unit(-1, 1);
  for (std::size_t i = 0; i < n; ++i) {
    EntityRecord r;
    r.position = {200 * unit(rng), 2 * unit(rng), 200 * unit(rng)};
    r.rotation = {0, std::sin(0.5f * unit(rng)), 0, 1};
    r.mesh = static_cast<std::uint32_t>(i % 14);
    if (i % 10 == 0) r.material = 1 + static_cast<std::uint32_t>(i % 7);
    if (i % 100 == 0) r.light = kDefaultLight;
    const EntityId id = e.entities.insert("", r);
    // Every 50th entity shows a posed copy of its model.
    if (i % 50 == 0) e.playback.entries[id].mesh_slot = 100 + static_cast<std::uint32_t>(i / 50);
  }
}

void BM_TickPublication(benchmark::State& state) {
  SimState sim;
  sim.sim = std::make_shared<hv::Channel<SimMessage>>();
  sim.mailbox = std::make_shared<FrameMailbox>();
  if (state.range(0) != 0) sim.extraction = std::make_shared<hv::render::InstanceExtraction>();
  fill_world(sim.engine, hv::bench::size<std::size_t>(10000, 300));
  std::unique_ptr<RenderFrame> drawn;
  for (auto _ : state) {
    fill_render_frame(sim);
    state.PauseTiming();
    if (std::unique_ptr<RenderFrame> latest = sim.mailbox->take_latest()) {
      if (drawn) sim.mailbox->give_back(std::move(drawn));
      drawn = std::move(latest);
    }
    state.ResumeTiming();
  }
  state.counters["entities"] = static_cast<double>(sim.engine.entities.size());
}
BENCHMARK(BM_TickPublication)
    ->ArgName("extract")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(hv::bench::min_time(0.5));

}  // namespace

BENCHMARK_MAIN();
