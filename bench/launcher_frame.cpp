// The launcher window's cost. Its first frame: the window and its OpenGL
// context made, the kit's fonts baked into the toolkit's atlas and sent to
// the GPU, the first update drawn and swapped, beside the first frame of a
// bare SDL2 and OpenGL window (made, cleared, swapped) in the same run; goal
// under 0.5 s. And one frame of the Engine tab over 200 local projects: the
// CPU time of the frame's own thread, the whole frame (what the software
// OpenGL driver does on that thread included, its own threads left out)
// with the launcher's update (state, layout, drawing) as `update_us`; goal
// under 1 ms. Beside it the same frame with every draw list drawn as it is,
// without the pictures of those that stay the same.

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "bench/launcher_bench.h"
#include "bench/own_display.h"
#include "player/frame/app_update.h"
#include "player/window/launcher_window.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A bare SDL2 window with an OpenGL 3.3 core context, as the launcher's
// own is made; none (and the benchmark skipped) when it cannot be.
struct BareWindow {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;

  explicit BareWindow(benchmark::State& state) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
      window = SDL_CreateWindow("bare", 0, 0, 1280, 800, SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
      gl = window ? SDL_GL_CreateContext(window) : nullptr;
    }
    if (!gl) state.SkipWithError(SDL_GetError());
  }
  ~BareWindow() {
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
  }
  void clear_and_swap() const {
    glViewport(0, 0, 1280, 800);
    glClearColor(0.035f, 0.063f, 0.098f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
  }
};

void BM_BareWindowFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    BareWindow bare(state);
    if (!bare.gl) break;
    bare.clear_and_swap();
    glFinish();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_BareWindowFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(hv::bench::iterations(5));

// The floor of a frame on this display and driver: a bare window's clear
// and swap, its thread's CPU time.
void BM_BareWindowFrame(benchmark::State& state) {
  BareWindow bare(state);
  if (!bare.gl) return;
  SDL_GL_SetSwapInterval(0);
  for (auto _ : state) {
    const double start = hv::bench::thread_cpu_seconds();
    SDL_PumpEvents();
    bare.clear_and_swap();
    state.SetIterationTime(hv::bench::thread_cpu_seconds() - start);
  }
}
BENCHMARK(BM_BareWindowFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));

void BM_LauncherFirstFrame(benchmark::State& state) {
  ::setenv("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:1", 1);
  for (auto _ : state) {
    const auto start = Clock::now();
    auto window = hv::player::LauncherWindow::open(hv::bench::launcher_bench_spec(), [] {
      hv::player::LauncherApp app;
      app.show_engine_tab = false;
      return app;
    });
    if (!window) {
      state.SkipWithError(window.error().message.c_str());
      break;
    }
    (*window)->frame();
    glFinish();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_LauncherFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));

void BM_EngineTabFrame(benchmark::State& state) { hv::bench::measure_create_tab(state); }
BENCHMARK(BM_EngineTabFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));

// The same frame with every list drawn as it is: the baseline of the
// pictures.
void BM_EngineTabFrameDrawnDirectly(benchmark::State& state) { hv::bench::measure_create_tab(state, false); }
BENCHMARK(BM_EngineTabFrameDrawnDirectly)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(hv::bench::min_time(1.0));

}  // namespace

int main(int argc, char** argv) { return hv::bench::main_on_a_display(argc, argv, "-screen 0 2048x1200x24"); }
