/*
 * Draws the plan as a window docked to the right of the Workshop and gives the Workshop what room
 * is left. The slot function works out the panel's rectangle from the stored width, draws the
 * content inside it, then applies the splitter and the close button to the caller's variables. The
 * content is a fixed header over a scrolling list, in which each step is a status chip with
 * wrapped text beside it. Nothing is kept here between frames: the plan is read only, and the
 * width and the shown flag belong to the caller.
 */
#include "editor/layout/plan_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/kit/kit.h"
#include "ui/theme/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {
namespace {

// The colours are pointers to members of the theme, so a look names a role and the drawing code
// reads its value from the theme of the current frame.
struct StatusLook {
  char32_t icon;
  ui::Rgba ui::Theme::*icon_colour;
  ui::Rgba ui::Theme::*text_colour;
  bool medium = false, strike = false;
};

StatusLook status_look(PlanStatus s) {
  switch (s) {
    case PlanStatus::Active: return {0xE037, &ui::Theme::success, &ui::Theme::text, true, false};
    case PlanStatus::Done: return {0xF0BE, &ui::Theme::success, &ui::Theme::muted, false, false};
    case PlanStatus::Skipped: return {0xF08C, &ui::Theme::faint, &ui::Theme::faint, false, true};
    case PlanStatus::Pending: break;
  }
  // Pending shares this look with a status the switch does not know.
  return {0xE836, &ui::Theme::faint, &ui::Theme::muted, false, false};
}

// Text wrapped by words within `width` at the cursor, each row struck
// through when asked; the cursor moves below it.
void wrapped_text(std::string_view text, ui::KitFont f, ui::Rgba colour, float width, bool strike) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* p = ImGui::GetWindowDrawList();
  float y = at.y;
  const float line = f.font ? f.size * f.font->FontSize / f.font->FontSize : f.size;
  const char* s = text.data();
  const char* end = s + text.size();
  if (!f.font) return;
  // The body runs before the test, so an empty text still takes the height of one row.
  do {
    // The wrap function wants a scale and not a size: a font built at 26 and drawn at 13 gives
    // 0.5.
    const char* cut = f.font->CalcWordWrapPositionA(f.size / f.font->FontSize, s, end, std::max(width, 1.0f));
    // When not even one character fits, one byte is taken anyway; otherwise the loop would never
    // move on.
    if (cut == s) cut = std::min(end, s + 1);
    // The huge limit means no wrapping here: the row is already cut, and its width is needed for
    // the strike line.
    const ImVec2 size = f.font->CalcTextSizeA(f.size, 1e9f, 0, s, cut);
    p->AddText(f.font, f.size, {at.x, y}, ui::col32(colour), s, cut);
    // Whole pixels: the painter centres a line on the pixel, so it is one crisp row.
    const float mid = std::floor(y + line * 0.55f);
    if (strike) p->AddLine({at.x, mid}, {at.x + size.x, mid}, ui::col32(colour), 1);
    y += line;
    // The blanks at the cut are dropped, or the next row would start indented.
    s = cut;
    while (s < end && (*s == ' ' || *s == '\n')) ++s;
  } while (s < end);
  // Text put on the draw list does not move the cursor. This item claims the space, so that groups
  // and the scroll area count it.
  ImGui::Dummy({width, y - at.y});
}

}  // namespace

