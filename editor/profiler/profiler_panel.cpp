/*
 * Draws the profiler tab: two graphs side by side, render frames and game ticks, each with a
 * header, a plot of stacked bars and a legend. draw_profiler_tab picks the frozen copy, the live
 * rings or an empty set, turns the samples into bars and hands them to graph. There the legend is
 * measured before the plot is placed, because the plot takes the height that is left.
 * time_row_size serves both the measuring and the drawing of a legend entry, so the two agree on
 * where rows break.
 */
#include "editor/profiler/profiler_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/profiler/profiler_bars.h"
#include "shell/app/editor_link.h"
#include "ui/kit/kit.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

std::string fixed(float v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, double(v));
  return buf;
}

constexpr float kRowGap = 2, kLegendGap = 4;

ui::KitFont name_font() { return ui::kit_font(ui::FontFamily::Proportional, 12); }
ui::KitFont time_font() { return ui::kit_font(ui::FontFamily::FiraMedium, 12); }

// A time row's size: its name, 5 points, the time, after a 13-point lead
// for the colour square; at least 16 points high.
ImVec2 time_row_size(std::string_view name, float time) {
  const ImVec2 name_size = ui::text_size(name, name_font()), value_size = ui::text_size(fixed(time, 2), time_font());
  return {name_size.x + 5 + value_size.x + 13, std::max(std::max(name_size.y, value_size.y), 16.0f)};
}

void draw_time_row(std::string_view name, float time, ui::Rgba colour) {
  const ui::Theme t = ui::ui_theme();
  const ImVec2 size = time_row_size(name, time);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Reserves the row's space in the layout, which lets SameLine and the next row follow it; the
  // painting below uses the position read beforehand.
  ImGui::Dummy(size);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const float mid = at.y + size.y / 2;
  painter->AddRectFilled({at.x, mid - 4}, {at.x + 8, mid + 4}, ui::col32(colour));
  ui::aligned_text(painter, at.x + 13, mid, ui::Align::Left, name, name_font(), ui::col32(t.muted));
  ui::aligned_text(painter, at.x + 13 + ui::text_size(name, name_font()).x + 5, mid, ui::Align::Left, fixed(time, 2),
                   time_font(), ui::col32(t.text));
}

// Where the legend's entries stand: the row of each, with their means,
// and the rows' height.
template <size_t N>
struct LegendLayout {
  // Row numbers never fall from one entry to the next, which lets legend stop at the first hidden
  // one.
  std::array<int, N> row{};
  std::array<float, N> means{};
  // Stays 0 when there are no bars, which tells graph to leave no room for a legend.
  int rows = 0;
  float row_height = 0, height = 0;
};

// The entries laid left to right, 12 points apart, each on a new row where
// it would pass `width`.
template <size_t N>
LegendLayout<N> legend_layout(const std::vector<std::array<TimeSegment, N>>& bars, float width) {
  LegendLayout<N> l;
  if (bars.empty()) return l;
  l.means = segment_means(bars);
  float x = 0, row_height = 0;
  for (size_t k = 0; k < N; ++k) {
    const ImVec2 size = time_row_size(bars[0][k].name, l.means[k]);
    // The first entry stays on row 0 even when it is wider than the column. With three entries of
    // 80 in a width of 180, the second ends at 172 and the third would end at 264, so it opens row
    // 1.
    if (k > 0 && x + 12 + size.x > width) {
      ++l.rows;
      x = 0;
    } else if (k > 0) {
      x += 12;
    }
    l.row[k] = l.rows;
    x += size.x;
    row_height = std::max(row_height, size.y);
  }
  // Until here rows was the index of the last row; from here it is the number of rows.
  l.rows += 1;
  l.row_height = row_height;
  l.height = float(l.rows) * row_height + float(l.rows - 1) * kRowGap;
  return l;
}

