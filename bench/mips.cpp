// The mip chain of a 4096 x 4096 RGBA colour texture (sRGB colour, linear
// alpha), every level halved in parallel rows on the main worker pool,
// against the same chain on one thread. Goal: the pool at least 3 times as
// fast as one thread.

#include <benchmark/benchmark.h>

#include <random>

#include "bench/bench_size.h"
#include "engine/assets/mip_levels.h"
#include "platform/threads/pool.h"

namespace {

using namespace hv::engine;

const TextureImage& colour_texture() {
  static const TextureImage image = [] {
    const uint32_t side = hv::bench::size(4096u, 64u);
    TextureImage t{{side, side, std::vector<uint8_t>(size_t{side} * side * 4)}, true};
    std::mt19937 rng(7);
    for (uint8_t& b : t.image.pixels) b = static_cast<uint8_t>(rng());
    return t;
  }();
  return image;
}

void run_chain(benchmark::State& state, hv::WorkerPool* pool) {
  const TextureImage& image = colour_texture();
  for (auto _ : state) {
    auto chain = build_mip_chain(image, pool);
    if (!chain) {
      state.SkipWithError(chain.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(chain->bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.image.pixels.size()));
}

void BM_MipChainPool(benchmark::State& state) { run_chain(state, &hv::global_pool()); }
void BM_MipChainOneThread(benchmark::State& state) { run_chain(state, nullptr); }

BENCHMARK(BM_MipChainPool)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(2.0));
BENCHMARK(BM_MipChainOneThread)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(2.0));

}  // namespace

BENCHMARK_MAIN();
