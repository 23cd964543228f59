/*
 * Condenses the plan into one line above the composer. plan_strip_lines decides from the step
 * states what to say, and draw_plan_strip lays that out with a link that queues OpenPlan.
 */
#include "editor/agent_panel/plan_strip.h"

#include <string>

#include "editor/agent_panel/panel_draw.h"
#include "ui/widgets/chips.h"

namespace hv::editor {

std::optional<PlanStripLines> plan_strip_lines(const std::vector<PlanStep>& steps) {
  if (steps.empty()) return std::nullopt;
  std::size_t skipped = 0, finished = 0;
  std::optional<std::size_t> active, pending;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    switch (steps[i].status) {
      // A skipped step also counts as finished. Done, Skipped, Active, Pending gives finished 2,
      // skipped 1 and current index 2, hence "Step 3 of 4" and "1 skipped".
      case PlanStatus::Skipped: ++skipped; [[fallthrough]];
      case PlanStatus::Done: ++finished; break;
      case PlanStatus::Active: if (!active) active = i; break;
      case PlanStatus::Pending: if (!pending) pending = i; break;
    }
  }
  // A plan with every step done needs no strip; one that also has skipped steps goes on to the
  // progress text.
  if (finished == steps.size() && skipped == 0) return std::nullopt;
  // The first active step wins even over an earlier pending one.
  const std::optional<std::size_t> current = active ? active : pending;
  PlanStripLines lines;
  if (!current) {
    lines.text = plan_progress_text(steps);
    return lines;
  }
  lines.current = true;
  lines.text = "Step " + std::to_string(*current + 1) + " of " + std::to_string(steps.size()) + ": " + steps[*current].text;
  if (skipped > 0) lines.skipped = std::to_string(skipped) + " skipped";
  return lines;
}

void draw_plan_strip(const ui::Theme& theme, const Plan& plan, PanelActions& actions, float width) {
  const std::optional<PlanStripLines> lines = plan_strip_lines(plan.steps);
  if (!lines) return;
  const PanelFont font = body_font(12);
  {
    PanelRow row(width, 18, 8);
    const ImVec2 link_size = panel_text_size("Open Plan", body_font(12));
    // The link and the skipped count are taken from the right first, so that one_line below cuts
    // its text to the room they leave.
    ImGui::SetCursorScreenPos(row.take_right(link_size));
    if (ui::link_button("Open Plan").clicked) actions.push_back(PanelAction::plain(PanelTag::OpenPlan));
    if (lines->skipped) row.label_right(*lines->skipped, font, theme.muted);
    if (lines->current) {
      row.badge(0xE037, theme.success);
      row.one_line(lines->text, font, theme.text, std::max(60.0f, width - 120));
    } else {
      row.badge(0xF08C, theme.muted);
      row.one_line(lines->text, font, theme.text);
    }
  }
  add_space(8);
}

}  // namespace hv::editor
