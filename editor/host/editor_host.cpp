#include "editor/host/editor_host.h"

#include <imgui.h>

#include <algorithm>

#include "code/view/workshop_view.h"
#include "code/workspace/workspace.h"
#include "editor/actions/leave.h"
#include "editor/actions/run_actions.h"
#include "editor/agent_panel/panel_action.h"
#include "editor/chat/chat_session.h"
#include "editor/drive/agent_drive.h"
#include "editor/gizmo/gizmo.h"
#include "editor/queries/scene_queries.h"
#include "editor/queries/world_pick.h"
#include "editor/collab/collab_step.h"
#include "editor/host/live_step.h"
#include "editor/inspector/inspector.h"
#include "editor/layout/editor_panels.h"
#include "editor/replies/agent_changes.h"
#include "editor/replies/command_replies.h"
#include "editor/values/command_args.h"
#include "platform/os/process.h"
#include "shell/app/editor_link.h"
#include "ui/kit/kit.h"

namespace hv::editor {

namespace {

ScreenRect screen_rect(const ui::Rect& r) { return {r.min.x, r.min.y, r.max.x, r.max.y}; }
ui::Rect ui_rect(const ScreenRect& r) { return {{r.x0, r.y0}, {r.x1, r.y1}}; }

// A dialog the person asked for (the question before the editor ends, the
// collaboration pop-up or Join dialog, a dialog of the Workshop) that no
// pass has shown yet: it is asked for after a pass, by that pass's click or
// keys, begun hidden in the next while the toolkit measures it, and shown
// in the one after.
bool dialog_awaited(const EditorState& s) {
  const ShownDialogs& shown = s.shown_dialogs;
  if (s.leave_prompt && !shown.leave) return true;
  if (s.pending_join && !shown.join) return true;
  if (s.collab_invite_open && !shown.invite) return true;
  return s.view == EditorView::Workshop && code::workshop_dialog_asked(*s.code) && !shown.workshop;
}

bool any_pointer_button_held() {
  const ImGuiIO& io = ImGui::GetIO();
  return std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool down) { return down; });
}

}  // namespace

EditorHost::EditorHost(const shell::EditorLinkStart& link, EditorHostStart start) {
  state_->to_sim = link.to_sim;
  state_->engine_program = program_path();
  if (start.now) state_->now = std::move(start.now);
  state_->start_query_clocks();
  state_->load_editor_prefs();
  if (start.agent_host) state_->start_chat_session(std::move(start.agent_host));
  state_->workshop->debug_shared = std::move(start.debug_gate);
  state_->collab->project_changes = std::move(start.project_changes);
  if (start.open_workshop) state_->view = EditorView::Workshop;
}

EditorHost::~EditorHost() = default;

bool EditorHost::editing() const { return state_->editing; }
bool EditorHost::scene_view() const { return state_->view == EditorView::Scene; }
bool EditorHost::splitter_active() const { return state_->splitter_active; }
render::ShadingMode EditorHost::shading() const { return render::ShadingMode(uint8_t(state_->shading)); }
bool EditorHost::holds_escape() const {
  const EditorState& s = *state_;
  return s.gizmo_drag.has_value() || (s.editing && (s.collab_invite_open || s.pending_join || s.agent_takes_escape));
}
bool EditorHost::holds_keys() const {
  const EditorState& s = *state_;
  return s.editing && s.view == EditorView::Scene && s.agent_holds_keys;
}
bool EditorHost::game_plays() const { return state_->editing && state_->playing; }
bool EditorHost::game_hears_escape() const {
  const EditorState& s = *state_;
  return game_plays() && s.view == EditorView::Scene && !holds_escape() && !s.scene_search && !s.leave_prompt &&
         !(s.terrain_tool_active && s.project_has_terrain);
}
bool EditorHost::reduced_motion() const { return state_->prefs.reduced_motion; }
bool EditorHost::seam_pills() const { return state_->prefs.seam_pills; }
std::optional<float> EditorHost::ui_scale() const { return state_->prefs.ui_scale; }

void EditorHost::toggle_play() {
  if (state_->editing) run_waiting_actions_now(*state_);
  state_->toggle_play();
}

void EditorHost::set_gizmo_mode(uint8_t mode) {
  state_->gizmo_mode = static_cast<GizmoMode>(std::min<uint8_t>(mode, 2));
  state_->terrain_tool_active = false;
}

