// The editor's share of one frame on the main thread, in thread CPU time:
// the reply pump taking the world's `list` answer (read from a real game,
// the 3d starter's three entities or the first 1,000 of 10,000), the reads
// it asks for next, the UI pass of the Scene view's bands and docks, and the
// actions step. Goals: under 0.5 ms a frame for the starter, under 2 ms
// with 10,000 entities.

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <unistd.h>

#include <filesystem>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "editor/host/editor_host.h"
#include "editor/state/editor_state.h"
#include "json/text/reader.h"
#include "play/playtest/headless_game.h"
#include "play/templates/new_game.h"
#include "shell/ui_root/ui_context.h"

namespace {

namespace fs = std::filesystem;

// The answer of `list` with the editor's arguments, from the starter with
// `extra` entities spawned into it.
hv::json::Value list_answer(int extra) {
  const fs::path dir = fs::temp_directory_path() / ("hv-bench-editor-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  hv::json::Value answer;
  if (hv::play::create_new_game(dir / "game", "Bench", "3d")) {
    auto game = hv::play::HeadlessGame::open(dir / "game", dir / "saves");
    if (game) {
      for (int i = 0; i < extra; ++i) {
        hv::json::Value spawn = *hv::json::parse(R"({"cmd": "spawn", "mesh": "cube", "body": "static"})");
        spawn.set("name", "crate " + std::to_string(i));
        spawn.set("position", hv::json::Value::array({i % 100, 0, i / 100}));
        (*game)->run_command("spawn", spawn);
      }
      const hv::json::Value list = *hv::json::parse(R"({"cmd": "list", "terra": false, "limit": 1000})");
      if (std::optional<hv::json::Value> reply = (*game)->run_command("list", list)) answer = std::move(*reply);
    }
  }
  fs::remove_all(dir);
  return answer;
}

void BM_EditorFrame(benchmark::State& state) {
  const int extra = static_cast<int>(state.range(0));
  const hv::json::Value answer = list_answer(extra);
  const hv::json::Value* result = answer.find("result");
  if (!result) {
    state.SkipWithError("the game gave no list answer");
    return;
  }
  ImGuiContext* context = hv::shell::create_ui_context(hv::ui::dark_theme());
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {1600, 900};
  io.DeltaTime = 1.0f / 60;
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;

  auto channel = std::make_shared<hv::Channel<hv::engine::AppMessage>>();
  hv::editor::EditorHost host({channel}, {});
  host.toggle_play();
  hv::shell::EditorFrame frame;
  frame.window = hv::ui::Rect{{0, 0}, {1600, 900}};
  frame.camera = hv::engine::Camera{};
  // The questions the editor asks; the world's answer to each `list`.
  std::vector<hv::engine::AgentRequest> asked;
  const auto answer_lists = [&] {
    while (std::optional<hv::engine::AppMessage> m = channel->try_recv()) {
      auto* c = std::get_if<hv::engine::app::Command>(&*m);
      if (!c) continue;
      if (c->request.name == "list")
        std::move(c->request).reply_ok(*result);
      else
        asked.push_back(std::move(c->request));
    }
  };
  const auto one_frame = [&] {
    host.frame_services(frame);
    ImGui::NewFrame();
    host.draw(frame);
    ImGui::Render();
    host.run_actions();
  };
  for (int i = 0; i < 3; ++i) {
    answer_lists();
    one_frame();
  }
  for (auto _ : state) {
    host.state().refresh_list_now = true;
    one_frame();  // the list goes out
    answer_lists();
    const double start = hv::bench::thread_cpu_seconds();
    one_frame();  // and its answer comes in
    state.SetIterationTime(hv::bench::thread_cpu_seconds() - start);
    benchmark::DoNotOptimize(host.state().outliner_entities.size());
  }
  state.counters["entities"] = static_cast<double>(host.state().entity_total);
  state.counters["listed"] = static_cast<double>(host.state().outliner_entities.size());
  hv::shell::destroy_ui_context(context);
}
BENCHMARK(BM_EditorFrame)
    ->Name("BM_EditorFrame/starter")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_EditorFrame)
    ->Name("BM_EditorFrame/10000_entities")
    ->Arg(hv::bench::size(10000 - 3, 100))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(hv::bench::min_time(1.0));

}  // namespace

BENCHMARK_MAIN();
