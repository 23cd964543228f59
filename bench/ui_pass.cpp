// One pass of the window's UI root with the performance window open, a full
// 240-frame graph and six chat lines: the toolkit's frame, the kit's
// widgets and the building of the draw lists, on the CPU. Goal: under
// 0.3 ms a frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <imgui.h>
#include <vector>

#include "bench/bench_size.h"
#include "shell/ui_root/ui_context.h"
#include "shell/ui_root/ui_root.h"

namespace {

void BM_UiPassPerformanceWindow(benchmark::State& state) {
  ImGuiContext* context = hv::shell::create_ui_context(hv::ui::dark_theme());
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {1280, 720};
  io.DeltaTime = 1.0f / 60;
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;

  std::vector<float> ring(240);
  for (size_t i = 0; i < ring.size(); ++i) ring[i] = 16.6f + 2.0f * std::sin(static_cast<float>(i) * 0.3f);
  hv::shell::UiRootInputs in;
  in.overlay_mode = 1;
  in.overlay.numbers.frame_times = ring;
  in.overlay.numbers.summary = {.count = 240, .fps = 60.1f, .mean = 16.64f, .p50 = 16.6f, .p99 = 18.5f, .max = 18.6f};
  in.overlay.numbers.means = {16.6f, 0.4f, 1.2f, 0.3f, 0.8f, 0.5f, 9.0f, 0.1f, 0.05f};
  in.overlay.numbers.draws = {.triangles = 1234567, .draw_calls = 812, .drawn = 4021};
  in.overlay.display = {.gpu = "llvmpipe (LLVM 15.0.6, 256 bits)", .present_mode = "Immediate", .vr_status = "Off",
                        .width = 1280, .height = 720, .entities = 12345, .msaa = 4, .smaa = false};
  in.overlay.sim.ticks_per_second = 60;
  in.overlay.sim.tick_rate = 60;
  in.chat_enabled = true;
  for (int i = 0; i < 6; ++i) in.chat_lines.push_back({"player" + std::to_string(i), "a line of chat to show"});
  hv::shell::UiRootState root_state;

  auto pass = [&] {
    ImGui::NewFrame();
    benchmark::DoNotOptimize(hv::shell::draw_ui_root(in, root_state));
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  };
  // Areas that fit their content settle in their second pass.
  pass();
  pass();
  for (auto _ : state) pass();
  state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
  hv::shell::destroy_ui_context(context);
}
BENCHMARK(BM_UiPassPerformanceWindow)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));

}  // namespace

BENCHMARK_MAIN();
