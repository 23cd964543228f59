#include "shell/ui_root/perf_overlay.h"

#include <algorithm>
#include <imgui_internal.h>

#include "shell/ui_root/stat_rows.h"
#include "ui/widgets/frame_pieces.h"

namespace hv::shell {

namespace {

constexpr float kOverlayInset = 12;
constexpr float kPerformanceWidth = 256;

std::string ms(float v) { return fixed(v, 2) + " ms"; }

// The overlay's top-right corner in the area, or the window.
ImVec2 overlay_corner(const std::optional<ui::Rect>& area) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float right = area ? area->max.x : vp->Pos.x + vp->Size.x, top = area ? area->min.y : vp->Pos.y;
  return {right - kOverlayInset, top + kOverlayInset};
}

// The bottom of the area the overlays keep to: the world's part, or the window.
float overlay_bottom(const std::optional<ui::Rect>& area) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  return area ? area->max.y : vp->Pos.y + vp->Size.y;
}

// The corner area both displays share: anchored by its top-right corner,
// filled with `base` at 92 %, a border and rounded corners. With a width,
// it is no taller than `max_height`, and what does not fit scrolls.
bool begin_overlay_area(const char* id, ImVec2 corner, ImVec2 padding, float spacing_y, float width,
                        ImGuiWindowFlags more = 0, float max_height = FLT_MAX) {
  const ui::Theme t = ui::ui_theme();
  ImGui::SetNextWindowPos(corner, ImGuiCond_Always, {1, 0});
  if (width > 0)
    ImGui::SetNextWindowSizeConstraints({width + 2 * padding.x, 0},
                                        {width + 2 * padding.x, std::max(max_height, 2 * padding.y)});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::premultiplied_col32(ui::faded(t.base, 0.92f)));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::col32(t.border));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, spacing_y});
  // It keeps its place among the areas: what the editor raises over the
  // world's view this frame (a pop-up, a dialog) lies over it.
  return ImGui::Begin(id, nullptr,
                      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                          ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing |
                          ImGuiWindowFlags_NoNav | more);
}

void end_overlay_area() {
  ImGui::End();
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(2);
}

void gap(float points) { ImGui::Dummy({0, points}); }

void draw_frame_graph(std::span<const float> frame_times) {
  const ui::Theme t = ui::ui_theme();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::Rect rect{at, {at.x + ImGui::GetContentRegionAvail().x, at.y + 44}};
  ImGui::Dummy({rect.width(), rect.height()});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(rect.min, rect.max, ui::col32(t.surface));
  const float scale = frame_graph_scale(frame_times);
  const float line_y = frame_graph_reference_y(scale, rect);
  painter->AddLine({rect.min.x, line_y}, {rect.max.x, line_y}, ui::col32(t.border_strong), 1);
  const std::vector<ImVec2> points = frame_graph_points(frame_times, rect);
  if (points.size() == 1)
    painter->AddCircleFilled(points[0], 0.75f, ui::col32(t.muted));
  else if (!points.empty())
    painter->AddPolyline(points.data(), static_cast<int>(points.size()), ui::col32(t.muted), 0, 1.5f);
}

}  // namespace

std::string present_mode_name(int mode) {
  switch (mode) {
    case 0: return "Immediate";
    case 1: return "Mailbox";
    case 2: return "Fifo";
    case 3: return "FifoRelaxed";
    default: return "";
  }
}

float frame_graph_scale(std::span<const float> frame_times) {
  float scale = 20;
  for (float v : frame_times) scale = std::max(scale, v);
  return std::min(scale, 100.0f);
}

float frame_graph_reference_y(float scale, const ui::Rect& rect) {
  return rect.max.y - std::min(16.666666f / scale, 1.0f) * rect.height();
}

std::vector<ImVec2> frame_graph_points(std::span<const float> frame_times, const ui::Rect& rect) {
  const float scale = frame_graph_scale(frame_times);
  const float d = static_cast<float>(std::max<size_t>(frame_times.size(), 2) - 1);
  std::vector<ImVec2> points;
  points.reserve(frame_times.size());
  for (size_t i = 0; i < frame_times.size(); ++i)
    points.push_back({rect.min.x + static_cast<float>(i) / d * rect.width(),
                      rect.max.y - std::min(frame_times[i] / scale, 1.0f) * rect.height()});
  return points;
}

