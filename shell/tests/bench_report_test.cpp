/*
 * Compares the text that bench_report_lines makes of a BenchRecord and BenchFacts with literal
 * strings, so wording, spacing and rounding are all fixed here. facts() and record() give the base
 * input, and a test changes its own copy before it asks for the lines. The index of a line depends
 * on what is present: GPU info adds the hardware line as the third, and without it all that
 * follows stands one place higher.
 */
#include <gtest/gtest.h>

#include "shell/report/bench_report.h"

namespace hv::shell {
namespace {

BenchFacts facts() {
  BenchFacts f;
  f.title = "Starter";
  f.gpu_name = "llvmpipe (LLVM 15.0.6, 256 bits)";
  f.threads = {8, 2, 3, 1, 2};
  f.width = 1280;
  f.height = 720;
  f.msaa = 4;
  f.smaa = true;
  f.present_mode = "Immediate";
  f.entities = 42;
  // The samples of record() average 16.67 ms, so the expected avg of 16.33 comes from this summary
  // and is not worked out again from the frames.
  f.summary = {.count = 3, .fps = 61.234f, .mean = 16.33f, .p50 = 16.0f, .p99 = 17.0f, .max = 17.0f};
  return f;
}

BenchRecord record() {
  BenchRecord b;
  b.seconds = 5;
  // The last frame ties with the first at 17 ms and is the one reported as worst: it starts after
  // 17 + 16 = 33 ms, printed as 0.03 s, and its phases add up to 16.5, which leaves 0.50 untimed.
  // The Render CPU line holds means over the three: blend (1 + 1 + 2) / 3 = 1.33.
  b.samples = {{.frame = 17, .blend = 1, .scene_build = 2, .overlay = 0.5f, .record = 1, .submit = 1, .gpu_wait = 3,
                .events = 0.25f, .receive = 0.25f},
               {.frame = 16, .blend = 1, .scene_build = 2, .overlay = 0.5f, .record = 1, .submit = 1, .gpu_wait = 3},
               {.frame = 17, .blend = 2, .scene_build = 4, .overlay = 1, .record = 2, .submit = 2, .gpu_wait = 4,
                .events = 1, .receive = 0.5f}};
  b.draws = {{3000000, 10, 20}, {3000000, 12, 22}, {3000000, 14, 24}};
  return b;
}

TEST(BenchReport, PrintsTheLinesExactly) {
  BenchFacts f = facts();
  render::GpuInfo info;
  info.hardware.processors = 8;
  info.hardware.ram_known = true;
  info.hardware.ram_total = 16ull << 30;
  info.hardware.ram_available = 9ull << 30;
  info.hardware.gpu = render::GpuSummary{.name = "llvmpipe", .vram = 2ull << 30};
  info.uploads_per_frame = 48ull << 20;
  info.msaa = 4;
  info.shadow_size = 2048;
  info.texture_limit = 4096;
  info.view_scale = 1;
  info.tier = render::QualityTier::High;
  f.gpu_info = info;
  engine::SimStats sim;
  sim.ticks_per_second = 59.6f;
  sim.tick_rate = 60;
  sim.time_scale = 1;
  sim.tick_mean = 1.5f;
  sim.tick_max = 4;
  // Only the second to the fifth are on the Simulation line. 0.125 is exact in binary and lies
  // half way between two printed values, so it goes to the even digit, 0.12.
  sim.means = {0.1f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.2f, 0.3f};
  sim.dropped_ticks = 2;
  sim.worst = {4, 0.5f, 1, 1, 0.25f, 0.25f, 0.5f, 0.25f};
  sim.worst_at = 12.5f;
  f.sim = sim;
  const std::vector<std::string> expected = {
      "Halvern Engine benchmark: Starter",
      "  GPU          llvmpipe (LLVM 15.0.6, 256 bits)",
      "  Hardware     8 threads, 16 GB RAM (9 GB free), llvmpipe 2 GB; tier high: MSAA 4x, shadows 2048, textures "
      "up to 4096, uploads 48 MB/frame, view 100%",
      "  Threads      8 cores: 2 foreground, 3 background, 1 GI, 2 render",
      "  Display      1280x720, MSAA 4x + SMAA, present Immediate",
      "  Scene        42 entities, 22 drawn, 12 draw calls, 3.00 M triangles",
      "  Frames       3 in 5.0 s",
      "  FPS          61.2",
      "  Frame time   avg 16.33 ms, p50 16.00, p99 17.00, max 17.00",
      "  Render CPU   blend 1.33 ms, scene 2.67, overlay 0.67, record 1.33, submit 1.33, GPU wait 3.33",
      "  Worst frame  17.00 ms at 0.03 s: events 1.00, receive 0.50, blend 2.00, scene 4.00, overlay 1.00, record "
      "2.00, submit 2.00, GPU wait 4.00, untimed 0.50",
      "  Simulation   60 of 60 ticks/s (speed 1), tick avg 1.50 ms, max 4.00, update 0.50, physics 0.25, ai 0.12, "
      "nav 0.06, dropped 2",
      "  Worst tick   4.00 ms at 12.50 s: commands 0.50, update 1.00, physics 1.00, ai 0.25, nav 0.25, animation "
      "0.50, audio 0.25, untimed 0.25",
  };
  EXPECT_EQ(bench_report_lines(record(), f), expected);
}

TEST(BenchReport, NoSamplesNoHardwareNoWorldFrame) {
  BenchFacts f = facts();
  f.summary = {};
  BenchRecord b;
  b.seconds = 5;
  const auto lines = bench_report_lines(b, f);
  // Without GPU info, simulation stats and samples, the Hardware, Simulation, Worst tick and Worst
  // frame lines are left out rather than printed empty.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[4], "  Scene        42 entities, 0 drawn, 0 draw calls, 0.00 M triangles");
  EXPECT_EQ(lines[5], "  Frames       0 in 5.0 s");
  EXPECT_EQ(lines[8], "  Render CPU   blend 0.00 ms, scene 0.00, overlay 0.00, record 0.00, submit 0.00, GPU wait 0.00");
}

TEST(BenchReport, HardwareWithoutMemoryOrGpuAndAForcedTier) {
  BenchFacts f = facts();
  render::GpuInfo info;
  info.forced = true;
  info.tier = render::QualityTier::Low;
  info.view_scale = 0.5f;
  f.gpu_info = info;
  EXPECT_EQ(bench_report_lines({}, f)[2],
            "  Hardware     4 threads, RAM unknown, no GPU; tier low (forced): MSAA 1x, shadows 1024, textures up to "
            "1024, uploads 0 MB/frame, view 50%");
}

TEST(BenchReport, WorstFrameRules) {
  BenchRecord b;
  // Only the second frame waits for the GPU, so the 0.00 expected there shows that the third was
  // taken. Its blend exceeds its frame by 10 ms, and untimed stops at 0 instead of going to -10.
  b.samples = {{.frame = 10}, {.frame = 20, .blend = 15, .gpu_wait = 10}, {.frame = 20, .blend = 30}};
  const auto lines = bench_report_lines(b, facts());
  // The later of two equal worst frames, after 30 ms; phases beyond the
  // frame time leave nothing untimed.
  EXPECT_EQ(lines[9],
            "  Worst frame  20.00 ms at 0.03 s: events 0.00, receive 0.00, blend 30.00, scene 0.00, overlay 0.00, "
            "record 0.00, submit 0.00, GPU wait 0.00, untimed 0.00");
}

TEST(BenchReport, HalfSpeedSimulation) {
  BenchFacts f = facts();
  engine::SimStats sim;
  sim.ticks_per_second = 30;
  sim.tick_rate = 60;
  sim.time_scale = 0.5f;
  f.sim = sim;
  const auto lines = bench_report_lines({}, f);
  // Counted from the end, since the Worst tick line follows the Simulation line even with no tick
  // recorded.
  EXPECT_TRUE(lines[lines.size() - 2].starts_with("  Simulation   30 of 30 ticks/s (speed 0.5), tick avg 0.00 ms"));
}

}  // namespace
}  // namespace hv::shell
