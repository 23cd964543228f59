#pragma once
// The collaboration surfaces that float over every view: the invite pop-up
// hanging under the title bar's invite button (holding the collaboration
// panel), the Join Project dialog centred in the window, and the invite
// button itself. Drawn right after the title bar.

#include "editor/state/editor_state.h"

namespace hv::editor {

// The pop-up's left edge: its right end at the anchor's, kept 4 points
// inside the content area, and 4 from the left in a window too narrow.
float invite_popup_x(float anchor_right, float content_left, float content_right);

// The title bar's invite button with its right end at `right`, centred on
// the bar; it records its place and toggles the pop-up. Its left edge.
// Called first in the frame, it starts the frame's control places afresh.
float draw_invite_button(EditorState& state, const ScreenRect& bar, float right);

// Drawn after the title bar, whose invite button starts the frame's places.
void draw_collab_popups(EditorState& state);
// After they are drawn: whether this pass showed the invite pop-up and the
// Join dialog (the first frame of each is hidden while the toolkit measures it).
bool collab_invite_shown();
bool collab_join_shown();

}  // namespace hv::editor
