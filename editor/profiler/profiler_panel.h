#pragma once
// The bottom dock's Profiler tab: the last frames and ticks as two stacked
// bar graphs, live or frozen, and its Freeze/Resume button.

#include "editor/state/editor_state.h"

namespace hv::editor {

void draw_profiler_tab(EditorState& state);
// The dock header's Freeze or Resume: the live rings held, or let go.
void toggle_profiler_freeze(EditorState& state);

}  // namespace hv::editor
