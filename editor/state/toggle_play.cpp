#include "code/view/workshop_view.h"
#include "editor/state/editor_state.h"

namespace hv::editor {

void EditorState::toggle_play() {
  EditorState& s = *this;
  s.editing = !s.editing;
  if (!s.editing) {
    // A game stopped at a breakpoint goes on as play begins.
    if (s.workshop->debug_shared) s.workshop->debug_shared->resume_debug_pause(engine::kResumeContinue);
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

void EditorState::follow_debug_pause(ActionQueue& actions) {
  EditorState& s = *this;
  if (!s.workshop->debug_shared) return;
  std::optional<engine::DebugStop> stop = s.workshop->debug_shared->current_stop();
  if (!stop || stop->number == s.last_pause) return;
  s.last_pause = stop->number;
  if (!s.editing) {
    // The editor takes over from play; the game stays live under it, held
    // by the debugger rather than by the editor.
    s.toggle_play();
    s.playing = true;
    s.pause_game(false);
  }
  s.view = EditorView::Workshop;
  actions.push_back(action::OpenInWorkshop{std::move(stop->file), stop->line});
}

}  // namespace hv::editor
