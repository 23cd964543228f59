#pragma once
// The agent's plan beside the Workshop: a right panel of its own width
// (kept while hidden) with the plan's title, its steps and their status,
// and a close button.

#include <optional>

#include "editor/plan/plan.h"
#include "ui/kit/response.h"

namespace hv::editor {

inline constexpr float kPlanPanelDefault = 300, kPlanPanelMin = 220, kPlanPanelMax = 560;

// The panel's content inside the panel the layout opens; true when the
// user closed the plan.
bool show_plan_panel(const Plan& plan);

// The right panel at the right edge of `rest` while `shown`: draws it,
// follows its splitter into `width`, clears `shown` on close, and takes
// its width from `rest`.
void plan_panel_slot(const Plan& plan, bool& shown, std::optional<float>& width, ui::Rect& rest);

}  // namespace hv::editor
