// The window's start: the real program run on the 3d starter with the
// loading screen off and --shot, which saves the picture 1.5 s after the
// first world frame and quits. The time reported is the run's wall time
// less those 1.5 s: start-up to the first world frame, plus the picture's
// save and the shutdown, so an upper bound of the start. Goal: under 1 s.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "bench/bench_size.h"
#include "platform/os/process.h"

namespace {

namespace fs = std::filesystem;

void BM_ShellStart(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("hv-bench-shell-start-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  auto made = hv::run_captured({HV_PLAY_PROGRAM, {"new", (dir / "game").string(), "Start"}});
  if (!made || made->status != 0) {
    state.SkipWithError("could not write the 3d starter");
    return;
  }
  for (auto _ : state) {
    hv::ProcessSpec spec{HV_PLAY_PROGRAM,
                         {(dir / "game").string(), "--no-splash", "--shot", (dir / "shot.png").string()}};
    spec.env = {{"HALVERN_MUTE", "1"}};
    const auto start = std::chrono::steady_clock::now();
    auto run = hv::run_captured(spec);
    const auto took = std::chrono::steady_clock::now() - start;
    if (!run || run->status != 0) {
      state.SkipWithError(run ? run->err.c_str() : "the program did not start");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(took).count() - 1.5);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ShellStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));

}  // namespace

BENCHMARK_MAIN();
