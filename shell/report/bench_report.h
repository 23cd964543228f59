#pragma once
// The report `--bench <seconds>` prints at its end: the machine, the
// display, the scene, the frame times and where the worst frame and the
// worst tick spent their time.

#include <optional>
#include <string>
#include <vector>

#include "engine/sim/sim_stats.h"
#include "render/gpu/quality.h"
#include "shell/ui_root/frame_numbers.h"

namespace hv::shell {

// What the benchmark recorded, one entry per frame after the warm-up.
struct BenchRecord {
  std::vector<FrameSampleNumbers> samples;
  std::vector<DrawCounts> draws;
  float seconds = 0;
};

struct BenchThreads {
  uint32_t cores = 0, foreground = 0, background = 0, gi = 0, render = 0;
};

// Everything else the report shows, as the frame knows it at the end.
struct BenchFacts {
  std::string title;
  std::string gpu_name;
  std::optional<render::GpuInfo> gpu_info;
  BenchThreads threads;
  uint32_t width = 0, height = 0, msaa = 1;
  bool smaa = false;
  std::string present_mode;
  uint64_t entities = 0;
  // The summary of the samples' frame times.
  FrameSummaryNumbers summary;
  // The latest world frame's timing; none before the first world frame.
  std::optional<engine::SimStats> sim;
};

// The report's lines, each without its line feed.
std::vector<std::string> bench_report_lines(const BenchRecord& bench, const BenchFacts& facts);
// Prints the lines to standard output.
void write_bench_report(const BenchRecord& bench, const BenchFacts& facts);

}  // namespace hv::shell
