// One frame of the launcher's signed-in tabs at their largest expected
// lists: Friends over 500 friends and 500 conversations with one open
// (each friend card finds its unread count by a walk of the
// conversations), and Create over 200 projects drawn as cards. The CPU
// time of the frame's own thread (what the software OpenGL driver does on
// it included), with the launcher's update as `update_us`; goal under
// 2 ms each.

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "player/frame/app_update.h"
#include "player/window/launcher_window.h"

namespace {

namespace fs = std::filesystem;
using hv::player::LauncherApp;

hv::player::WindowSpec bench_spec() {
  hv::player::WindowSpec spec = hv::player::launcher_window_spec();
  spec.width = 1280;
  spec.height = 800;
  spec.x = spec.y = 0;
  return spec;
}

LauncherApp signed_in(hv::player::LauncherPage page) {
  LauncherApp app;
  app.session = hv::project::AccountSession{"token", hv::project::User{.id = "me", .display_name = "Ada"}};
  app.page = page;
  app.style_installed = true;  // no toolchain check in the run
  return app;
}

// Frames of the window measured one by one after three that settle it.
void measure(benchmark::State& state, hv::player::LauncherWindow& window) {
  for (int i = 0; i < 3; ++i) window.frame();
  hv::player::GlWindow& gl = window.window();
  LauncherApp& app = window.app();
  double update = 0;
  for (auto _ : state) {
    const double start = hv::bench::thread_cpu_seconds();
    gl.begin_frame();
    const double drawn_from = hv::bench::thread_cpu_seconds();
    hv::player::update_launcher(app, hv::player::FrameClock{ImGui::GetTime(), nullptr});
    update += hv::bench::thread_cpu_seconds() - drawn_from;
    (void)gl.end_frame();
    state.SetIterationTime(hv::bench::thread_cpu_seconds() - start);
  }
  state.counters["update_us"] = benchmark::Counter(update * 1e6 / static_cast<double>(state.iterations()));
  // What the driver draws each frame.
  if (const ImDrawData* drawn = ImGui::GetDrawData()) state.counters["vertices"] = drawn->TotalVtxCount;
}

hv::player::UserCard card(int i) {
  const std::string n = std::to_string(i);
  return {.id = "u" + n, .handle = "friend" + n, .display_name = "Friend " + n};
}

void BM_FriendsTabFrame(benchmark::State& state) {
  ::setenv("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:1", 1);
  const int count = hv::bench::size(500, 5);
  auto window = hv::player::LauncherWindow::open(bench_spec(), [&] {
    LauncherApp app = signed_in(hv::player::LauncherPage::Friends);
    hv::player::SocialState social;
    social.events = std::make_shared<hv::Channel<hv::player::SocialEvent>>();
    social.loaded = social.connected = true;
    static const char* statuses[] = {"online", "in_game", "offline", "away"};
    for (int i = 0; i < count; ++i) {
      social.friends.push_back({card(i), {.status = statuses[i % 4], .game = i % 8 == 1 ? "Harbor Run" : ""}, ""});
      // The conversations in another order than the friends, so the walk
      // goes on past the first few.
      social.conversations.push_back({card(count - 1 - i), {}, static_cast<std::uint32_t>(i % 3)});
    }
    social.incoming = {{card(count + 1), ""}, {card(count + 2), ""}};
    social.outgoing = {{card(count + 3), ""}};
    social.open_peer = "u0";
    auto& messages = social.messages["u0"];
    for (int i = 0; i < 100; ++i)
      messages.push_back({.id = "m" + std::to_string(i), .from = card(i % 2 ? 0 : 1), .text = "message " + std::to_string(i)});
    app.social = std::move(social);
    return app;
  });
  if (!window) {
    state.SkipWithError(window.error().message.c_str());
    return;
  }
  measure(state, **window);
  state.counters["friends"] = count;
  state.counters["conversations"] = count;
}
BENCHMARK(BM_FriendsTabFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));

void BM_CreateTabFrame(benchmark::State& state) {
  ::setenv("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:1", 1);
  const fs::path projects = fs::temp_directory_path() / ("hv-bench-tabs-" + std::to_string(::getpid()));
  fs::remove_all(projects);
  const int count = hv::bench::size(200, 3);
  for (int i = 0; i < count; ++i) {
    fs::create_directories(projects / ("p" + std::to_string(i)));
    std::ofstream(projects / ("p" + std::to_string(i)) / "Halvern.toml")
        << "name = \"Project " << i << "\"\ndescription = \"A world of docks and gulls, with boats everywhere at dusk\"\n";
  }
  auto window = hv::player::LauncherWindow::open(bench_spec(), [&] {
    LauncherApp app = signed_in(hv::player::LauncherPage::Create);
    app.show_engine_tab = true;
    app.prefs.projects_dir = projects;
    return app;
  });
  if (!window) {
    state.SkipWithError(window.error().message.c_str());
    fs::remove_all(projects);
    return;
  }
  (*window)->frame();
  if ((*window)->app().projects.projects.size() != static_cast<std::size_t>(count)) {
    state.SkipWithError("the Create tab did not list every project");
    fs::remove_all(projects);
    return;
  }
  measure(state, **window);
  state.counters["projects"] = count;
  fs::remove_all(projects);
}
BENCHMARK(BM_CreateTabFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));

}  // namespace

BENCHMARK_MAIN();
