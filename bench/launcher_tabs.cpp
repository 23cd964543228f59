// One frame of the launcher's signed-in tabs at their largest expected
// lists: Friends over 500 friends and 500 conversations with one open
// (each friend card finds its unread count by a walk of the
// conversations), and Create over 200 projects drawn as cards. The CPU
// time of the frame's own thread (what the software OpenGL driver does on
// it included), with the launcher's update as `update_us`; goal under
// 2 ms each. Beside each, its baseline drawn without the pictures of the
// lists that stay the same.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_size.h"
#include "bench/launcher_bench.h"
#include "bench/own_display.h"

namespace {

using hv::player::LauncherApp;

LauncherApp signed_in(hv::player::LauncherPage page) {
  LauncherApp app;
  app.session = hv::project::AccountSession{"token", hv::project::User{.id = "me", .display_name = "Ada"}};
  app.page = page;
  app.style_installed = true;  // no toolchain check in the run
  return app;
}

hv::player::UserCard card(int i) {
  const std::string n = std::to_string(i);
  return {.id = "u" + n, .handle = "friend" + n, .display_name = "Friend " + n};
}

void friends_tab_frame(benchmark::State& state, bool still_pictures) {
  ::setenv("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:1", 1);
  const int count = hv::bench::size(500, 5);
  auto window = hv::player::LauncherWindow::open(hv::bench::launcher_bench_spec(1280, 800, still_pictures), [&] {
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
  hv::bench::measure_launcher_frames(state, **window);
  state.counters["friends"] = count;
  state.counters["conversations"] = count;
}

void BM_FriendsTabFrame(benchmark::State& state) { friends_tab_frame(state, true); }
BENCHMARK(BM_FriendsTabFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));

void BM_CreateTabFrame(benchmark::State& state) { hv::bench::measure_create_tab(state); }
BENCHMARK(BM_CreateTabFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));

// The baselines: the same frames with every list drawn as it is.
void BM_FriendsTabFrameDrawnDirectly(benchmark::State& state) { friends_tab_frame(state, false); }
BENCHMARK(BM_FriendsTabFrameDrawnDirectly)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(hv::bench::min_time(1.0));

void BM_CreateTabFrameDrawnDirectly(benchmark::State& state) { hv::bench::measure_create_tab(state, false); }
BENCHMARK(BM_CreateTabFrameDrawnDirectly)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(hv::bench::min_time(1.0));

}  // namespace

int main(int argc, char** argv) { return hv::bench::main_on_a_display(argc, argv, "-screen 0 2048x1200x24"); }
