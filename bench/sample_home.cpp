// The launcher's sample Home at 1920 × 1080, signed in: one frame of each
// start state once its pictures are loaded, measured as the launcher's
// frame benchmarks measure (the whole frame on its thread, goal under 1 ms,
// the page's own drawing as `update_us`), beside the same frames with every
// draw list drawn as it is; and the first Default frame of a new window,
// which decodes every picture it shows (goal under 200 ms).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "bench/figures.h"
#include "bench/launcher_bench.h"
#include "bench/own_display.h"

namespace {

using hv::player::LauncherApp;
using hv::player::StartState;

constexpr const char* kStates[] = {"", "default", "new", "launch", "quiet", "loading", "offline"};

hv::Result<std::unique_ptr<hv::player::LauncherWindow>> open_home(StartState state, bool still_pictures = true) {
  ::setenv("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:1", 1);
  return hv::player::LauncherWindow::open(hv::bench::launcher_bench_spec(1920, 1080, still_pictures), [&] {
    LauncherApp app;
    app.session = hv::project::AccountSession{"token", hv::project::User{.id = "me", .display_name = "Ada"}};
    app.page = hv::player::LauncherPage::Home;
    app.start_state = state;
    app.style_installed = true;  // no toolchain check in the run
    return app;
  });
}

void home_frame(benchmark::State& state, bool still_pictures) {
  auto window = open_home(static_cast<StartState>(state.range(0)), still_pictures);
  if (!window) {
    state.SkipWithError(window.error().message.c_str());
    return;
  }
  state.SetLabel(kStates[state.range(0)]);
  hv::bench::measure_launcher_frames(state, **window);
}

void BM_SampleHomeFrame(benchmark::State& state) { home_frame(state, true); }
BENCHMARK(BM_SampleHomeFrame)
    ->DenseRange(1, 6)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(hv::bench::min_time(0.5));

// The baseline: the same frames with every list drawn as it is.
void BM_SampleHomeFrameDrawnDirectly(benchmark::State& state) { home_frame(state, false); }
BENCHMARK(BM_SampleHomeFrameDrawnDirectly)
    ->DenseRange(1, 6)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(hv::bench::min_time(0.5));

void BM_FirstDefaultFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto window = open_home(StartState::Default);
    if (!window) {
      state.SkipWithError(window.error().message.c_str());
      return;
    }
    state.ResumeTiming();
    const double start = hv::bench::thread_cpu_seconds();
    (*window)->frame();
    state.SetIterationTime(hv::bench::thread_cpu_seconds() - start);
    state.PauseTiming();
    window->reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstDefaultFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(hv::bench::size(5, 1));

}  // namespace

int main(int argc, char** argv) {
  hv::bench::run_on_a_display(argc, argv, "-screen 0 2048x1200x24");
  return hv::bench::run_with_figures(argc, argv, [](const hv::bench::Figures& f) {
    for (int s = 1; s <= 6; ++s) {
      const std::string name = "BM_SampleHomeFrame/" + std::to_string(s);
      std::printf("sample Home %-8s page %.3f ms, whole frame %.3f ms (goal under 1 ms; %.3f ms drawn directly)\n",
                  kStates[s], f.counter(name, "update_us") / 1000, f.ms(name),
                  f.ms("BM_SampleHomeFrameDrawnDirectly/" + std::to_string(s)));
    }
    std::printf("first Default frame with its decoding %.1f ms (goal under 200 ms)\n", f.ms("BM_FirstDefaultFrame"));
  });
}
