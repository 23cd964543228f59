#pragma once
// One line at the top of the composer's block while the agent works
// through its plan: the current step and a link to the plan area; a
// summary when the plan ended with skipped steps.

#include <optional>
#include <string>

#include "editor/agent_panel/panel_action.h"
#include "editor/plan/plan.h"
#include "ui/theme/theme.h"

namespace hv::editor {

// What the strip shows; none when it is not drawn.
struct PlanStripLines {
  std::string text;                    // "Step {} of {}: {}" or the plan's progress
  bool current = false;                // a current step is named
  std::optional<std::string> skipped;  // "{} skipped" beside a current step
};
std::optional<PlanStripLines> plan_strip_lines(const std::vector<PlanStep>& steps);

void draw_plan_strip(const ui::Theme& theme, const Plan& plan, PanelActions& actions, float width);

}  // namespace hv::editor