// The legend's first `shown` rows.
template <size_t N>
void legend(const std::vector<std::array<TimeSegment, N>>& bars, const LegendLayout<N>& l, int shown) {
  // The spacing must equal the 12 points and kRowGap that legend_layout counted with, or the rows
  // drawn would not fit the height measured.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, kRowGap});
  // Without bars, shown is 0 and the loop ends before it reads bars[0].
  for (size_t k = 0; k < N && l.row[k] < shown; ++k) {
    if (k > 0 && l.row[k] == l.row[k - 1]) ImGui::SameLine();
    draw_time_row(bars[0][k].name, l.means[k], bars[0][k].colour);
  }
  ImGui::PopStyleVar();
}

template <size_t N>
void graph(const char* title, const GraphScale& g, const std::vector<std::array<TimeSegment, N>>& bars, float width,
           float height) {
  const ui::Theme t = ui::ui_theme();
  // The child window also gives its contents their own id scope, so both graphs can call their
  // button "plot".
  ImGui::BeginChild(title, {width, height}, false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  std::vector<float> totals;
  totals.reserve(bars.size());
  float largest = 0;
  for (const auto& bar : bars) {
    totals.push_back(bar_total(bar));
    largest = std::max(largest, totals.back());
  }
  // Header.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {10, 4});
  ImGui::PushFont(ui::kit_font(ui::FontFamily::FiraSemibold, 12).font);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::col32(t.text));
  ImGui::TextUnformatted(title);
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ImGui::SameLine();
  ImGui::PushFont(ui::kit_font(ui::FontFamily::Proportional, 12).font);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::col32(t.muted));
  const std::string header = graph_header_text(totals);
  ImGui::TextUnformatted(header.c_str());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ImGui::PopStyleVar();

  // The legend's rows are whole at every height: the plot takes what the
  // header and the legend leave, and a column too low for the legend
  // itself shows the rows that fit.
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const LegendLayout<N> layout = legend_layout(bars, avail.x);
  const float below = layout.rows > 0 ? kLegendGap + layout.height : 0;
  // Never less than 1 point, since ImGui does not accept an invisible button of zero size and the
  // bars are scaled by this height.
  const float plot_h = std::max(avail.y - below, 1.0f);
  int shown_rows = layout.rows;
  // Solves for the rows that fit: n rows need n heights and n - 1 gaps, so one gap is added back
  // before dividing. With 40 points left and rows of 16, (40 - 4 + 2) / 18 gives 2 rows, which
  // take 38 with the gap above them.
  if (below > avail.y)
    shown_rows = std::max(int(std::floor((avail.y - kLegendGap + kRowGap) / (layout.row_height + kRowGap))), 0);
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  const ImVec2 p1{p0.x + avail.x, p0.y + plot_h};
  ImGui::InvisibleButton("plot", {std::max(avail.x, 1.0f), plot_h});
  const bool over = ImGui::IsItemHovered();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const float scale = scale_top(g, bars.empty() ? 0 : largest);
  painter->AddRectFilled(p0, p1, ui::col32(t.surface));
  std::optional<size_t> hovered;
  if (over) hovered = hovered_bar(p0.x, p1.x, ImGui::GetIO().MousePos.x, bars.size());
  // Painted before the bars so that the highlight lies behind them.
  if (hovered) {
    const BarSlot slot = bar_slot(p0.x, p1.x, *hovered, bars.size());
    painter->AddRectFilled({slot.x, p0.y}, {slot.x + slot.width, p1.y}, ui::col32(t.hover));
  }
  // Turns milliseconds into a screen y, with 0 at the plot's bottom; values above the scale stop
  // at its top edge.
  const auto y_of = [&](float v) { return p1.y - std::min(v / scale, 1.0f) * plot_h; };
  for (size_t i = 0; i < bars.size(); ++i) {
    const BarSlot slot = bar_slot(p0.x, p1.x, i, bars.size());
    float below = 0;
    for (const TimeSegment& seg : bars[i]) {
      // Skipped segments add no height, in step with bar_total, which counts negative times as 0.
      if (!(seg.time > 0)) continue;
      const float above = below + seg.time;
      const float top = y_of(above), bottom = y_of(below);
      // A segment wholly above the scale has its top and bottom on the same edge and is not
      // painted.
      if (bottom > top) painter->AddRectFilled({slot.x, top}, {slot.x + slot.width, bottom}, ui::col32(seg.colour));
      below = above;
    }
    // A bar cut off at the top gets a 3-point cap: on the frame graph, whose scale ends at 66.67
    // ms, an 80 ms frame is marked this way.
    if (totals[i] > scale)
      painter->AddRectFilled({slot.x, p0.y}, {slot.x + slot.width, p0.y + 3}, ui::col32(t.danger));
  }
  // Rounded so that the line stays sharp. Both scales have a lower limit of 1.5 times the budget,
  // so the line lies at most two thirds of the way up and is always in the plot.
  const float line = std::round(y_of(g.budget));
  painter->AddRectFilled({p0.x, line}, {p1.x, line + 1}, ui::col32(t.warning));
  const ui::KitFont small = ui::kit_font(ui::FontFamily::Proportional, 11);
  const ImVec2 label_size = ui::text_size(g.budget_label, small);
  painter->AddText(small.font, small.size, {p0.x + 4, line - 2 - label_size.y}, ui::col32(t.warning),
                   g.budget_label.c_str());
  const std::string top_text = fixed(scale, 0) + " ms";
  const ImVec2 top_size = ui::text_size(top_text, small);
  painter->AddText(small.font, small.size, {p1.x - 4 - top_size.x, p0.y + 3}, ui::col32(t.faint), top_text.c_str());
  painter->AddRect(p0, p1, ui::col32(t.border));
  if (hovered) {
    ui::begin_tooltip();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 2});
    ImGui::PushFont(ui::kit_font(ui::FontFamily::FiraSemibold, 12).font);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::col32(t.text));
    const std::string heading = tooltip_heading(totals[*hovered], *hovered, bars.size());
    ImGui::TextUnformatted(heading.c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // Leaves out segments that would read 0.00 at two decimals.
    for (const TimeSegment& seg : bars[*hovered])
      if (seg.time >= 0.005f) draw_time_row(seg.name, seg.time, seg.colour);
    ImGui::PopStyleVar();
    ImGui::EndTooltip();
  }
  // Placed by hand, so that the distance to the plot is the kLegendGap counted in the height below
  // it, not the current item spacing.
  ImGui::SetCursorScreenPos({p0.x, p1.y + kLegendGap});
  legend(bars, layout, shown_rows);
  ImGui::EndChild();
}

}  // namespace

