#pragma once
// The dialog that asks before the editor ends with unsaved work: what is
// unsaved, what a Save All could not save, and Save All, Don't Save and
// Cancel. Modal over every view, the keyboard included: Return is Save All,
// Escape is Cancel, and no other key reaches the views under it.

#include "editor/state/editor_state.h"

namespace hv::editor {

// The dialog's keys, read before any view reads the frame's keys.
struct LeaveKeys {
  bool save = false, cancel = false;
};

// While the dialog stands: its keys, and every other key of the frame taken.
LeaveKeys take_leave_dialog_keys(const EditorState& state);

void draw_leave_dialog(EditorState& state, ActionQueue& actions, LeaveKeys keys);
// After the dialog's draw: whether this pass showed it (its first frame is
// hidden while the toolkit measures it).
bool leave_dialog_shown();

}  // namespace hv::editor