bool show_plan_panel(const Plan& plan) {
  const ui::Theme theme = ui::ui_theme();
  bool close = false;
  const ImVec2 head = ImGui::GetCursorScreenPos();
  const float right = head.x + std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::SetCursorScreenPos({head.x + 14, head.y});
  ui::section_header("Plan");
  const float head_bottom = ImGui::GetCursorScreenPos().y;
  // The button is 16 wide and ends 8 short of the right edge: with the edge at 300 it starts at
  // 276.
  ImGui::SetCursorScreenPos({right - 8 - 16, head.y});
  if (ui::text_icon_button({.glyph = ui::icon_glyph(0xE5CD), .tooltip = "Close the Plan", .size = 16}).clicked) close = true;
  // This reads the last item drawn, so it must stay directly after the button. The progress text
  // ends 6 to the left of it.
  const float button_left = ImGui::GetItemRectMin().x;
  if (!plan.steps.empty())
    ui::aligned_text(ImGui::GetWindowDrawList(), button_left - 6, head.y + 8, ui::Align::Right,
                     plan_progress_text(plan.steps), ui::kit_font(ui::FontFamily::Proportional, 12), ui::col32(theme.muted));
  ImGui::SetCursorScreenPos({head.x, std::max(head_bottom, head.y + 16) + 4});
  if (plan.steps.empty()) {
    ImGui::Dummy({1, 8});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({1, 16});
    ui::aligned_text(ImGui::GetWindowDrawList(), at.x + 14, at.y + 8, ui::Align::Left, "No Plan",
                     ui::kit_font(ui::FontFamily::Proportional, 12), ui::col32(theme.faint));
    // Leaves before the child window and its colour are opened, so there is nothing to close.
    return close;
  }
  // The scroll area starts right of the splitter's strip: a child window
  // over the strip would take the pointer from it.
  constexpr float kInset = 4;
  const float content = right - head.x;
  ImGui::SetCursorScreenPos({head.x + kInset, ImGui::GetCursorScreenPos().y});
  ImGui::PushStyleColor(ImGuiCol_ChildBg, 0);
  ImGui::BeginChild("halvern-plan-steps", {std::max(content - kInset, 1.0f), 0}, false);
  // Takes the inset off again, so that the list lines up with the header: with the panel at 100
  // the child starts at 104, x0 is 100, and the title starts at 114 like the heading.
  const float x0 = ImGui::GetCursorScreenPos().x - kInset;
  if (!plan.title.empty()) {
    ImGui::SetCursorScreenPos({x0 + 14, ImGui::GetCursorScreenPos().y});
    // The 28 is a margin of 14 on both sides; a content width of 300 leaves 272 for the title.
    wrapped_text(plan.title, ui::ui_font(14, ui::FontWeight::Semibold), theme.text, content - 28, false);
    ImGui::Dummy({1, 8});
  }
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    const PlanStep& step = plan.steps[i];
    const StatusLook look = status_look(step.status);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImDrawList* p = ImGui::GetWindowDrawList();
    // The status chip: a rounded square behind the icon.
    const ImVec2 chip{x0 + 14, top.y};
    p->AddRectFilled(chip, {chip.x + 18, chip.y + 18}, ui::col32(theme.active), 4);
    ui::aligned_text(p, chip.x + 9, chip.y + 9, ui::Align::Centre, ui::icon_glyph(look.icon),
                     ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 14), ui::col32(theme.*look.icon_colour));
    const float text_x = chip.x + 18 + 8;
    ImGui::SetCursorScreenPos({text_x, top.y + 1});
    // The group makes the text's left edge the place where new lines start; without it the note
    // would begin at the child's left edge, under the chip.
    ImGui::BeginGroup();
    const ui::KitFont text_font =
        look.medium ? ui::ui_font(13, ui::FontWeight::Medium) : ui::kit_font(ui::FontFamily::Proportional, 13);
    // The text starts 40 from x0 (14, the chip's 18 and a gap of 8). At a content width of 300 it
    // gets 248 and ends 12 short of the right edge.
    wrapped_text(step.text, text_font, theme.*look.text_colour, std::max(content - 28 - 24, 1.0f), look.strike);
    if (!step.note.empty()) {
      ImGui::Dummy({1, 2});
      wrapped_text(step.note, ui::kit_font(ui::FontFamily::Proportional, 12), theme.muted,
                   std::max(content - 28 - 24, 1.0f), false);
    }
    ImGui::EndGroup();
    // A single row of text is shorter than the chip, so the chip's 18 is the least height of a
    // step, and the next one cannot overlap it.
    ImGui::SetCursorScreenPos({x0, std::max(ImGui::GetCursorScreenPos().y, top.y + 18)});
    ImGui::Dummy({1, 8});
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  return close;
}

// `rest` goes in as the free area and comes out narrower; while hidden it stays whole and the
// stored width is left alone.
void plan_panel_slot(const Plan& plan, bool& shown, std::optional<float>& width, ui::Rect& rest) {
  if (!shown) return;
  const ui::Theme theme = ui::ui_theme();
  // The stored width is clamped on use as well, so a value from elsewhere, say 700, draws at 560.
  const float w = std::clamp(width.value_or(kPlanPanelDefault), kPlanPanelMin, kPlanPanelMax);
  const ui::Rect panel{{rest.max.x - w, rest.min.y}, rest.max};
  ImGui::SetNextWindowPos(panel.min);
  ImGui::SetNextWindowSize({w, std::max(panel.height(), 1.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 8});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  // With no automatic spacing, the gaps between rows are exactly the Dummy items of the content.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::col32(theme.base));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::col32(theme.border));
  bool close = false;
  // A window that never comes forward is put behind all others when it is
  // made; the panel is made late, and would sit behind the game's screens.
  // Shown by the agent's plan, it takes no focus: that would end a drag or
  // the typing held elsewhere at that moment.
  if (ImGui::Begin("##workshop-plan", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing)) {
    close = show_plan_panel(plan);
    const ui::SplitterResponse seam = ui::splitter("workshop-plan", panel, ui::SplitEdge::Left);
    // A double click forgets the width, which brings back the default. A drag is clamped: 550 and
    // a delta of 30 stop at 560. Both show from the next frame, as this frame's rectangle is
    // already set.
    if (seam.double_clicked) width.reset();
    else if (seam.delta != 0) width = std::clamp(width.value_or(kPlanPanelDefault) + seam.delta, kPlanPanelMin, kPlanPanelMax);
  }
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
  if (close) shown = false;
  // Uses the rectangle drawn in this frame, even after a drag or a close, so the Workshop neither
  // overlaps the panel nor leaves a gap. With `rest` ending at 1280 and a width of 300 it now ends
  // at 980.
  rest.max.x = panel.min.x;
}

}  // namespace hv::editor
