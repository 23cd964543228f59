#include "editor/actions/leave.h"

#include <algorithm>

#include "code/view/workshop_view.h"
#include "code/workspace/workspace.h"
#include "editor/actions/run_actions.h"
#include "shell/app/editor_link.h"

namespace hv::editor {

namespace {

bool project_tab_unsaved(const EditorState& s) {
  return s.project_settings && project_settings_changed(*s.project_settings);
}

void end_editor(EditorState& s) {
  s.leave_prompt.reset();
  s.leave_agreed = true;
  s.window_actions.push_back(shell::WindowAction::Close);
}

void save_all(EditorState& s, const action::Leave& answer) {
  LeavePrompt& prompt = *s.leave_prompt;
  if (prompt.saving) return;
  // The file takes the edited world, not what a play session made of it.
  if (s.playing) {
    s.playing = false;
    s.pause_game(true);
  }
  settle_play_session(s);
  // A script stopped at a breakpoint holds the game, which saves nothing
  // until it goes on.
  if (s.workshop->debug_shared) s.workshop->debug_shared->resume_debug_pause(engine::kResumeContinue);
  prompt.failures.clear();
  prompt.saving = true;
  if (s.scene_unsaved())
    s.send_command({ReplyKind::SaveScene, 0, s.scene_change_count()}, "save_scene", json::Value::object());
  // After the scene's save in the game's order, as the project tab wants it.
  if (project_tab_unsaved(s) && answer.game_json) check_and_write_game_json(s, *answer.game_json, true);
  code::CodeWorkspace& code = *s.code;
  code.save_failures.clear();
  const std::optional<std::string> scene_file = s.scene_unsaved() ? s.project.scene : std::nullopt;
  for (std::size_t i = 0; i < code.documents.size(); ++i) {
    const code::CodeDocument& d = code.documents[i];
    if (!d.dirty) continue;
    // Two versions of one file, the one on disk newer (the scene's, saved
    // just now, say): which to keep is the person's choice, not Save All's.
    if (d.changed_on_disk || (scene_file && d.path == *scene_file)) {
      code.save_failures.push_back(d.path + " changed on disk, and you have unsaved edits: choose Keep Mine or " +
                                   "Reload in the Workshop");
      continue;
    }
    code.save_document(i, s.code_sender());
  }
}

}  // namespace

std::vector<std::string> unsaved_work(const EditorState& s) {
  std::vector<std::string> out;
  const bool scene = s.scene_unsaved();
  if (scene) out.push_back(s.project.scene.value_or("The scene"));
  // The scene's own file with edits in the Workshop too: two versions.
  for (const code::CodeDocument& d : s.code->documents)
    if (d.dirty) out.push_back(scene && d.path == s.project.scene ? d.path + " (Workshop)" : d.path);
  if (project_tab_unsaved(s)) out.emplace_back("game.json");
  return out;
}

bool ask_before_leaving(EditorState& s) {
  if (s.leave_agreed || unsaved_work(s).empty()) {
    s.leave_agreed = true;
    return true;
  }
  // The dialog shows in the editor, and the world it saves is the edited one.
  if (!s.editing) s.toggle_play();
  if (!s.leave_prompt) {
    s.leave_prompt = LeavePrompt{};
    // The Workshop's own questions (save one file as its tab closes, name a
    // new file) go: this one answers for every file, and theirs would lie
    // over it and take its clicks.
    s.code->close_prompt.reset();
    s.code->file_prompt.reset();
  }
  return false;
}

void answer_leave_prompt(EditorState& s, const action::Leave& answer) {
  if (!s.leave_prompt) return;
  switch (answer.choice) {
    case action::LeaveChoice::SaveAll: return save_all(s, answer);
    case action::LeaveChoice::DontSave: return end_editor(s);
    case action::LeaveChoice::Cancel:
      s.leave_prompt.reset();
      // The keys go back to the document: the close button's click, or the
      // click on Cancel, took them from it.
      if (s.view == EditorView::Workshop) s.code->focus_editor = true;
      return;
  }
}

void step_leave_prompt(EditorState& s) {
  if (!s.leave_prompt || !s.leave_prompt->saving) return;
  const code::CodeWorkspace& code = *s.code;
  const bool waiting = s.has_pending(ReplyKind::SaveScene) || s.has_pending(ReplyKind::WriteGameJson) ||
                       s.has_pending(ReplyKind::ReadGameJson) ||
                       std::any_of(code.documents.begin(), code.documents.end(),
                                   [](const code::CodeDocument& d) { return d.saving; });
  if (waiting) return;
  LeavePrompt& prompt = *s.leave_prompt;
  for (std::string& failure : s.code->save_failures) prompt.failures.push_back(std::move(failure));
  s.code->save_failures.clear();
  if (unsaved_work(s).empty()) return end_editor(s);
  prompt.saving = false;
  // Edits made while the saves travelled are unsaved too.
  if (prompt.failures.empty()) prompt.failures.emplace_back("Changes made while saving are not saved yet");
}

}  // namespace hv::editor