std::vector<OverlaySection> overlay_sections(const OverlayInputs& in) {
  const FrameSampleNumbers& m = in.numbers.means;
  const engine::SimStats& s = in.sim;
  std::vector<OverlaySection> out;
  out.push_back({"", {{"Blend", ms(m.blend)},
                      {"Scene build", ms(m.scene_build)},
                      {"Overlay", ms(m.overlay)},
                      {"Record", ms(m.record)},
                      {"Submit", ms(m.submit)},
                      {"GPU wait", ms(m.gpu_wait)}}});

  OverlaySection sim{"Simulation", {}};
  sim.rows.emplace_back("Ticks", s.paused ? "Paused"
                                          : fixed(s.ticks_per_second, 0) + " of " + std::to_string(s.tick_rate) +
                                                " per second");
  sim.rows.emplace_back("Tick", fixed(s.tick_mean, 2) + " ms  max " + fixed(s.tick_max, 2));
  // The means run commands, update, physics, AI, navigation, animation, audio.
  sim.rows.emplace_back("Game update", ms(s.means[1]));
  sim.rows.emplace_back("Physics", ms(s.means[2]));
  sim.rows.emplace_back("Animation", ms(s.means[5]));
  sim.rows.emplace_back("Sound", ms(s.means[6]));
  if (s.dropped_ticks != 0) sim.rows.emplace_back("Dropped ticks", group_digits(s.dropped_ticks));
  out.push_back(std::move(sim));

  const DrawCounts& d = in.numbers.draws;
  out.push_back({"Scene", {{"Entities", group_digits(in.display.entities)},
                           {"Drawn", group_digits(d.drawn)},
                           {"Draw calls", std::to_string(d.draw_calls)},
                           {"Triangles", group_digits(d.triangles)}}});

  const DisplayFacts& f = in.display;
  out.push_back({"Display", {{"GPU", f.gpu},
                             {"Size", std::to_string(f.width) + " x " + std::to_string(f.height)},
                             {"Anti-aliasing", std::to_string(f.msaa) + "x MSAA" + (f.smaa ? " + SMAA" : "")},
                             {"Present", f.present_mode},
                             {"VR", f.vr_status}}});

  out.push_back({"Controls", {{"Look", "Right mouse"},
                              {"Move", "W A S D"},
                              {"Down, up", "Q, E"},
                              {"Fast", "Shift"},
                              {"Jump when walking", "Space"},
                              {"Speed", "Wheel"},
                              {"Overlay", "F1"},
                              {"Scene editor", "F2"},
                              {"Fullscreen", "F11"},
                              {"Quit", "Esc"}}});
  return out;
}

void draw_frame_rate_counter(const OverlayInputs& in) {
  // Only a reading: clicks go through it to what lies below, such as the
  // editor's title bar buttons.
  constexpr const char* kId = "##halvern-fps-counter";
  ImVec2 corner = overlay_corner(in.area);
  // Its size as last drawn: in a narrow view it would reach the tools at
  // the view's left, and goes under them.
  const ImGuiWindow* shown = ImGui::FindWindowByName(kId);
  if (shown && in.keep_clear) {
    const ui::Rect& k = *in.keep_clear;
    const float x0 = corner.x - shown->Size.x, y1 = corner.y + shown->Size.y;
    if (x0 < k.max.x && k.min.x < corner.x && corner.y < k.max.y && k.min.y < y1) corner.y = k.max.y + 8;
  }
  // An area too small to hold it shows none: it would lie over the panels beside.
  if (shown && in.area && (corner.x - shown->Size.x < in.area->min.x || corner.y + shown->Size.y > in.area->max.y))
    return;
  if (begin_overlay_area(kId, corner, {8, 4}, 4, 0, ImGuiWindowFlags_NoInputs))
    draw_fps_counter(in.numbers.summary.fps, in.numbers.summary.mean);
  end_overlay_area();
}

OverlayToggles draw_performance_window(const OverlayInputs& in) {
  OverlayToggles toggles;
  // In a window too low for all of its rows (the Display switches and the
  // controls come last), the wheel scrolls it, with a bar to show there is more.
  const ImVec2 corner = overlay_corner(in.area);
  const float room = overlay_bottom(in.area) - kOverlayInset - corner.y;
  const ImGuiWindow* shown = ImGui::FindWindowByName("##halvern-performance");
  const bool clipped = shown && shown->ContentSizeIdeal.y + 2 * 12 > room;
  if (begin_overlay_area("##halvern-performance", corner, {12, 12}, 6, kPerformanceWidth,
                         clipped ? ImGuiWindowFlags_AlwaysVerticalScrollbar : 0, room)) {
    ui::section_header("Performance");
    const FrameSummaryNumbers& sum = in.numbers.summary;
    draw_fps_headline(sum.fps, sum.mean, sum.p99);
    draw_frame_graph(in.numbers.frame_times);
    const std::vector<OverlaySection> sections = overlay_sections(in);
    for (const OverlaySection& section : sections) {
      if (!section.title.empty()) {
        gap(10);
        ui::section_header(section.title);
      }
      for (const auto& [label, value] : section.rows) stat_row(label, value);
      if (section.title == "Display") {
        bool vsync = in.vsync_on, shadows = in.shadows_on;
        if (toggle_row("VSync", vsync)) toggles.vsync = vsync;
        if (toggle_row("Shadows", shadows)) toggles.shadows = shadows;
      }
    }
  }
  end_overlay_area();
  return toggles;
}

}  // namespace hv::shell
