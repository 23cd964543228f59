#pragma once
// The dialog that asks before the editor ends with unsaved work: what is
// unsaved, what a Save All could not save, and Save All, Don't Save and
// Cancel. Modal over every view; Escape is Cancel.

#include "editor/state/editor_state.h"

namespace hv::editor {

void draw_leave_dialog(EditorState& state, ActionQueue& actions);

}  // namespace hv::editor
