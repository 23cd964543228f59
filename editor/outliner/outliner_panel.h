#pragma once
// The outliner in the left dock: its header with the Add menu, the filter
// field, and the rows of the scene's entities in a virtual scroll area,
// with their context menu. It changes nothing itself: every intent is an
// editor action.

#include "editor/state/editor_action.h"
#include "editor/values/add_items.h"

namespace hv::editor {

struct EditorState;  // editor_state.h

// Inside the left dock's window, from the cursor down.
void draw_outliner(EditorState& state, ActionQueue& actions, bool simple_layout);

// The entries of an open Add menu; a chosen one queues its AddEntity and closes the menu.
void draw_add_menu_items(const std::vector<AddItem>& items, const engine::Camera& camera, ActionQueue& actions);

}  // namespace hv::editor
