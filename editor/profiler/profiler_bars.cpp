/*
 * Turns frame and tick samples into named, coloured segments and works out the scales, bar
 * positions and texts that the profiler graphs show. Nothing here draws; bar_slot and hovered_bar
 * share one geometry, so the bar found under the pointer is the one painted there.
 */
#include "editor/profiler/profiler_bars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace hv::editor {

namespace {

std::string fixed2(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", double(v));
  return buf;
}

}  // namespace

FrameBar frame_segments(const engine::FrameSample& f, const ui::Theme& t) {
  // Time that no part accounts for joins the last segment: a 16 ms frame with parts of 14, 1 of
  // them events, shows 3 there.
  const float parts = f.blend + f.scene + f.ui + f.record + f.submit + f.gpu_wait + f.events + f.receive;
  return {{{"Blend", f.blend, t.hue_1},
           {"Scene", f.scene, t.hue_2},
           {"UI", f.ui, t.hue_3},
           {"Record", f.record, t.hue_4},
           {"Submit", f.submit, t.hue_5},
           {"GPU Wait", f.gpu_wait, t.hue_6},
           {"Receive", f.receive, t.hue_7},
           {"Events and OS", f.events + std::max(f.frame_ms - parts, 0.0f), t.border_strong}}};
}

TickBar tick_segments(const engine::TickSample& k, const ui::Theme& t) {
  // Entry 0 is the whole tick and the rest are its parts, so the sum starts at 1.
  float parts = 0;
  for (size_t i = 1; i < k.size(); ++i) parts += k[i];
  return {{{"Commands", k[1], t.hue_7},
           {"Scripts", k[2], t.hue_1},
           {"Physics", k[3], t.hue_2},
           {"AI and Nav", k[4] + k[5], t.hue_5},
           {"Animation", k[6], t.hue_4},
           {"Audio", k[7], t.hue_3},
           {"Other", std::max(k[0] - parts, 0.0f), t.border_strong}}};
}

shell::FrameRings snapshot_frame_stats(const shell::FrameRings& live) { return live; }

GraphScale frame_graph_scale() { return {16.666666f, "60 fps", 25.0f, 66.666664f}; }

GraphScale tick_graph_scale(uint32_t tick_rate) {
  // A rate of 0 counts as 1 to avoid dividing by zero. At 50 the budget is 20 ms and the scale's
  // top stays between 30 and 80.
  const float budget = 1000.0f / float(tick_rate == 0 ? 1 : tick_rate);
  return {budget, std::to_string(tick_rate) + " Hz", 1.5f * budget, 4.0f * budget};
}

float scale_top(const GraphScale& g, float largest_total) { return std::clamp(largest_total, g.low, g.high); }

BarSlot bar_slot(float left, float right, size_t i, size_t bars) {
  // The slot width depends on the ring's capacity, not on the bars present, so a short history
  // fills from the right edge.
  const float w = (right - left) / float(shell::kFrameRingSize);
  const float x = right - float(bars - i) * w;
  return {x, std::max(w >= 3 ? w - 1 : w, 1.0f)};
}

std::optional<size_t> hovered_bar(float left, float right, float x, size_t bars) {
  if (bars == 0) return std::nullopt;
  const float w = (right - left) / float(shell::kFrameRingSize);
  if (!(w > 0)) return std::nullopt;
  const float oldest = right - float(bars) * w;
  const float index = std::floor((x - oldest) / w);
  if (index < 0 || index >= float(bars)) return std::nullopt;
  return size_t(index);
}

std::string graph_header_text(const std::vector<float>& totals) {
  if (totals.empty()) return "No Samples Yet";
  const engine::FrameSummary s = engine::summarize_ms(totals);
  return "avg " + fixed2(s.mean_ms) + " ms   p99 " + fixed2(s.p99_ms) + "   max " + fixed2(s.max_ms);
}

std::string tooltip_heading(float total, size_t index, size_t bars) {
  // The index must be below bars, or the unsigned subtraction wraps.
  const size_t newer = bars - 1 - index;
  if (newer == 0) return fixed2(total) + " ms, latest";
  return fixed2(total) + " ms, " + std::to_string(newer) + " before the latest";
}

}  // namespace hv::editor
