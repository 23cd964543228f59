// One pass of the window's UI root drawing a game HUD: four panels of texts
// bound to the value tree, bars and buttons, and a 100-item list, 500
// widgets in all, on the CPU with the draw lists built. Goal: under 1 ms a
// frame.

#include <benchmark/benchmark.h>

#include <imgui.h>
#include <string>

#include "bench/bench_size.h"
#include "engine/game_ui/screen_reader.h"
#include "shell/ui_root/ui_context.h"
#include "shell/ui_root/ui_root.h"

namespace {

// Four anchored panels of `per_panel` widgets each (a third texts, a third
// bars, a third buttons) and a panel with a list of `items` elements.
std::string hud_screen(int per_panel) {
  const char* anchors[] = {"top_left", "top_right", "bottom_left", "bottom_right"};
  std::string text = R"({"panels": [)";
  for (int p = 0; p < 4; ++p) {
    text += std::string(R"({"type": "panel", "anchor": ")") + anchors[p] + R"(", "children": [{"type": "grid", "columns": 5, "children": [)";
    for (int i = 0; i < per_panel; ++i) {
      if (i) text += ",";
      const std::string n = std::to_string(i);
      switch (i % 3) {
        case 0: text += R"({"type": "text", "text": "Score {score} #)" + n + R"("})"; break;
        case 1: text += R"({"type": "bar", "value": "hp", "max": "hp_max", "width": 60, "height": 8, "label": "{hp}"})"; break;
        default: text += R"({"type": "button", "id": "b)" + n + R"(", "label": "Act )" + n + R"("})"; break;
      }
    }
    text += "]}]},";
  }
  text += R"({"type": "panel", "anchor": "center", "children": [{"type": "list", "items": "inventory", "columns": 4,
      "template": {"type": "text", "text": "{item.name} x{item.count}"}}]}]})";
  return text;
}

void BM_GameUiHud(benchmark::State& state) {
  ImGuiContext* context = hv::shell::create_ui_context(hv::ui::dark_theme());
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {1920, 1080};
  io.DeltaTime = 1.0f / 60;
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;

  const int per_panel = hv::bench::size(100, 6);
  const int items = hv::bench::size(100, 4);
  auto read = hv::engine::read_screen_defs("ui/hud.json", hud_screen(per_panel), [](std::string_view src) {
    return hv::Result<std::shared_ptr<const hv::engine::UiImage>>(hv::fail("no pictures here: " + std::string(src)));
  });
  if (!read) {
    state.SkipWithError(read.error().text().c_str());
    hv::shell::destroy_ui_context(context);
    return;
  }
  hv::shell::UiRootInputs in;
  in.overlay_mode = 2;
  hv::shell::GameUiView game;
  hv::engine::UiState& ui = game.ui;
  ui.screens["hud"] = std::make_shared<const hv::engine::ScreenDef>(std::move(*read));
  (void)ui.open_screen("hud");
  (void)ui.set_path("score", hv::json::Value(int64_t(12345)));
  (void)ui.set_path("hp", hv::json::Value(73.0));
  (void)ui.set_path("hp_max", hv::json::Value(100.0));
  hv::json::Value inventory = hv::json::Value::array();
  for (int i = 0; i < items; ++i) {
    hv::json::Value item = hv::json::Value::object();
    item.set("name", hv::json::Value("Thing " + std::to_string(i)));
    item.set("count", hv::json::Value(int64_t(i)));
    inventory.push_back(std::move(item));
  }
  (void)ui.set_path("inventory", std::move(inventory));
  in.game_ui = std::make_shared<const hv::shell::GameUiView>(std::move(game));
  hv::shell::UiRootState root_state;

  auto pass = [&] {
    ImGui::NewFrame();
    benchmark::DoNotOptimize(hv::shell::draw_ui_root(in, root_state));
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  };
  // Areas that fit their content settle by their third pass.
  for (int i = 0; i < 3; ++i) pass();
  for (auto _ : state) pass();
  state.counters["widgets"] = 4.0 * per_panel + items;
  state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
  hv::shell::destroy_ui_context(context);
}
BENCHMARK(BM_GameUiHud)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));

}  // namespace

BENCHMARK_MAIN();
