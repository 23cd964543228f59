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
    s.end_stroke();
    // Their channels close; answers that still come go nowhere, but for
    // those of edits: the change is in the world play begins from, and its
    // answer makes its step.
    std::erase_if(s.pending_requests, [](const PendingReply& p) { return !answer_counts_change(p.tag); });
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
    // by the debugger rather than by the editor. The play session goes on:
    // its world is put back only when the person leaves it.
    s.toggle_play();
    s.playing = true;
    s.pause_game(false);
  }
  s.view = EditorView::Workshop;
  actions.push_back(action::OpenInWorkshop{std::move(stop->file), stop->line});
}

void EditorState::end_stroke() {
  stroke_id.reset();
  stroke_held = false;
  last_stroke_point.reset();
  stroke_path.clear();
  stroke_pointer.reset();
  last_stroke_time.reset();
  terrain.brush_ring.clear();
  preview_key.reset();
}

bool EditorState::world_in_edit_mode() const { return editing && !playing; }

void settle_play_session(EditorState& s) {
  if (s.world_in_edit_mode())
    end_play_session(s);
  else if (!s.history_at_play) {
    s.history_at_play = s.history;
    for (PendingReply& p : s.pending_requests) p.before_play = p.before_play || answer_counts_change(p.tag);
  }
}

void end_play_session(EditorState& s) {
  if (!s.history_at_play) return;
  // A script stopped at a breakpoint holds the game, which would put nothing
  // back until it went on: the stop ends with play, the script going on
  // from it, as it does when play begins.
  if (s.workshop->debug_shared) s.workshop->debug_shared->resume_debug_pause(engine::kResumeContinue);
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
