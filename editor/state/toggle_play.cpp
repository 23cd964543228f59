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

bool EditorState::world_in_edit_mode() const { return editing && !playing; }

void settle_play_session(EditorState& s) {
  if (s.world_in_edit_mode())
    end_play_session(s);
  else if (!s.history_at_play)
    s.history_at_play = s.history;
}

void end_play_session(EditorState& s) {
  if (!s.history_at_play) return;
  // The game puts back the world it kept before it reads anything sent after.
  s.send_message(engine::app::Paused{true, true});
  s.history = std::move(*s.history_at_play);
  s.history_at_play.reset();
  s.history.last_push.reset();
  // Whatever was read while the game played is of a world that is gone.
  ++s.edit_generation;
  for (SelectionEntry& e : s.multi_selection) e.values.reset();
  s.refresh_list_now = s.refresh_lighting_now = true;
  s.refresh_selection_now = s.has_selection;
}

}  // namespace hv::editor
