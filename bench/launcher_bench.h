#pragma once
// What the launcher's frame benchmarks share: the window they open at the
// screen's corner, and frames measured one by one after three that settle
// it, the CPU time of the frame's own thread (the software OpenGL driver's
// work on it included) with the launcher's update as `update_us`. The
// window shows the draw lists that stay the same from pictures painted
// from them; its baseline in the same run draws every list as it is.

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "player/frame/app_update.h"
#include "player/window/launcher_window.h"

namespace hv::bench {

inline player::WindowSpec launcher_bench_spec(int width = 1280, int height = 800, bool still_pictures = true) {
  player::WindowSpec spec = player::launcher_window_spec();
  spec.width = width;
  spec.height = height;
  spec.x = spec.y = 0;
  spec.still_pictures = still_pictures;
  return spec;
}

inline void measure_launcher_frames(benchmark::State& state, player::LauncherWindow& window) {
  for (int i = 0; i < 3; ++i) window.frame();
  player::GlWindow& gl = window.window();
  player::LauncherApp& app = window.app();
  double update = 0;
  for (auto _ : state) {
    // The window's frame step by step: its own frame() runs the same three.
    const double start = thread_cpu_seconds();
    gl.begin_frame();
    const double drawn_from = thread_cpu_seconds();
    player::update_launcher(app, player::FrameClock{ImGui::GetTime(), nullptr});
    update += thread_cpu_seconds() - drawn_from;
    (void)gl.end_frame();
    state.SetIterationTime(thread_cpu_seconds() - start);
  }
  state.counters["update_us"] = benchmark::Counter(update * 1e6 / static_cast<double>(state.iterations()));
  // What the toolkit builds each frame, and in how many draw calls; what
  // the driver is given of it, and how many lists came from pictures.
  if (const ImDrawData* drawn = ImGui::GetDrawData()) {
    state.counters["vertices"] = drawn->TotalVtxCount;
    int commands = 0;
    for (int i = 0; i < drawn->CmdListsCount; ++i) commands += drawn->CmdLists[i]->CmdBuffer.Size;
    state.counters["draw_calls"] = commands;
  }
  state.counters["gl_vertices"] = gl.rendered().vertices;
  state.counters["gl_draw_calls"] = gl.rendered().draw_calls;
  state.counters["pictures"] = gl.rendered().from_pictures;
}

// The Create tab signed in over 200 projects (3 in a smoke run), each with
// a description longer than its card shows, measured as above, with or
// without pictures of the lists that stay the same.
inline void measure_create_tab(benchmark::State& state, bool still_pictures = true) {
  namespace fs = std::filesystem;
  ::setenv("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:1", 1);
  const fs::path projects = fs::temp_directory_path() / ("hv-bench-projects-" + std::to_string(::getpid()));
  fs::remove_all(projects);
  const int count = size(200, 3);
  for (int i = 0; i < count; ++i) {
    fs::create_directories(projects / ("p" + std::to_string(i)));
    std::ofstream(projects / ("p" + std::to_string(i)) / "Halvern.toml")
        << "name = \"Project " << i << "\"\ndescription = \"A world of docks and gulls, with boats everywhere at dusk\"\n";
  }
  auto window = player::LauncherWindow::open(launcher_bench_spec(1280, 800, still_pictures), [&] {
    player::LauncherApp app;
    app.session = project::AccountSession{"token", project::User{.display_name = "Ada"}};
    app.page = player::LauncherPage::Create;
    app.show_engine_tab = true;
    app.style_installed = true;  // no toolchain check in the run
    app.prefs.projects_dir = projects;
    return app;
  });
  if (!window) {
    state.SkipWithError(window.error().message.c_str());
    fs::remove_all(projects);
    return;
  }
  // The scan runs in the first frame; the frames measured draw the list.
  (*window)->frame();
  if ((*window)->app().projects.projects.size() != static_cast<std::size_t>(count)) {
    state.SkipWithError("the Create tab did not list every project");
  } else {
    measure_launcher_frames(state, **window);
    state.counters["projects"] = count;
  }
  fs::remove_all(projects);
}

}  // namespace hv::bench