void EditorHost::poll_agent_chat() {
  ChatSession* chat = state_->chat.get();
  if (!chat) return;
  if (!chat->helper_running()) {
    chat_busy_seen_ = false;
    return;
  }
  const bool busy = chat->turn_running;
  // A turn that ended since the last poll leaves nothing of its own here yet.
  chat_busy_seen_ = busy;
  chat->poll_helper(ChatContext{state_->to_sim});
  // What the agent's calls changed counts as the scene's, kept or reverted.
  take_agent_changes(*state_);
  // A finished tool call of the agent may have changed the world.
  if (const uint64_t changes = chat->finished_calls; changes != chat_changes_seen_) {
    chat_changes_seen_ = changes;
    state_->refresh_list_now = state_->refresh_selection_now = state_->refresh_lighting_now = true;
  }
}

// The collaboration session's share of the frame, shown or not: a saved
// member session of the project resumes once its folder is known, and what
// peers changed makes the project's files read again and reaches the
// Workshop's open documents.
void EditorHost::step_collab() {
  EditorState& s = *state_;
  std::optional<std::filesystem::path> folder;
  if (s.project.root) folder = std::filesystem::path(*s.project.root);
  CollabFrame f = poll_collab_client(*s.collab, folder, s.collab_resume_checked, s.open_project);
  if (f.refresh_files) s.refresh_files_now = true;
  // A peer's file reaches an open document as the agent's writes do: read
  // again when it is untouched, marked where the peer changed it.
  for (PeerFileChange& p : f.peer_files) s.code->record_outside_write(peer_writer(p.peer, std::move(p.name)), p.path);
  // The Join dialog stays until the copy opened in its own editor.
  if (f.opened_copy) s.pending_join.reset();
  for (CollabNotice& n : f.notices) s.show_notice(std::move(n.text), n.error ? NoticeKind::Error : NoticeKind::Info);
  step_live_session(s, LiveClock::now());
}

void EditorHost::frame_services(const shell::EditorFrame& frame) {
  state_->view_camera = frame.camera;
  state_->dropped_files = frame.dropped_files;
  state_->follow_debug_pause(actions_);
  // The file dialog answers whether or not the Agent tab is shown.
  if (state_->chat) poll_file_dialog(*state_->chat);
  poll_agent_chat();
  poll_export_picker(*state_);
  drain_command_replies(*state_);
  step_collab();
  // The agent waits on its picks whether or not the editor is shown.
  settle_pending_picks(*state_);
  if (state_->editing) answer_game_requests(*state_);
  // The code workspace's replies wait in their slots while the Workshop is
  // hidden, unless the saves of the leave dialog's Save All are on the way.
  const bool leave_saves = state_->leave_prompt && state_->leave_prompt->saving;
  if (state_->editing && (state_->view == EditorView::Workshop || leave_saves))
    state_->code->pump(state_->code_sender());
  else
    state_->code->keep_text_aside();  // unsaved documents outlive a crash in every view
}

void EditorHost::keep_workshop_prefs() {
  EditorState& s = *state_;
  const code::CodePanelSizes sizes = s.code->panel_sizes();
  s.code_panel_sizes.code_explorer = sizes.code_explorer;
  s.code_panel_sizes.code_debug = sizes.code_debug;
  s.code_panel_sizes.code_problems = sizes.code_problems;
  if (std::optional<std::string> folder = std::exchange(s.code->folder_to_persist, std::nullopt)) {
    std::vector<std::string>& trusted = s.prefs.trusted_code_folders;
    if (std::find(trusted.begin(), trusted.end(), *folder) == trusted.end()) trusted.push_back(*folder);
    s.trusted_folders = trusted;
    s.save_editor_layout();
  }
}

