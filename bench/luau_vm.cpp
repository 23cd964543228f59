// Script workloads through the Luau layer (with its checkpoints and an
// interrupt callback, as the engine runs scripts) and, for the same
// Lua-compatible scripts, through Debian's Lua 5.4 in the same run. Prints
// the processor time per run of each, their ratio, and the geometric mean
// of the ratios.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "luau/vm/vm.h"
#include "platform/os/process.h"
#include "bench/bench_size.h"
#include "bench/figures.h"

namespace {

using hv::luau::Value;
using hv::luau::Vm;

struct Workload {
  const char* name;
  const char* layer_file;     // run by the layer
  const char* baseline_file;  // run by Lua 5.4
};

const Workload kWorkloads[] = {
    {"recursive_calls", "fib.lua", "fib.lua"},
    {"table_loops", "tables.lua", "tables.lua"},
    {"string_building", "strings.lua", "strings.lua"},
    {"vector_maths", "vectors.lua", "vectors.lua"},
    {"vector_maths_native", "vectors_native.luau", "vectors.lua"},
    {"method_calls", "methods.lua", "methods.lua"},
    {"pattern_matching", "patterns.lua", "patterns.lua"},
};

std::string path_of(const char* file) {
  std::string path(HV_LUAU_BENCH_DIR);
  path.append("/").append(file);
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void BM_Layer(benchmark::State& state, const Workload* w) {
  auto vm = Vm::create();
  if (!vm) {
    state.SkipWithError(vm.error().text().c_str());
    return;
  }
  // The engine's budget check: count checkpoints, read the clock every
  // 256th interrupt.
  uint64_t checkpoints = 0;
  uint32_t interrupts = 0;
  auto started = std::chrono::steady_clock::now();
  vm->set_interrupt([&](uint32_t n) -> hv::Status {
    checkpoints += n;
    if ((++interrupts & 255) == 0 && std::chrono::steady_clock::now() - started > std::chrono::hours(24))
      return hv::fail("ran longer than a day");
    return {};
  });
  auto chunk = vm->load(w->layer_file, read_file(path_of(w->layer_file)));
  if (!chunk) {
    state.SkipWithError(chunk.error().text().c_str());
    return;
  }
  // The chunk defines the workload's functions once and returns the one to
  // run, as a script defines the callbacks the engine then calls.
  auto made = vm->call(*chunk);
  if (!made || made->empty()) {
    state.SkipWithError(made ? "the workload returned nothing" : made.error().text().c_str());
    return;
  }
  Value fn = (*made)[0];
  for (auto _ : state) {
    auto r = vm->call(fn);
    if (!r) {
      state.SkipWithError(r.error().text().c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
  }
}

// Runs the workload `runs` times in one lua5.4 process and returns the CPU
// seconds per run, or a negative number when lua5.4 cannot be run. The
// process is started directly, without a shell; the workload's path travels
// in the environment, so no path is ever spliced into code.
double lua54_seconds(const Workload* w, int runs) {
  const std::string driver =
      "local f = assert(loadfile(os.getenv('HV_BENCH_WORKLOAD')))() f() "
      "local runs = tonumber(os.getenv('HV_BENCH_RUNS')) "
      "local t0 = os.clock() for i = 1, runs do f() end "
      "io.write(string.format('%.9f', (os.clock() - t0) / runs))";
  hv::ProcessSpec spec;
  spec.program = "lua5.4";
  spec.args = {"-e", driver};
  spec.env = {{"HV_BENCH_WORKLOAD", path_of(w->baseline_file)}, {"HV_BENCH_RUNS", std::to_string(runs)}};
  spec.pipe_stdin = false;
  hv::Result<hv::CapturedRun> run = hv::run_captured(std::move(spec));
  if (!run || run->status != 0 || run->out.empty()) return -1;
  return std::atof(run->out.c_str());
}

// The best of three processes: the baseline is measured in few runs, and
// the least disturbed of them is the fairest figure for it.
void BM_Lua54(benchmark::State& state, const Workload* w) {
  for (auto _ : state) {
    double best = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
      double s = lua54_seconds(w, 5);
      if (s < 0) {
        state.SkipWithError("lua5.4 is not available (apt-get install lua5.4)");
        return;
      }
      if (best < 0 || s < best) best = s;
    }
    state.SetIterationTime(best);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const Workload& w : kWorkloads) {
    benchmark::RegisterBenchmark((std::string("layer/") + w.name).c_str(), BM_Layer, &w)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(hv::bench::min_time(0.5));
    benchmark::RegisterBenchmark((std::string("lua5.4/") + w.name).c_str(), BM_Lua54, &w)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  // Processor time on both sides (the baseline's is its own os.clock, timed
  // by hand), so that other work on the machine weighs on neither.
  hv::bench::FigureReporter reporter([](const hv::bench::Figures& figures) {
    std::printf("%-22s %12s %12s %8s\n", "workload", "layer ms", "lua5.4 ms", "ratio");
    double log_sum = 0;
    int count = 0;
    for (const Workload& w : kWorkloads) {
      const double layer = figures.cpu_ms(std::string("layer/") + w.name);
      const double base = figures.ms(std::string("lua5.4/") + w.name);
      if (layer <= 0 || base <= 0) continue;
      const double ratio = base / layer;
      std::printf("%-22s %12.3f %12.3f %7.1fx\n", w.name, layer, base, ratio);
      log_sum += std::log(ratio);
      ++count;
    }
    if (count > 0) std::printf("%-22s %34.1fx\n", "geometric mean", std::exp(log_sum / count));
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
