#pragma once
// A press on the world that no gizmo handle took picks what the person
// saw there: the ray through the press goes from the camera of the picture
// that was shown and meets what that picture drew, on the main thread, so
// the selection changes in the frame that takes the press. The selected
// entity's values are asked for at once, and its gizmo shows on the frame
// after.

#include "editor/state/editor_state.h"

namespace hv::shell {
struct SeenFrame;
}

namespace hv::editor {

// The entity drawn under (px, py) becomes the only selection, or with
// `adds` joins it (leaves it when it was in it); the sky clears the
// selection unless `adds`. Nothing while the editor is hidden or a terrain
// tool takes the press.
void pick_world(EditorState& state, const shell::SeenFrame& seen, float px, float py, bool adds);

}  // namespace hv::editor
