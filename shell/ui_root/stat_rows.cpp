/*
 * Formats the performance figures as text and lays them out as ImGui rows, a compact counter and a
 * large headline. Text is painted straight into the window's draw list, which leaves the layout
 * untouched, so each piece also reserves its space with a Dummy item. The rows share label_row,
 * which paints the label and hands back the rectangle that stat_row and toggle_row then fill and
 * reserve.
 */
#include "shell/ui_root/stat_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <imgui.h>

#include "ui/kit/kit.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/value_fields.h"

namespace hv::shell {

namespace {

constexpr float kRowHeight = 26;

// A row across the available width with the label at the left; returns the
// row's rectangle.
ui::Rect label_row(std::string_view label) {
  // Only paints: the cursor stays at the row's top left, and the caller must reserve the returned
  // rectangle or the next row lands on this one.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const ui::Rect row{at, {at.x + width, at.y + kRowHeight}};
  ui::aligned_text(ImGui::GetWindowDrawList(), row.min.x, row.centre().y, ui::Align::Left, label,
                   ui::kit_font(ui::FontFamily::Proportional, 12), ui::col32(ui::ui_theme().muted));
  return row;
}

// An item exactly as large as its text, so that SameLine can set several side by side.
void text_item(std::string_view text, ui::FontFamily family, float size, ui::Rgba colour) {
  const ui::KitFont font = ui::kit_font(family, size);
  const ImVec2 s = ui::text_size(text, font);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(s);
  ui::aligned_text(ImGui::GetWindowDrawList(), at.x, at.y + s.y / 2, ui::Align::Left, text, font, ui::col32(colour));
}

}  // namespace

std::string group_digits(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come: for 1234567 blanks go in at i = 1 (6 left) and i = 4 (3
    // left), giving "1 234 567". The i > 0 test keeps 123456 from starting with a blank.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

std::string fixed(double value, int decimals, int width) {
  char buf[64];
  // The width is a minimum: 8.3 with one decimal in width 4 becomes " 8.3", while a longer number
  // is not cut to it. Text beyond 63 characters is cut to fit the buffer.
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
  return buf;
}

std::string counter_fps_text(float fps) { return fixed(std::min(fps, 999.0f), 0, 3); }
// The limit is 99.95 because one decimal would round from there to "100.0", five characters
// instead of four.
std::string counter_ms_text(float frame_ms) {
  // Whole milliseconds from 100 on: the time as it is, in the same width.
  return frame_ms < 99.95f ? fixed(frame_ms, 1, 4) : fixed(frame_ms, 0, 4);
}
std::string headline_times_text(float mean_ms, float p99_ms) {
  return fixed(mean_ms, 2) + " ms  p99 " + fixed(p99_ms, 2);
}

void stat_row(std::string_view label, std::string_view value) {
  const ui::Rect row = label_row(label);
  ui::aligned_text(ImGui::GetWindowDrawList(), row.max.x, row.centre().y, ui::Align::Right, value,
                   ui::kit_font(ui::FontFamily::FiraMedium, 12), ui::col32(ui::ui_theme().text));
  ImGui::Dummy({row.width(), row.height()});
}

bool toggle_row(std::string_view label, bool& value) {
  const ui::Rect row = label_row(label);
  // The switch goes 32 in from the right edge and 9 above the row's middle.
  ImGui::SetCursorScreenPos({row.max.x - 32, row.centre().y - 9});
  // The label is the ID, passed with its end because a string_view need not end in a zero; rows in
  // the same ID scope need different labels.
  ImGui::PushID(label.data(), label.data() + label.size());
  const bool changed = ui::toggle_switch(value, label).changed;
  ImGui::PopID();
  // Back to the row's start after the switch moved the cursor, so the reserved item covers the
  // full row and the next one begins below it.
  ImGui::SetCursorScreenPos(row.min);
  ImGui::Dummy({row.width(), row.height()});
  return changed;
}

void draw_fps_counter(float fps, float frame_ms) {
  const ui::Theme t = ui::ui_theme();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, 4});
  // Monospace digits and padded text keep the counter from shifting as its figures change.
  text_item(counter_fps_text(fps), ui::FontFamily::Monospace, 12, t.text);
  ImGui::SameLine();
  text_item("fps", ui::FontFamily::Proportional, 12, t.muted);
  ImGui::SameLine(0, 4 + 4);
  text_item(counter_ms_text(frame_ms), ui::FontFamily::Monospace, 12, t.text);
  ImGui::SameLine();
  text_item("ms", ui::FontFamily::Proportional, 12, t.muted);
  ImGui::PopStyleVar();
}

void draw_fps_headline(float fps, float frame_ms, float p99_ms) {
  const ui::Theme t = ui::ui_theme();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const ui::KitFont big = ui::kit_font(ui::FontFamily::FiraSemibold, 24);
  // Not capped at 999 as in the counter: nothing here depends on a fixed width.
  const std::string fps_text = fixed(fps, 0);
  const ImVec2 big_size = ui::text_size(fps_text, big);
  const float mid = at.y + big_size.y / 2;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ui::Rect figure = ui::aligned_text(painter, at.x, mid, ui::Align::Left, fps_text, big, ui::col32(t.text));
  ui::aligned_text(painter, figure.max.x + 8, mid, ui::Align::Left, "fps", ui::kit_font(ui::FontFamily::FiraMedium, 13),
                   ui::col32(t.muted));
  ui::aligned_text(painter, at.x + width, mid, ui::Align::Right, headline_times_text(frame_ms, p99_ms),
                   ui::kit_font(ui::FontFamily::Proportional, 12), ui::col32(t.muted));
  // The large figure's height sets the line's; the smaller texts are centred on its middle.
  ImGui::Dummy({width, big_size.y});
}

}  // namespace hv::shell
