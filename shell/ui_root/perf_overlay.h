#pragma once
// The performance displays in the window's top-right corner: the one-line
// frame-rate counter and the performance window with its frame-time graph,
// its sections and the VSync and Shadows switches.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/sim/sim_stats.h"
#include "shell/ui_root/frame_numbers.h"
#include "ui/kit/response.h"

namespace hv::shell {

struct OverlayToggles {
  std::optional<bool> vsync, shadows;
};

struct OverlayInputs {
  OverlayNumbers numbers;
  DisplayFacts display;
  engine::SimStats sim;
  bool vsync_on = true, shadows_on = true;
  // The picture's area when it is not the whole window (the editor's
  // world area): the overlay keeps to its corner, clear of the editor's bars.
  std::optional<ui::Rect> area;
  // What the frame-rate counter keeps clear of in the area's top (the
  // editor's tools): where its place at the top right would reach it, the
  // counter stands below it.
  std::optional<ui::Rect> keep_clear;
};

// The graph's scale: the largest frame time, at least 20 and at most 100.
float frame_graph_scale(std::span<const float> frame_times);
// The curve's points in `rect`, oldest first.
std::vector<ImVec2> frame_graph_points(std::span<const float> frame_times, const ui::Rect& rect);
// The 60 Hz line's height in `rect`.
float frame_graph_reference_y(float scale, const ui::Rect& rect);

// The performance window's rows below the graph, section by section, as
// (label, value); the switches follow "VR" in the Display section.
struct OverlaySection {
  std::string title;
  std::vector<std::pair<std::string, std::string>> rows;
};
std::vector<OverlaySection> overlay_sections(const OverlayInputs& in);

void draw_frame_rate_counter(const OverlayInputs& in);
OverlayToggles draw_performance_window(const OverlayInputs& in);

}  // namespace hv::shell
