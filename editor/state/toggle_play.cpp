#include "editor/state/editor_state.h"

namespace hv::editor {

void EditorState::toggle_play() {
  EditorState& s = *this;
  s.editing = !s.editing;
  if (!s.editing) {
    s.gizmo_drag.reset();
    s.drag_group.clear();
    // Their channels close; answers that still come go nowhere.
    s.pending_requests.clear();
    s.pause_game(false);
    return;
  }
  s.playing = false;
  s.pause_game(true);
  s.refresh_list_now = true;
  s.refresh_lighting_now = true;
  s.refresh_selection_now = s.has_selection;
  if (!s.project_asked) {
    s.project_asked = true;
    s.send_command({ReplyKind::Project}, "project", json::Value::object());
  }
  if (!s.autosave_asked) {
    s.autosave_asked = true;
    json::Value args = json::Value::object();
    args.set("action", "status");
    s.send_command({ReplyKind::AutosaveStatus}, "autosave", std::move(args));
  }
}

}  // namespace hv::editor
