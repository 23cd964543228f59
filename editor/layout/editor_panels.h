#pragma once
// The editor's window, drawn once a frame inside the UI pass while the
// editor is shown: the title bar, then the Scene view's bands and docks
// around the world's picture, with their splitters and the view's keyboard
// shortcuts, and the notice over everything. It changes nothing of the
// world: what the user asks for goes into the action list.

#include "editor/layout/dock_geometry.h"
#include "editor/state/editor_action.h"
#include "editor/state/focus_action.h"

namespace hv::editor {

struct EditorState;  // editor_state.h

void draw_editor_panels(EditorState& state, ActionQueue& actions);

// The notice: a small framed area at the bottom centre of the window, 16
// points above its edge, while it has not expired; an expired one goes.
void draw_notice(EditorState& state);

// What the layout shows this frame, from the state and the preferences.
PanelChoice panel_choice(const EditorState& state);


}  // namespace hv::editor
