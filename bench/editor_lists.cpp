// The editor's long lists, one UI frame each, in thread CPU time: the
// outliner over the 1,000 entities the list answer carries of 10,000 (its
// rows, groups and the visible part of its virtual scroll), and the search
// palette building its items from the same list and filtering them by a
// typed query. Goals: under 0.3 ms and under 1 ms a frame.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "editor/outliner/outliner_panel.h"
#include "editor/palette/palette_items.h"
#include "editor/palette/search_palette.h"
#include "editor/state/editor_state.h"
#include "shell/ui_root/ui_context.h"

namespace {

using hv::editor::EditorState;

// 1,000 listed entities of 10,000: named crates, some lights and scripts,
// every tenth name shared by a pair so that groups form.
void fill(EditorState& s, int listed) {
  s.outliner_entities.clear();
  for (int i = 0; i < listed; ++i) {
    hv::editor::EntitySummary e;
    e.id = uint64_t(i + 1);
    e.name = i % 10 == 0 ? "crate pair " + std::to_string(i / 20) : "crate " + std::to_string(i);
    e.mesh = i % 7 == 0 ? "tree" : "cube";
    e.kind = hv::editor::EntityKind(i % 4);
    s.outliner_entities.push_back(std::move(e));
  }
  s.entity_total = 10000;
  s.entity_list_received = true;
}

struct UiFrame {
  ImGuiContext* context = hv::shell::create_ui_context(hv::ui::dark_theme());
  UiFrame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {1600, 900};
    io.DeltaTime = 1.0f / 60;
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
  }
  ~UiFrame() { hv::shell::destroy_ui_context(context); }
};

// Three frames to settle, then one timed frame an iteration.
template <class Frame>
void timed_frames(benchmark::State& state, Frame& frame) {
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : state) {
    const double start = hv::bench::thread_cpu_seconds();
    frame();
    state.SetIterationTime(hv::bench::thread_cpu_seconds() - start);
  }
}

void BM_OutlinerFrame(benchmark::State& state) {
  UiFrame ui;
  EditorState s;
  s.editing = true;
  fill(s, int(state.range(0)));
  s.select_entity(true, 11);
  hv::editor::ActionQueue actions;
  const auto frame = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 34});
    ImGui::SetNextWindowSize({256, 842});
    ImGui::Begin("##bench-left-dock", nullptr, ImGuiWindowFlags_NoDecoration);
    hv::editor::draw_outliner(s, actions, true);
    ImGui::End();
    ImGui::Render();
    actions.clear();
  };
  timed_frames(state, frame);
  state.counters["listed"] = double(s.outliner_entities.size());
}
BENCHMARK(BM_OutlinerFrame)
    ->Name("BM_OutlinerFrame/1000_of_10000")
    ->Arg(hv::bench::size(1000, 100))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(hv::bench::min_time(1.0));

void BM_PaletteFrame(benchmark::State& state) {
  UiFrame ui;
  EditorState s;
  s.editing = true;
  s.window_rect = {0, 0, 1600, 900};
  fill(s, int(state.range(0)));
  hv::editor::ActionQueue actions;
  const auto frame = [&] {
    if (!s.scene_search) s.scene_search = hv::editor::SceneSearch{"crate 9", 0, false};
    ImGui::NewFrame();
    hv::editor::draw_search_palette(s, actions);
    ImGui::Render();
    actions.clear();
  };
  timed_frames(state, frame);
  state.counters["items"] = double(hv::editor::palette_items(s).size());
}
BENCHMARK(BM_PaletteFrame)
    ->Name("BM_PaletteFrame/1000_of_10000")
    ->Arg(hv::bench::size(1000, 100))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(hv::bench::min_time(1.0));

}  // namespace

BENCHMARK_MAIN();
