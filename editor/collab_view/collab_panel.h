#pragma once
// The invite pop-up's content: where the collaboration session stands, the
// hosting form (Your Name, Allow Code Edits, Start Hosting), Reconnect for
// a joined project, the address and invite code of a host, the people in
// the session, the files too big to share, the status line and the leave
// buttons. Drawn into the current toolkit window, 296 points wide.

#include "editor/state/editor_state.h"

namespace hv::editor {

void draw_collab_panel(EditorState& state);

}  // namespace hv::editor
