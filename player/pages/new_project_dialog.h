#pragma once
// The body of the "New project" window: the template list, the name field
// and the location, "Create and open" and "Cancel", and why the last create
// failed. It creates nothing: it leaves a create action for a free folder
// named after the project, and the launcher closes it once that succeeded.

#include <optional>

#include "player/app/launcher_state.h"

namespace hv::player {

// `close`: set when the window should close after this frame.
void new_project_dialog(bool dark, NewProjectDialog& dialog, std::optional<ProjectRequest>& pending, bool& close);

}  // namespace hv::player
