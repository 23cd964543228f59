#include "editor/actions/run_actions.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "code/view/workshop_view.h"
#include "code/workspace/kept_text.h"
#include "code/workspace/workspace.h"
#include "editor/actions/export_worker.h"
#include "editor/actions/leave.h"
#include "editor/collab/collab_client.h"
#include "editor/values/command_args.h"
#include "editor/values/file_names.h"
#include "editor/values/manifest_text.h"
#include "platform/os/output.h"
#include "platform/os/pickers.h"
#include "platform/threads/named.h"
#include "shell/app/editor_link.h"
#include "ui/kit/kit.h"

namespace hv::editor {

namespace {

// How long an action waits for the answers it needs.
constexpr std::chrono::seconds kActionWaitLimit{5};

std::string_view mode_word(GizmoMode mode) {
  switch (mode) {
    case GizmoMode::Rotate: return "Rotate";
    case GizmoMode::Scale: return "Scale";
    case GizmoMode::Move: break;
  }
  return "Move";
}

void remove_outliner_rows(EditorState& s, const std::vector<uint64_t>& ids) {
  std::erase_if(s.outliner_entities, [&](const EntitySummary& row) {
    return std::find(ids.begin(), ids.end(), row.id) != ids.end();
  });
}

void transform_group(EditorState& s, const std::vector<json::Value>& transforms) {
  HistoryEntry entry;
  std::string ids;
  size_t count = 0;
  for (const json::Value& t : transforms) {
    const std::optional<uint64_t> id = unsigned_member(t, "id");
    if (!id) continue;
    std::optional<json::Value> old;
    if (s.has_selection && *id == s.selected_id) {
      if (s.selection_base)
        old = transform_to_json(*id, s.selection_base->position, s.selection_base->rotation, s.selection_base->scale);
    } else {
      for (const SelectionEntry& e : s.multi_selection)
        if (e.id == *id && e.values) old = transform_values_of(*e.values);
    }
    if (!old) continue;
    const uint64_t hid = s.history.history_id(*id);
    entry.before.push_back(set_history_call(s.history, *id, transform_values_of(*old)));
    entry.after.push_back(set_history_call(s.history, *id, transform_values_of(t)));
    if (!ids.empty()) ids += ',';
    ids += std::to_string(hid);
    ++count;
  }
  entry.label = std::string(mode_word(s.gizmo_mode)) + " " + std::to_string(count) + " Entities";
  entry.merge_key = "group:" + ids;
  s.history.push(std::move(entry), s.now());
  ++s.edit_generation;
  for (const json::Value& t : transforms) {
    s.apply_edit_to_selection_caches(t);
    s.send_command({ReplyKind::Edit}, "set", t);
  }
}

void edit_lighting(EditorState& s, const json::Value& args) {
  if (s.world_settings && s.world_settings_base) {
    HistoryEntry entry;
    entry.label = "Edit lighting";
    entry.merge_key = "lighting:" + edit_key_list(args);
    entry.press = s.inspector_edit_press();
    entry.before.push_back(history_call(
        s.history, {"lighting", world_changes_json(*s.world_settings, *s.world_settings_base).value_or(json::Value::object())}));
    entry.after.push_back(history_call(s.history, {"lighting", args}));
    s.history.push(std::move(entry), s.now());
    ++s.edit_generation;
  }
  s.world_settings_base = s.world_settings;
  s.send_command({ReplyKind::Edit}, "lighting", args);
}

json::Value duplicate_description(const json::Value& values) {
  json::Value d = command_args_of(values);
  if (json::Value* name = d.find("name"); name && name->is_string() && !name->as_string().empty())
    *name = json::Value(std::string(name->as_string()) + " copy");
  if (json::Value* p = d.find("position"); p && p->is_array() && p->size() == 3 && (*p)[0].is_number() &&
                                           (*p)[1].is_number() && (*p)[2].is_number())
    (*p)[0] = json::Value((*p)[0].as_double() + 1);
  return d;
}

void duplicate(EditorState& s) {
  if (!s.multi_selection.empty()) {
    auto values = s.selection_values();
    if (!values) return s.show_notice("Still reading the selection", NoticeKind::Info);
    DuplicateBatch batch;
    for (const auto& [id, v] : *values) batch.sources.push_back(duplicate_description(v));
    batch.expected = batch.sources.size();
    s.duplicate_batch = batch;
    for (size_t i = 0; i < batch.sources.size(); ++i)
      s.send_command({ReplyKind::DuplicateSpawn, 0, i}, "spawn", batch.sources[i]);
    return;
  }
  if (!s.has_selection || !s.selected_json) return;
  json::Value description = duplicate_description(*s.selected_json);
  s.pending_spawn = PendingSpawn{description, "Duplicate"};
  s.send_command({ReplyKind::Spawn}, "spawn", std::move(description));
}

void delete_selection(EditorState& s) {
  if (!s.multi_selection.empty()) {
    auto values = s.selection_values();
    if (!values) return s.show_notice("Still reading the selection", NoticeKind::Info);
    // In the scene's order, so that an undo, which brings them back after
    // the rest, keeps them in the order they had among themselves.
    const auto row_of = [&](uint64_t id) {
      const auto at = std::find_if(s.outliner_entities.begin(), s.outliner_entities.end(),
                                   [&](const EntitySummary& row) { return row.id == id; });
      return at - s.outliner_entities.begin();
    };
    std::stable_sort(values->begin(), values->end(),
                     [&](const auto& a, const auto& b) { return row_of(a.first) < row_of(b.first); });
    HistoryEntry entry;
    entry.label = "Delete " + std::to_string(values->size()) + " Entities";
    json::Value ids = json::Value::array();
    std::vector<uint64_t> removed;
    for (const auto& [id, v] : *values) {
      const engine::CommandCall removal{"remove", id_object(id)};
      if (std::optional<HistoryCall> undo = inverse_history_call(s.history, removal, json::Value(), &v))
        entry.before.push_back(std::move(*undo));
      entry.after.push_back(history_call(s.history, removal));
      ids.push_back(id);
      removed.push_back(id);
    }
    s.history.push(std::move(entry), s.now());
    json::Value args = json::Value::object();
    args.set("ids", std::move(ids));
    s.send_command({ReplyKind::Remove}, "remove", std::move(args));
    remove_outliner_rows(s, removed);
    s.select_entity(false, 0);
    return;
  }
  if (!s.has_selection) return;
  const uint64_t id = s.selected_id;
  if (s.selected_json)
    if (std::optional<HistoryEntry> entry = delete_history_entry(s, id, *s.selected_json))
      s.history.push(std::move(*entry), s.now());
  s.send_command({ReplyKind::Remove}, "remove", id_object(id));
  remove_outliner_rows(s, {id});
  s.select_entity(false, 0);
}

void undo_or_redo(EditorState& s, bool redo) {
  // A gizmo, a brush stroke or an inspector widget still held is a step
  // being made: undo and redo wait for its end, so that its entry keeps the
  // values from before it and the redo list what was undone. (A stroke's
  // dabs after an undo would make a step of the game's with no entry here.)
  if (s.gizmo_drag || s.inspector_editing || s.stroke_held) return;
  if (s.has_pending(ReplyKind::Respawn)) return s.show_notice("Still undoing the last step", NoticeKind::Info);
  std::vector<HistoryEntry>& from = redo ? s.history.redo : s.history.entries;
  std::vector<HistoryEntry>& to = redo ? s.history.entries : s.history.redo;
  if (from.empty()) return;
  ++s.history.change_count;
  s.history.last_push.reset();
  HistoryEntry entry = std::move(from.back());
  from.pop_back();
  std::vector<std::pair<engine::CommandCall, std::optional<uint64_t>>> commands;
  for (const HistoryCall& c : redo ? entry.after : entry.before)
    commands.emplace_back(replay_call(s.history, c), c.brings_back);
  const std::string label = entry.label;
  to.push_back(std::move(entry));
  ++s.edit_generation;
  uint8_t respawn = 0;
  for (auto& [call, brings_back] : commands) {
    if (brings_back)
      s.send_command({ReplyKind::Respawn, std::exchange(respawn, kJoinsSelection), *brings_back}, call.command,
                     std::move(call.args));
    else
      s.send_command({ReplyKind::Edit}, call.command, std::move(call.args));
  }
  s.refresh_selection_now = s.has_selection;
  for (SelectionEntry& e : s.multi_selection) e.values.reset();
  s.refresh_lighting_now = s.refresh_list_now = true;
  s.show_notice((redo ? "Redid " : "Undid ") + label, NoticeKind::Info);
}

void cancel_drag(EditorState& s, const action::CancelDrag& a) {
  if (s.history.change_count != a.history_mark) {
    if (!s.history.entries.empty()) s.history.entries.pop_back();
    s.history.change_count = a.history_mark;
  }
  s.history.last_push.reset();
  if (a.restore) {
    ++s.edit_generation;
    if (s.selected_json) apply_edit_to_cached_values(*s.selected_json, *a.restore);
    s.selection_base = s.selection_snapshot;
    s.send_command({ReplyKind::Edit}, "set", *a.restore);
  }
  for (const json::Value& t : a.members) {
    s.apply_edit_to_selection_caches(t);
    s.send_command({ReplyKind::Edit}, "set", t);
  }
}

void autosave(EditorState& s, std::string_view what, ReplyKind kind) {
  s.autosave_offer.reset();
  s.autosave_offer_set_aside = false;
  json::Value args = json::Value::object();
  args.set("action", what);
  // Edits set aside on offer are named, so that the game works on that file.
  if (s.autosave_offer_path) args.set("path", *std::exchange(s.autosave_offer_path, std::nullopt));
  s.send_command({kind}, "autosave", std::move(args));
}

void set_visibility(EditorState& s, const std::vector<std::pair<uint64_t, bool>>& entities) {
  HistoryEntry entry;
  bool hides = false;
  for (const auto& [id, visible] : entities) {
    json::Value before = json::Value::object(), after = json::Value::object();
    before.set("visible", !visible);
    after.set("visible", visible);
    entry.before.push_back(set_history_call(s.history, id, std::move(before)));
    entry.after.push_back(set_history_call(s.history, id, std::move(after)));
    hides = hides || !visible;
  }
  entry.label = hides ? "Hide" : "Show";
  s.history.push(std::move(entry), s.now());
  ++s.edit_generation;
  for (const auto& [id, visible] : entities) {
    for (EntitySummary& row : s.outliner_entities)
      if (row.id == id) row.visible = visible;
    json::Value args = id_object(id);
    args.set("visible", visible);
    if (s.has_selection && id == s.selected_id) {
      if (s.selection_snapshot) s.selection_snapshot->visible = visible;
      if (s.selection_base) s.selection_base->visible = visible;
      if (s.selected_json) apply_edit_to_cached_values(*s.selected_json, args);
    } else {
      for (SelectionEntry& e : s.multi_selection)
        if (e.id == id && e.values) apply_edit_to_cached_values(*e.values, args);
    }
    s.send_command({ReplyKind::Edit}, "set", std::move(args));
  }
}

void write_game_json(EditorState& s, const std::string& text) {
  if (s.scene_unsaved()) return s.show_notice("Save the scene first", NoticeKind::Error);
  check_and_write_game_json(s, text, false);
}

void export_game(EditorState& s) {
  if (s.export_result || s.export_picker) return;
  if (s.scene_unsaved() || (s.project_settings && project_settings_changed(*s.project_settings)))
    return s.show_notice("Save first: the export reads the files on disk", NoticeKind::Error);
  if (!s.project.root) return s.show_notice("The game folder is not known yet", NoticeKind::Error);
  if (!s.engine_program) return s.show_notice("Cannot find the engine's exe", NoticeKind::Error);
  Result<FolderPicker> picker = FolderPicker::open("Export Game To");
  if (!picker) return s.show_notice("The folder picker did not open: " + picker.error().message, NoticeKind::Error);
  s.export_picker.emplace(std::move(*picker));
}

void terrain_stroke(EditorState& s, const action::TerrainStroke& a) {
  const json::Value* apply = a.args.is_object() ? a.args.find("apply") : nullptr;
  const bool applied = apply && apply->is_bool() && apply->as_bool();
  // A preview waits for the last one's answer; a stroke's dabs always go,
  // or the ground would miss what the hand did.
  if (!applied && s.has_pending(ReplyKind::Brush)) return;
  ReplyTag tag{ReplyKind::Brush};
  if (applied) {
    // Never back: the input of a frame may read as made before the last's.
    s.last_stroke_time = s.last_stroke_time ? std::max(*s.last_stroke_time, s.input_time()) : s.input_time();
    const std::optional<uint64_t> stroke = unsigned_member(a.args, "stroke");
    s.terrain.pending_stroke =
        stroke ? std::optional(TerrainStatus::Stroke{*stroke, a.command == "paint"}) : std::nullopt;
    // Each answer names its stroke, however many are on their way.
    if (stroke) tag = {ReplyKind::Brush, uint8_t(a.command == "paint" ? kPaintedStroke : kSculptedStroke), *stroke};
  }
  for (const json::Value& dab : a.path) s.send_command(tag, a.command, dab);
  s.send_command(tag, a.command, a.args);
}

void new_script(EditorState& s, uint64_t entity) {
  json::Value args = json::Value::object();
  args.set("path", new_script_path(s, entity));
  args.set("source", kNewScriptSource);
  args.set("new", true);
  s.send_command({ReplyKind::NewScript, 0, entity}, "script", std::move(args));
}

bool same_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct Runner {
  EditorState& s;
  void operator()(const action::SelectOnly& a) { s.select_entity(true, a.id); }
  void operator()(const action::ToggleSelected& a) { s.toggle_selected(a.id); }
  void operator()(const action::EditEntity& a) { s.apply_entity_edit(a.args); }
  void operator()(const action::TransformGroup& a) { transform_group(s, a.transforms); }
  void operator()(const action::EditLighting& a) { edit_lighting(s, a.args); }
  void operator()(const action::TogglePlaying&) {
    s.playing = !s.playing;
    s.pause_game(!s.playing);
    if (!s.playing)
      for (SelectionEntry& e : s.multi_selection) e.values.reset();
  }
  // The program ends as by the title bar's Close: the frame loop writes the
  // autosave and ends the simulation after it.
  void operator()(const action::CloseEditor&) {
    if (ask_before_leaving(s)) s.window_actions.push_back(shell::WindowAction::Close);
  }
  void operator()(const action::NoOp&) {}
  void operator()(const action::SaveScene&) {
    // What play changed is never the scene: the file takes the edited world,
    // which a stop puts back before this runs (`run_in_order`).
    if (s.playing || s.history_at_play) return s.show_notice("Pause the game to save the scene", NoticeKind::Info);
    s.send_command({ReplyKind::SaveScene, 0, s.scene_change_count()}, "save_scene", json::Value::object());
  }
  void operator()(const action::Duplicate&) { duplicate(s); }
  void operator()(const action::Delete&) { delete_selection(s); }
  void operator()(const action::Undo&) { undo_or_redo(s, false); }
  void operator()(const action::Redo&) { undo_or_redo(s, true); }
  void operator()(const action::CancelDrag& a) { cancel_drag(s, a); }
  void operator()(const action::RestoreAutosave&) { autosave(s, "restore", ReplyKind::AutosaveRestore); }
  void operator()(const action::DiscardAutosave&) { autosave(s, "discard", ReplyKind::AutosaveSave); }
  void operator()(const action::AddEntity& a) {
    s.pending_spawn = PendingSpawn{a.description, a.label};
    s.send_command({ReplyKind::Spawn}, "spawn", a.description);
  }
  void operator()(const action::MoveCamera& a) { s.send_command({ReplyKind::Camera}, "camera", a.args); }
  void operator()(const action::SetVisibility& a) { set_visibility(s, a.entities); }
  void operator()(const action::ToggleVisibility&) {
    if (!s.has_selection || !s.selection_snapshot) return;
    const bool visible = !s.selection_snapshot->visible;
    std::vector<std::pair<uint64_t, bool>> entities{{s.selected_id, visible}};
    for (const SelectionEntry& e : s.multi_selection) entities.emplace_back(e.id, visible);
    set_visibility(s, entities);
  }
  void operator()(const action::SetMaterial& a) {
    // Another entity selected since the click takes nothing of it.
    if (!s.has_selection || s.selected_id != a.id) return;
    if (!s.selection_snapshot || !s.selection_base) return s.show_notice("Still reading the selection", NoticeKind::Info);
    s.selection_snapshot->material = a.material;
    if (std::optional<json::Value> changes = entity_changes_json(*s.selection_base, *s.selection_snapshot))
      s.apply_entity_edit(std::move(*changes));
  }
  void operator()(const action::OpenInWorkshop& a) {
    s.view = EditorView::Workshop;
    s.code->requests.push_back(code::request::OpenFile{a.path, a.line});
  }
  void operator()(const action::ClearErrors&) {
    s.error_lines.clear();
    s.errors_seen = 0;
    json::Value args = json::Value::object();
    args.set("clear", true);
    s.send_command({ReplyKind::Errors}, "errors", std::move(args));
  }
  void operator()(const action::WriteGameJson& a) { write_game_json(s, a.text); }
  void operator()(const action::ProjectSettingsSaved&) {
    if (s.project_settings) mark_project_settings_saved(*s.project_settings);
  }
  void operator()(const action::CloseProjectSettings&) {
    s.project_settings.reset();
    s.project_settings_error.reset();
  }
  void operator()(const action::ExportGame&) { export_game(s); }
  void operator()(const action::OpenCollabInvite&) { s.collab_invite_open = true; }
  void operator()(const action::OpenJoinDialog&) {
    if (s.pending_join) return;
    s.pending_join = JoinRequest{"", s.collab->display_name};
    // Its Invite field takes the keyboard as it opens.
    ui::hold_typing_for_field();
  }
  void operator()(const action::TerrainStroke& a) { terrain_stroke(s, a); }
  void operator()(const action::PrefabCommand& a) { s.send_command({ReplyKind::Prefab}, "prefab", a.args); }
  void operator()(const action::NewScript& a) { new_script(s, a.entity); }
  void operator()(const action::Window& a) {
    if (a.action > uint8_t(shell::WindowAction::Close)) return;
    const auto window = static_cast<shell::WindowAction>(a.action);
    // The close waits for the person's answer while work is unsaved.
    if (window == shell::WindowAction::Close && !ask_before_leaving(s)) return;
    s.window_actions.push_back(window);
  }
  void operator()(const action::Leave& a) { answer_leave_prompt(s, a); }
};

// Whether the action acts on something whose answer is still due: the
// selection's values (a row clicked a moment ago), the entity a spawn is
// about to select, a step of the history that a spawn or an undo has yet
// to complete, or (for a save) a change counted when its answer comes. A Ctrl+D or Delete pressed, or a material picked, right
// after a click then acts on what was clicked, and is undoable, however slow
// the frames.
bool waits_for_answers(const EditorState& s, const EditorAction& a) {
  const bool spawning = s.has_pending(ReplyKind::Spawn) || s.has_pending(ReplyKind::DuplicateSpawn);
  if (std::holds_alternative<action::Duplicate>(a) || std::holds_alternative<action::Delete>(a))
    return spawning || (s.has_selection && !s.selection_values());
  if (std::holds_alternative<action::ToggleVisibility>(a)) return spawning || (s.has_selection && !s.selection_snapshot);
  if (const auto* material = std::get_if<action::SetMaterial>(&a))
    return s.has_selection && s.selected_id == material->id && !s.selection_snapshot;
  // A stroke's last dabs, sent in the frame of its release, are in its step
  // once answered: an undo then takes the whole stroke back. While the
  // stroke is held, it does not wait but is let go of (`undo_or_redo`).
  if (std::holds_alternative<action::Undo>(a) || std::holds_alternative<action::Redo>(a))
    return spawning || s.has_pending(ReplyKind::Respawn) || (s.terrain.pending_stroke && !s.stroke_held);
  // A save marks saved the changes counted when it goes; those whose count
  // comes with their answer (a spawn, a copy, a stroke, a prefab, an undo's
  // respawn) are in the file it writes, so it waits for them to be counted.
  if (std::holds_alternative<action::SaveScene>(a))
    return std::any_of(s.pending_requests.begin(), s.pending_requests.end(),
                       [](const PendingReply& p) { return answer_counts_change(p.tag); });
  return false;
}

// Runs the waiting actions and then the frame's own, in their order. One
// that must wait holds back everything after it, so nothing overtakes it.
// Past kActionWaitLimit, or with `now`, it runs as things stand, which says
// what is still missing where that matters.
void run_in_order(EditorState& s, ActionQueue taken, bool now = false) {
  ActionQueue queue = std::move(s.waiting_actions);
  s.waiting_actions.clear();
  std::move(taken.begin(), taken.end(), std::back_inserter(queue));
  for (size_t i = 0; i < queue.size(); ++i) {
    if (!now && waits_for_answers(s, queue[i])) {
      if (!s.actions_waiting_since) s.actions_waiting_since = s.now();
      if (s.now() - *s.actions_waiting_since < kActionWaitLimit) {
        s.waiting_actions.assign(std::make_move_iterator(queue.begin() + std::ptrdiff_t(i)),
                                 std::make_move_iterator(queue.end()));
        return;
      }
    }
    s.actions_waiting_since.reset();
    // A stop of play asked for before the action (F2 in the frame's keys,
    // the Pause button among its actions) puts the edited world back
    // first: what follows it in the frame, a save above all, acts on the
    // world the person came back to, not on the one play made.
    if (s.world_in_edit_mode()) end_play_session(s);
    std::visit(Runner{s}, queue[i]);
  }
}

}  // namespace

void check_and_write_game_json(EditorState& s, const std::string& text, bool leaving) {
  // The text is built on the file as the form read it: another program may
  // have changed the file since, so it is read again first.
  s.game_json_to_write = text;
  json::Value args = json::Value::object();
  args.set("path", "game.json");
  s.send_command({ReplyKind::ReadGameJson, kChecksBeforeWrite, leaving ? kLeavingSave : 0}, "read_file",
                 std::move(args));
}

void poll_export_picker(EditorState& s) {
  if (!s.export_picker) return;
  std::optional<std::optional<std::filesystem::path>> answer = s.export_picker->poll();
  if (!answer) return;
  s.export_picker.reset();
  if (!*answer || !s.project.root || !s.engine_program) return;
  const std::filesystem::path out = **answer / export_name(s);
  s.export_output = out.string();
  s.export_report.reset();
  auto channel = std::make_shared<Channel<ExportOutcome>>();
  s.export_result = channel;
  ExportJob job{*s.engine_program, *s.project.root, out, channel};
  try {
    spawn_named("halvern-export", [job = std::move(job)]() mutable {
      std::shared_ptr<Channel<ExportOutcome>> reply = job.reply;
      export_worker(std::move(job));
      reply->close();
    }).detach();
  } catch (const std::system_error& e) {
    // The outcome says it: the pump reads a closed channel as no report.
    channel->close();
    err_line(std::string("The export thread did not start: ") + e.what());
  }
}

void run_editor_actions(EditorState& state, ActionQueue& actions) {
  // The Workshop saves no file that would load over the scene's unsaved changes.
  state.code->unsaved_scene = state.scene_unsaved() ? state.project.scene : std::nullopt;
  ActionQueue taken = std::move(actions);
  actions.clear();
  run_in_order(state, std::move(taken));
  // Then the code workspace's requests of the frame, in their order.
  if (state.editing) state.code->apply_requests(state.code_sender());
  // What is typed before that field has the keyboard waits for it, rather
  // than going into the document; only while the Workshop shows it.
  if (state.editing && state.view == EditorView::Workshop && state.code->field_focus_pending())
    ui::hold_typing_for_field();
}

void run_waiting_actions_now(EditorState& state) {
  if (!state.waiting_actions.empty()) run_in_order(state, {}, true);
}

namespace {

// The project tab's unsaved form is kept as unsaved edits of game.json, so
// that the Workshop brings it back at the next start as it does its own
// documents; not where the Workshop holds unsaved edits of game.json too:
// those are kept in that place.
void keep_project_tab_form(const EditorState& s, const std::filesystem::path& root) {
  if (!s.project_settings) return;
  const std::optional<std::string> text = game_json_text(*s.project_settings);
  if (!text) return;
  const auto& documents = s.code->documents;
  if (std::any_of(documents.begin(), documents.end(),
                  [](const code::CodeDocument& d) { return d.dirty && d.path == "game.json"; }))
    return err_line("game.json: the project tab's unsaved changes are not kept; the Workshop's unsaved edits of "
                    "the file are");
  if (Status kept = code::keep_file_text(root, "game.json", *text, s.project_settings->file_text); !kept)
    err_line("game.json: the project tab's unsaved changes could not be kept: " + kept.error().message);
}

}  // namespace

void autosave_before_leaving(EditorState& s, std::chrono::milliseconds wait) {
  // Ended from outside, without the close's question, the Workshop's unsaved
  // documents and the project tab's form are kept for their next opening;
  // after Don't Save, none is.
  if (s.project.root) {
    if (s.leave_agreed) {
      code::drop_kept_text(s.code->documents, *s.project.root);
    } else {
      for (const std::string& failure : code::keep_unsaved_text(s.code->documents, *s.project.root)) err_line(failure);
      keep_project_tab_form(s, *s.project.root);
    }
  }
  if (!s.to_sim) return;
  // The program ends: a script stopped at a breakpoint is let go for good,
  // so that the game answers.
  if (s.workshop->debug_shared) s.workshop->debug_shared->release();
  // The autosave holds the edited world, not the one a play session made.
  end_play_session(s);
  // An autosave still on offer is not written over: the game sets it aside,
  // its land with it, and the next start offers it after this run's edits.
  if (!s.scene_unsaved()) return;
  json::Value args = json::Value::object();
  args.set("action", "save");
  auto [request, reply] = engine::CommandRequest::make("autosave", std::move(args));
  s.send_message(engine::app::Command{std::move(request)});
  std::optional<json::Value> answer = reply.recv_until(EditorClock::now() + wait);
  if (!answer) return;
  const json::Value* ok = answer->find("ok");
  if (ok && ok->is_bool() && ok->as_bool()) {
    s.autosaved_change_count = s.scene_change_count();
    return;
  }
  err_line("Autosave failed: " + json::string_member(*answer, "error", "the command failed"));
}

std::string new_script_path(const EditorState& s, uint64_t entity) {
  std::string name;
  if (s.selection_snapshot && s.selection_snapshot->id == entity) {
    name = s.selection_snapshot->name;
  } else {
    for (const EntitySummary& row : s.outliner_entities)
      if (row.id == entity) name = row.name;
  }
  const std::string stem = script_stem(name);
  const auto taken = [&](const std::string& path) {
    return std::any_of(s.project_lists.scripts.begin(), s.project_lists.scripts.end(),
                       [&](const std::string& file) { return same_ascii_case(file, path); });
  };
  std::string path = "scripts/" + stem + ".luau";
  for (int n = 2; taken(path); ++n) path = "scripts/" + stem + "_" + std::to_string(n) + ".luau";
  return path;
}

std::string export_name(const EditorState& s) {
  std::string name;
  if (s.project_settings) name = clean_file_name(s.project_settings->texts[0]);
  if (name.empty() && s.project.title) name = clean_file_name(*s.project.title);
  if (name.empty() && s.project.root) {
    std::filesystem::path folder(*s.project.root);
    if (!folder.has_filename()) folder = folder.parent_path();  // "/games/space/"
    name = clean_file_name(folder.filename().string());
  }
  return name.empty() ? "Game" : name;
}

}  // namespace hv::editor
