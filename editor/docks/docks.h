#pragma once
// The insides of the bottom dock (Assets, Output, Profiler) and the right
// dock (Inspector, World, Project, Agent): their tab rows with badges and
// their content. They edit the editor's fields and queue actions.

#include "editor/state/editor_state.h"

namespace hv::editor {

void draw_bottom_dock(EditorState& state, ActionQueue& actions);
void draw_side_dock(EditorState& state, bool simple_layout, ActionQueue& actions);

// The Agent tab inside the dock's side margins.
void draw_agent_tab(EditorState& state);

// The Agent tab's badge text: "n of m" while the turn has calls, empty
// while it has none; none while no turn runs (the tab shows "Ctrl L").
std::optional<std::string> agent_badge_text(const ChatSession& chat);

}  // namespace hv::editor
