#pragma once
// What the window frame hands the UI root and the benchmark report: the
// frame statistics as their number records, the game UI view of the
// latest world frame, and the benchmark's clock and samples.

#include <optional>
#include <vector>

#include "engine/sim/frame_mailbox.h"
#include "engine/stats/frame_stats.h"
#include "shell/report/bench_report.h"
#include "shell/ui_root/ui_root.h"

namespace hv::shell {

FrameSampleNumbers sample_numbers(const engine::FrameSample& sample);
DrawCounts draw_counts(const engine::DrawStats& draw);

// The overlay's numbers; `frame_times` keeps the ring's frame times the
// record points into.
OverlayNumbers overlay_numbers(const engine::FrameStats& stats, std::vector<float>& frame_times);

// The purchase prompt, the chat lines and whether the chat shows, from the
// world frame's game UI view.
void take_purchase_and_chat(const engine::GameUiView& ui, UiRootInputs& in);

// A benchmark of `seconds`: frames are recorded after one second of
// warm-up, and the run ends on the first frame at seconds + 1.
class BenchClock {
 public:
  explicit BenchClock(float seconds) { record_.seconds = seconds; }
  // Records the frame when due; true once the benchmark is over.
  bool frame(float clock_seconds, const engine::FrameSample& sample, const engine::DrawStats& draw);
  const BenchRecord& record() const { return record_; }

 private:
  BenchRecord record_;
};

}  // namespace hv::shell
