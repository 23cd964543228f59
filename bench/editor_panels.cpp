// Two panels' UI pass on the main thread, in thread CPU time: the entity
// tab of a lit, scripted, dynamic entity in the Full layout with every
// section open, and the Profiler tab over full rings of 240 frames and 240
// ticks. Goals: under 0.3 ms a frame each.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "editor/docks/docks.h"
#include "editor/inspector/inspector.h"
#include "editor/profiler/profiler_panel.h"
#include "shell/app/editor_link.h"
#include "json/text/reader.h"
#include "shell/ui_root/ui_context.h"

namespace {

struct Pass {
  ImGuiContext* context = hv::shell::create_ui_context(hv::ui::dark_theme());
  Pass() {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {1600, 900};
    io.DeltaTime = 1.0f / 60;
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
  }
  ~Pass() { hv::shell::destroy_ui_context(context); }
  // One pass with `body` in a window of the dock's size.
  template <class Body>
  double run(float w, float h, Body&& body) {
    const double start = hv::bench::thread_cpu_seconds();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({w, h});
    ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
    ImGui::Render();
    return hv::bench::thread_cpu_seconds() - start;
  }
};

void BM_EntityTab(benchmark::State& state) {
  Pass pass;
  hv::editor::EditorState s;
  s.prefs.layout = hv::editor::EditorLayout::Full;
  const hv::json::Value v = *hv::json::parse(
      R"({"id": 5, "name": "lamp", "mesh": "cube", "script": "scripts/lamp.luau", "body": "dynamic",
          "light": {"type": "spot", "intensity": 20, "range": 12, "angle": 40, "inner_angle": 30}})");
  s.select_entity(true, 5);
  s.selected_json = v;
  s.selection_snapshot = hv::editor::entity_snapshot_from_json(v);
  s.selection_base = s.selection_snapshot;
  for (int i = 0; i < 20; ++i) s.material_names.push_back("material " + std::to_string(i));
  for (int i = 0; i < 40; ++i) s.project_lists.scripts.push_back("scripts/s" + std::to_string(i) + ".luau");
  hv::editor::ActionQueue actions;
  // Tall enough for every row to be laid out and drawn.
  const auto body = [&] { hv::editor::draw_entity_tab(s, 0, 0, actions); };
  for (int i = 0; i < 3; ++i) pass.run(320, 1600, body);
  for (auto _ : state) {
    state.SetIterationTime(pass.run(320, 1600, body));
    if (!actions.empty()) state.SkipWithError("an unchanged entity queued an edit");
  }
}
BENCHMARK(BM_EntityTab)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));

void BM_ProfilerTab(benchmark::State& state) {
  Pass pass;
  hv::editor::EditorState s;
  hv::shell::FrameRings rings;
  rings.tick_rate = 60;
  for (size_t i = 0; i < hv::shell::kFrameRingSize; ++i) {
    const float f = float(i % 7);
    rings.frames.push_back({.frame_ms = 16 + f, .blend = 0.2f, .scene = 3 + f * 0.1f, .ui = 1, .record = 2,
                            .submit = 0.5f, .gpu_wait = 6, .events = 1, .receive = 0.1f});
    rings.ticks.push_back({4 + f * 0.1f, 0.2f, 1.5f, 1, 0.2f, 0.1f, 0.3f, 0.2f});
  }
  s.frame_rings = &rings;
  const auto body = [&] { hv::editor::draw_profiler_tab(s); };
  for (int i = 0; i < 3; ++i) pass.run(1280, 206, body);
  for (auto _ : state) state.SetIterationTime(pass.run(1280, 206, body));
}
BENCHMARK(BM_ProfilerTab)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));

}  // namespace

BENCHMARK_MAIN();
