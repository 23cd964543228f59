#pragma once
// The Scene view's search palette: a floating search box over the world
// that lists the editor's commands, the Add entries and every entity,
// filters them by what is typed and runs the chosen one. Ctrl+K and the
// title bar's search open it; it closes on Escape, a choice or a press
// outside it.

#include "editor/state/editor_action.h"

namespace hv::editor {

struct EditorState;  // editor_state.h

// Every frame of the Scene view; nothing while the palette is closed.
void draw_search_palette(EditorState& state, ActionQueue& actions);

}  // namespace hv::editor
