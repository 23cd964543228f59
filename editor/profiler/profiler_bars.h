#pragma once
// The profiler's numbers: each frame and tick as stacked segments, the
// graphs' budgets and scales, where each bar goes in the plot, its cap, and
// the texts of the headers, the legend and the tooltip.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/editor_link.h"
#include "ui/theme/theme.h"

namespace hv::editor {

struct TimeSegment {
  std::string_view name;
  float time = 0;
  ui::Rgba colour;
};

inline constexpr size_t kFrameSegments = 8, kTickSegments = 7;
using FrameBar = std::array<TimeSegment, kFrameSegments>;
using TickBar = std::array<TimeSegment, kTickSegments>;

FrameBar frame_segments(const engine::FrameSample& frame, const ui::Theme& theme);
TickBar tick_segments(const engine::TickSample& tick, const ui::Theme& theme);

// A copy of the rings, oldest first, for drawing or freezing.
shell::FrameRings snapshot_frame_stats(const shell::FrameRings& live);

// One graph's fixed figures.
struct GraphScale {
  float budget = 0;
  std::string budget_label;
  float low = 0, high = 0;  // the scale top is the largest total kept between these
};
GraphScale frame_graph_scale();
GraphScale tick_graph_scale(uint32_t tick_rate);
float scale_top(const GraphScale& g, float largest_total);

// Bar i of b in a plot from `left` to `right`: its slot's x and painted width.
struct BarSlot {
  float x = 0, width = 0;
};
BarSlot bar_slot(float left, float right, size_t i, size_t bars);
// The bar under x, when there is one.
std::optional<size_t> hovered_bar(float left, float right, float x, size_t bars);

// "avg {:.2} ms   p99 {:.2}   max {:.2}" over the totals, "No Samples Yet" without.
std::string graph_header_text(const std::vector<float>& totals);
// "{:.2} ms, latest" or "{:.2} ms, {} before the latest".
std::string tooltip_heading(float total, size_t index, size_t bars);

template <size_t N>
float bar_total(const std::array<TimeSegment, N>& bar) {
  float sum = 0;
  for (const TimeSegment& s : bar) sum += std::max(s.time, 0.0f);
  return sum;
}

// Each segment's mean over the bars, in segment order.
template <size_t N>
std::array<float, N> segment_means(const std::vector<std::array<TimeSegment, N>>& bars) {
  std::array<float, N> mean{};
  if (bars.empty()) return mean;
  for (const auto& bar : bars)
    for (size_t k = 0; k < N; ++k) mean[k] += bar[k].time;
  for (float& m : mean) m /= float(bars.size());
  return mean;
}

}  // namespace hv::editor
