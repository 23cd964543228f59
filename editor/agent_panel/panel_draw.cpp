/*
 * Measures and paints text and lays out rows and frames straight on the current ImGui window.
 * PanelRow hands out positions from both ends of a fixed-height strip, and PanelFrame paints its
 * background after its contents, when their height is known. Both open ImGui groups in the
 * constructor and close them in the destructor, so they must be scoped like the layout and end in
 * reverse order, in the window they began in.
 */
#include "editor/agent_panel/panel_draw.h"

#include <imgui_internal.h>

#include <cmath>

#include "platform/text/utf8.h"
#include "ui/widgets/badges_and_rows.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

ui::KitFont kit(PanelFont font) { return ui::kit_font(font.family, font.size); }

}  // namespace

// Rounds to the nearest multiple of 1/32: 10.02 * 32 = 320.64, which rounds to 321 and gives
// 10.03125.
float round_32nd(float v) { return std::round(v * 32) / 32; }

ImVec2 panel_text_size(std::string_view text, PanelFont font) { return ui::text_size(text, kit(font)); }

ui::Rect paint_line(float x, float y, std::string_view text, PanelFont font, ui::Rgba colour) {
  const ui::Rect rect =
      ui::aligned_text(ImGui::GetWindowDrawList(), x, y, ui::Align::Left, text, kit(font), ui::col32(colour));
  return rect;
}

std::string fit_with_ellipsis(std::string_view text, PanelFont font, float width) {
  if (panel_text_size(text, font).x <= width) return std::string(text);
  const std::string_view dots = "\xE2\x80\xA6";
  std::size_t keep = count_chars(text);
  // Drops one character at a time, counting characters and not bytes so that a UTF-8 sequence is
  // not split. When even the ellipsis alone is too wide it is returned anyway, so the result can
  // exceed `width`.
  while (keep > 0) {
    --keep;
    std::string cut(first_chars(text, keep));
    cut += dots;
    if (panel_text_size(cut, font).x <= width) return cut;
  }
  return std::string(dots);
}

ui::RichLayout plain_layout(std::string_view text, PanelFont font, ui::Rgba colour, float wrap) {
  return ui::layout_plain_text(text, {.family = font.family, .size = font.size, .colour = colour}, wrap);
}

ui::Rect text_block(const ui::RichLayout& layout) {
  return ui::selectable_rich_label(layout);
}

void add_space(float height) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Moving the cursor directly avoids the item spacing that a Dummy would add. CursorMaxPos has to
  // follow, or an enclosing group or scroll area would not count the space.
  window->DC.CursorPos.y += height;
  window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, window->DC.CursorPos.y);
}

float interaction_height() { return std::max(ImGui::GetFrameHeight(), 22.0f); }

PanelRow::PanelRow(float width, float height, float spacing)
    : origin_(ImGui::GetCursorScreenPos()), width_(width), height_(height), spacing_(spacing) {
  x_ = origin_.x;
  right_ = origin_.x + width;
  ImGui::BeginGroup();
}

PanelRow::~PanelRow() {
  // Items may have left the cursor anywhere, so it goes back to the origin and one Dummy gives the
  // group the row's full size, even when the row is empty.
  ImGui::SetCursorScreenPos(origin_);
  ImGui::Dummy({width_, height_});
  ImGui::EndGroup();
}

ImVec2 PanelRow::take_left(ImVec2 size) {
  // Spacing goes before each item but the first. With x_ at 0 and spacing 8, items 20 and 30 wide
  // land at 0 and 28, and x_ ends at 58.
  if (!first_left_) x_ += spacing_;
  first_left_ = false;
  const ImVec2 at{x_, std::round(origin_.y + (height_ - size.y) * 0.5f)};
  x_ += size.x;
  return at;
}

ImVec2 PanelRow::take_right(ImVec2 size) {
  // Mirrors take_left from the other end: with right_ at 200 and spacing 8, items 40 and 30 wide
  // start at 160 and 122.
  if (!first_right_) right_ -= spacing_;
  first_right_ = false;
  right_ -= size.x;
  return {right_, std::round(origin_.y + (height_ - size.y) * 0.5f)};
}

ui::Rect PanelRow::label(std::string_view text, PanelFont font, ui::Rgba colour) {
  const ImVec2 at = take_left(panel_text_size(text, font));
  return paint_line(at.x, middle(), text, font, colour);
}

ui::Rect PanelRow::label_right(std::string_view text, PanelFont font, ui::Rgba colour) {
  const ImVec2 at = take_right(panel_text_size(text, font));
  return paint_line(at.x, middle(), text, font, colour);
}

ui::Rect PanelRow::one_line(std::string_view text, PanelFont font, ui::Rgba colour, float max) {
  // take_left will add the spacing, so it is subtracted here first. Room ends at right_, so items
  // on the right have to be taken before this call to be left uncovered.
  const float room_left = room() - (first_left_ ? 0 : spacing_);
  const std::string shown = fit_with_ellipsis(text, font, std::min(max, room_left));
  const ImVec2 size = panel_text_size(shown, font);
  const ImVec2 at = take_left(size);
  const ui::Rect rect = paint_line(at.x, middle(), shown, font, colour);
  if (shown.size() != text.size()) {
    const ImGuiID id = ui::position_id(text);
    const ui::Response hover = ui::interact_at(id, rect, {.click = false, .drag = false, .enabled = true});
    if (hover.hovered) ui::show_tooltip(hover, text);
  }
  return rect;
}

ui::Response PanelRow::badge(char32_t glyph, ui::Rgba colour) {
  const ImVec2 at = take_left({16, 18});
  ImGui::SetCursorScreenPos(at);
  const std::string text = ui::icon_glyph(glyph);
  ui::Response r = ui::status_icon(text, colour);
  return r;
}

PanelFrame::PanelFrame(float width, const Look& look)
    : look_(look), origin_(ImGui::GetCursorScreenPos()), width_(width) {
  inner_ = std::max(0.0f, width - look.left - look.right);
  // Contents go to channel 1 and the destructor paints fill and border in channel 0, which Merge
  // puts underneath.
  splitter_.Split(ImGui::GetWindowDrawList(), 2);
  splitter_.SetCurrentChannel(ImGui::GetWindowDrawList(), 1);
  ImGui::BeginGroup();
  ImGui::SetCursorScreenPos({origin_.x + look.left, origin_.y + look.top});
  ImGui::BeginGroup();
}

PanelFrame::~PanelFrame() {
  // Closes the inner group, whose rectangle gives the bottom of the contents; the outer group
  // stays open until the frame's full size is added.
  ImGui::EndGroup();
  const float inner_bottom = ImGui::GetItemRectMax().y;
  // The maximum keeps the top margin when nothing was drawn. With the origin at y 100, margins of
  // 6 and contents 20 high, the bottom is 126 + 6 = 132 and the frame takes 32.
  const float bottom = round_32nd(std::max(inner_bottom, origin_.y + look_.top) + look_.bottom);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  splitter_.SetCurrentChannel(painter, 0);
  const ImVec2 min = origin_, max{origin_.x + width_, bottom};
  if (look_.fill) painter->AddRectFilled(min, max, ui::col32(*look_.fill), look_.radius);
  if (look_.border) painter->AddRect(min, max, ui::col32(*look_.border), look_.radius, 0, 1);
  splitter_.Merge(painter);
  ImGui::SetCursorScreenPos(origin_);
  ImGui::Dummy({width_, bottom - origin_.y});
  ImGui::EndGroup();
}

}  // namespace hv::editor
