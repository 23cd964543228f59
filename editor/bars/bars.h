#pragma once
// The editor's own title bar (the window has no system frame while the
// editor shows), the Scene view's toolbar and the status bar. They change
// fields of the state and queue actions; the window's own actions go out
// as Window actions for the frame loop.

#include "editor/state/editor_state.h"
#include "editor/values/view_ray.h"

namespace hv::editor {

void draw_title_bar(EditorState& state, const ScreenRect& strip, ActionQueue& actions);
void draw_toolbar(EditorState& state, const ScreenRect& strip, float yaw, float pitch, ActionQueue& actions);
void draw_status_bar(EditorState& state, const ScreenRect& strip);

}  // namespace hv::editor