// The presence of a copy is itself the frozen state: dropping it goes back to the live rings, and
// making one holds the figures still while the live rings go on changing. With no live rings, an
// empty set is frozen.
void toggle_profiler_freeze(EditorState& s) {
  if (s.frozen_profile)
    s.frozen_profile.reset();
  else
    s.frozen_profile = std::make_unique<shell::FrameRings>(snapshot_frame_stats(s.frame_rings ? *s.frame_rings : shell::FrameRings{}));
}

void draw_profiler_tab(EditorState& s) {
  const ui::Theme t = ui::ui_theme();
  // Static so that the reference below has a lasting empty set to bind to when there is neither a
  // frozen copy nor live rings.
  static const shell::FrameRings kNone;
  const shell::FrameRings& rings = s.frozen_profile ? *s.frozen_profile : s.frame_rings ? *s.frame_rings : kNone;
  std::vector<FrameBar> frames;
  frames.reserve(rings.frames.size());
  for (const engine::FrameSample& f : rings.frames) frames.push_back(frame_segments(f, t));
  std::vector<TickBar> ticks;
  ticks.reserve(rings.ticks.size());
  for (const engine::TickSample& k : rings.ticks) ticks.push_back(tick_segments(k, t));
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Half the width after the 16-point gap between the columns, the same 16 as the item spacing
  // pushed below: 616 points give two columns of 300. In a narrow panel each keeps 120 and the
  // second runs past the edge.
  const float column = std::max((avail.x - 16) * 0.5f, 120.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {16, 6});
  graph("Render Frames", frame_graph_scale(), frames, column, avail.y);
  ImGui::SameLine();
  graph("Game Ticks", tick_graph_scale(rings.tick_rate), ticks, column, avail.y);
  ImGui::PopStyleVar();
}

}  // namespace hv::editor
