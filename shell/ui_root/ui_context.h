#pragma once
// The window's UI contexts: the primary one in the Theme the launcher's
// appearance picks, and the second one for game-only pictures, always dark
// and without transitions.

#include "project/launcher/launcher_file.h"
#include "ui/theme/theme.h"

struct ImGuiContext;

namespace hv::shell {

// The light Theme only for a light appearance.
ui::Theme start_theme(project::UiTheme appearance);

// A new context with the kit's fonts and the Theme installed; it becomes
// the current context.
ImGuiContext* create_ui_context(const ui::Theme& theme);
ImGuiContext* create_secondary_ui_context();
void destroy_ui_context(ImGuiContext* context);

}  // namespace hv::shell
