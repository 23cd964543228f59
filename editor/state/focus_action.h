#pragma once
// The camera move that frames the selection, as the F key, the outliner's
// menu and the palette ask for it.

#include <optional>

#include "editor/state/editor_action.h"

namespace hv::editor {

struct EditorState;  // editor_state.h

// The world point the focus action frames, as a camera move: from `yaw`
// and `pitch`, at a distance from the entity's scale; none without a
// working snapshot of the selection.
std::optional<EditorAction> focus_selection_action(const EditorState& state, float yaw, float pitch);

}  // namespace hv::editor