void EditorHost::draw(const shell::EditorFrame& frame) {
  EditorState& s = *state_;
  // A press handled in this pass was made on the picture of the pass
  // before. One that lacked the gizmo only while a new selection's values
  // were on their way (a copy just made, an entity just picked) keeps the
  // gizmo shown before it, for a second at most: a press made meanwhile
  // was aimed at that.
  const bool keep_seen = !drawn_gizmo_ && gizmo_awaited_ && seen_gizmo_ && s.now() - seen_at_ < std::chrono::seconds(1);
  if (!keep_seen) {
    seen_gizmo_ = std::exchange(drawn_gizmo_, std::nullopt);
    seen_at_ = drawn_at_;
  }
  gizmo_awaited_ = false;
  s.splitter_active = false;
  s.stroke_held = false;
  s.scene_rect.reset();
  s.tool_palette_rect.reset();
  s.inspector_rect.reset();
  s.shown_dialogs = {};
  s.view_camera = frame.camera;
  s.window_rect = screen_rect(frame.window);
  s.frame_rings = frame.rings;
  s.window_maximized = frame.maximized;
  s.popup_was_open = frame.popup_was_open;
  const auto age = [](double seconds) {
    return std::chrono::duration_cast<EditorClock::duration>(std::chrono::duration<double>(seconds));
  };
  s.input_age = age(frame.input_age);
  s.primary_press_time = frame.primary_press_age ? std::optional(s.now() - age(*frame.primary_press_age)) : std::nullopt;
  s.code->input_age = s.input_age;
  s.pointer_path = frame.pointer_path;
  ui::set_ui_flag(ui::ui_flag_id(ui::kReducedMotionFlag), s.prefs.reduced_motion);
  ui::set_ui_flag(ui::ui_flag_id(ui::kSeamPillsFlag), s.prefs.seam_pills);
  if (!s.editing) {
    s.drawn_view.reset();
    return;
  }
  draw_editor_panels(s, actions_);
  if (s.view == EditorView::Scene) {
    drawn_gizmo_ = drawn_gizmo(s);
    drawn_at_ = s.now();
    gizmo_awaited_ = !drawn_gizmo_ && s.has_selection && !s.selection_snapshot;
  }
  keep_workshop_prefs();
  if (!any_pointer_button_held()) {
    PanelSizes live = s.code_panel_sizes;
    const PanelSizes docs = s.docs_panel_sizes();
    live.docs_nav = docs.docs_nav;
    live.docs_outline = docs.docs_outline;
    if (!(live == s.prefs.panels)) {
      s.prefs.panels = live;
      s.save_editor_layout();
    }
  }
}

void EditorHost::run_actions() {
  run_editor_actions(*state_, actions_);
  settle_play_session(*state_);
  step_leave_prompt(*state_);
}

bool EditorHost::may_leave() { return ask_before_leaving(*state_); }

shell::AwaitedPresses EditorHost::presses_awaited() const {
  const EditorState& s = *state_;
  shell::AwaitedPresses awaited;
  if (!s.editing) return awaited;
  // A click made before a dialog shows was meant for it (Save All, Don't
  // Save, Cancel): it would reach the world under it, and the dialog come
  // after and stay.
  awaited.everywhere = dialog_awaited(s);
  // A click on the inspector's "Loading..." was meant for the field that
  // shows once the record comes (the row clicked a moment before picked
  // the entity); the keys typed after it were meant for that field too.
  if (s.inspector_rect && inspector_awaits_record(s)) awaited.over.push_back(ui_rect(*s.inspector_rect));
  // So was one on the Workshop's "Loading files...", for the file's row:
  // until a frame has drawn the rows, whose list the toolkit points into
  // only from the frame after the one that made it.
  const bool workshop = s.view == EditorView::Workshop && s.drawn_view == EditorView::Workshop;
  if (workshop && s.workshop->explorer_loading) awaited.over.push_back(*s.workshop->explorer_loading);
  return awaited;
}

std::vector<shell::WindowAction> EditorHost::take_window_actions() { return std::exchange(state_->window_actions, {}); }

std::optional<ui::Rect> EditorHost::world_area() const {
  if (!state_->editing || !state_->scene_rect) return std::nullopt;
  return ui_rect(*state_->scene_rect);
}

std::optional<ui::Rect> EditorHost::world_corner_taken() const {
  if (!state_->editing || !state_->tool_palette_rect) return std::nullopt;
  return ui_rect(*state_->tool_palette_rect);
}

bool EditorHost::press_world(const shell::SeenFrame& seen, float x, float y, bool adds) {
  // The world is drawn over the whole window; the ray goes through it there.
  if (seen_gizmo_ && gizmo_press(*state_, *seen_gizmo_, x, y)) return true;
  if (seen_gizmo_ && press_on_seen_handles(*state_, *seen_gizmo_, x, y)) return true;
  pick_world(*state_, seen, x, y, adds);
  return false;
}

void EditorHost::answer_request(engine::AppRequest request) {
  handle_forwarded_command(*state_, std::move(request.request));
}

void EditorHost::agent_activity(const engine::ActivityNote& note) { handle_agent_activity(*state_, note); }

void EditorHost::report_problem(const std::string& text) { state_->show_notice(text, NoticeKind::Error); }

void EditorHost::before_leaving() { autosave_before_leaving(*state_); }

shell::EditorMaker editor_maker(EditorHostStart start) {
  return [start = std::move(start)](const shell::EditorLinkStart& link) -> std::unique_ptr<shell::EditorLink> {
    return std::make_unique<EditorHost>(link, start);
  };
}

}  // namespace hv::editor
