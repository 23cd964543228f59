// The Workshop's share of one frame on the main thread, in thread CPU time,
// with a 100,000-line Luau file open in a headless UI pass: the editor's
// pump, the Workshop's panels with the code view (its line table, highlight
// runs and completion words brought along by each edit) and the request
// step. Typing puts one character
// a frame near the top or near the bottom; the idle frame has no input.
// Goals: typing under 16 ms a frame on average and 33 ms at worst, idle
// under 2 ms.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "code/text/positions.h"
#include "code/view/workshop_view.h"
#include "code/workspace/workspace.h"
#include "editor/host/editor_host.h"
#include "editor/state/editor_state.h"
#include "shell/ui_root/ui_context.h"

namespace {

std::string big_script(int lines) {
  std::string text;
  text.reserve(std::size_t(lines) * 40);
  for (int i = 0; i < lines; ++i) {
    switch (i % 4) {
      case 0: text += "local value_" + std::to_string(i) + " = " + std::to_string(i) + " -- a number\n"; break;
      case 1: text += "function step_" + std::to_string(i) + "(dt)\n"; break;
      case 2: text += "    print(\"frame\", dt, value_" + std::to_string(i - 2) + ")\n"; break;
      default: text += "end\n"; break;
    }
  }
  return text;
}

enum Where : int { kTop = 0, kBottom = 1, kIdle = 2 };

void BM_WorkshopFrame(benchmark::State& state) {
  const Where where = Where(state.range(0));
  const int lines = int(hv::bench::size(100000, 2000));
  ImGuiContext* context = hv::shell::create_ui_context(hv::ui::dark_theme());
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {1600, 900};
  io.DeltaTime = 1.0f / 60;
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;

  auto channel = std::make_shared<hv::Channel<hv::engine::AppMessage>>();
  hv::editor::EditorHost host({channel}, {.open_workshop = true});
  host.toggle_play();
  hv::editor::EditorState& s = host.state();
  s.code->files.push_back({"scripts/big.luau", 1});
  s.code->documents.push_back(hv::code::CodeDocument::from_file_text("scripts/big.luau", big_script(lines), 1, s.code->now()));
  s.code->current = 0;
  s.workshop->editor_focused = true;
  hv::code::CodeDocument& doc = s.code->documents[0];
  const uint64_t line = where == kBottom ? doc.text.lines() - 10 : 10;
  doc.anchor = doc.head = doc.text.line_start(line).chars + 6;
  doc.pending_reveal = line + 1;
  hv::shell::EditorFrame frame;
  frame.window = hv::ui::Rect{{0, 0}, {1600, 900}};
  const auto one_frame = [&] {
    host.frame_services(frame);
    ImGui::NewFrame();
    host.draw(frame);
    ImGui::Render();
    host.run_actions();
    while (channel->try_recv()) {
    }  // the game's questions go unanswered here
  };
  for (int i = 0; i < 3; ++i) one_frame();
  double total = 0, worst = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    if (where != kIdle) io.AddInputCharacter('x');
    const double start = hv::bench::thread_cpu_seconds();
    one_frame();
    const double took = hv::bench::thread_cpu_seconds() - start;
    state.SetIterationTime(took);
    total += took;
    worst = std::max(worst, took);
    ++frames;
    benchmark::DoNotOptimize(doc.version);
  }
  state.counters["lines"] = double(doc.text.lines());
  state.counters["mean_ms"] = frames ? total / double(frames) * 1e3 : 0;
  state.counters["worst_ms"] = worst * 1e3;
  state.counters["typed"] = double(doc.version - 1);
  hv::shell::destroy_ui_context(context);
}
BENCHMARK(BM_WorkshopFrame)->Name("BM_WorkshopFrame/typing_near_top")->Arg(kTop)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_WorkshopFrame)->Name("BM_WorkshopFrame/typing_near_bottom")->Arg(kBottom)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_WorkshopFrame)->Name("BM_WorkshopFrame/idle")->Arg(kIdle)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));

}  // namespace

BENCHMARK_MAIN();
