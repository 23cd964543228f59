/*
 * Turns a chat's token counts and cost into one short text and draws it as a faint panel row with
 * a tooltip. Each count gets its own unit, so a small output can stand as a plain number beside an
 * input in millions.
 */
#include "editor/agent_panel/usage_line.h"

#include <cstdio>
#include <string>

#include "editor/agent_panel/panel_draw.h"
#include "editor/chat/chat_session.h"
#include "ui/widgets/buttons.h"

namespace hv::editor {

namespace {

// `count` in units of `unit` with one decimal, ties to the even tenth.
std::string tenths(std::uint64_t count, std::uint64_t unit, std::string_view suffix) {
  // Counting in tenths of the unit keeps the rounding exact in integers: 1250 with unit 1000 gives
  // q 12 and r 50, a tie on an even q, so "1.2k", while 1350 gives 13 and goes up to "1.4k".
  const std::uint64_t tenth = unit / 10;
  std::uint64_t q = count / tenth;
  const std::uint64_t r = count % tenth;
  if (r * 2 > tenth || (r * 2 == tenth && q % 2 == 1)) ++q;
  return std::to_string(q / 10) + "." + std::to_string(q % 10) + std::string(suffix);
}

// Two decimals, as printf rounds them.
std::string dollars(double cost) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", cost);
  return text;
}

}  // namespace

std::string token_count_text(std::uint64_t count) {
  if (count < 1000) return std::to_string(count);
  if (count < 1000000) return tenths(count, 1000, "k");
  return tenths(count, 1000000, "M");
}

std::string usage_text(const Usage& usage) {
  const std::uint64_t in = usage.input + usage.cache_read + usage.cache_write;
  return token_count_text(in) + " in, " + token_count_text(usage.output) + " out, $" + dollars(usage.cost);
}

void draw_usage_line(const ui::Theme& theme, const Usage& usage, float width) {
  const PanelFont font = body_font(11.5f);
  PanelRow row(width, std::max(16.0f, panel_text_size("0", font).y), 0);
  const ui::Rect rect = row.one_line(usage_text(usage), font, theme.faint);
  const ui::Response hover = ui::interact_at(ui::position_id("usage-line"), rect, {.click = false, .drag = false});
  if (hover.hovered) ui::show_tooltip(hover, "List Prices, API Only");
}

}  // namespace hv::editor
