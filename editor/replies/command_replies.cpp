#include "editor/replies/command_replies.h"

#include <algorithm>

#include "editor/values/command_args.h"
#include "editor/values/file_names.h"
#include "editor/values/manifest_text.h"

namespace hv::editor {

namespace {

void take_export_outcome(EditorState& s) {
  if (!s.export_result) return;
  std::optional<ExportOutcome> outcome = s.export_result->try_recv();
  if (!outcome) {
    if (!s.export_result->closed()) return;
    s.export_result.reset();
    s.show_notice("Export failed", NoticeKind::Error);
    s.export_report = ExportReport{"The export stopped without a report", true};
    return;
  }
  s.export_result.reset();
  if (!outcome->done) {
    s.show_notice("Export failed", NoticeKind::Error);
    s.export_report = ExportReport{outcome->text, true};
    return;
  }
  std::string first = outcome->text.substr(0, outcome->text.find('\n'));
  if (!first.empty() && first.back() == '\r' && outcome->text.size() > first.size()) first.pop_back();
  s.show_notice(outcome->text.empty() ? "Exported" : first, NoticeKind::Info);
  s.export_report = ExportReport{outcome->text, false};
}

std::optional<uint64_t> result_id(const json::Value& result) { return unsigned_member(result, "id"); }

// The land's own entities (its tiles, water, scattered copies) come and go
// with the terrain and are no one's to edit: one that got into the
// selection (an agent's select by id) leaves it again.
bool drops_terrain_made(EditorState& s, uint64_t id, const json::Value& values) {
  const json::Value* terra = values.is_object() ? values.find("terra") : nullptr;
  if (!terra || !terra->is_bool() || !terra->as_bool()) return false;
  s.show_notice("Entity " + std::to_string(id) + " is part of the terrain: shape the land with the terrain tools",
                NoticeKind::Info);
  return true;
}

std::optional<std::string> nonempty_text(const json::Value& result, std::string_view key) {
  const json::Value* v = result.is_object() ? result.find(key) : nullptr;
  if (!v || !v->is_string() || v->as_string().empty()) return std::nullopt;
  return std::string(v->as_string());
}

void read_lighting(EditorState& s, const json::Value& result) {
  std::optional<WorldSettings> read = world_settings_from_json(result);
  if (!read) return;
  if (s.world_settings && s.inspector_editing) return;
  s.world_settings = *read;
  s.world_settings_base = std::move(*read);
}

void read_brush(EditorState& s, const ReplyTag& tag, const json::Value& result) {
  TerrainStatus& t = s.terrain;
  if (tag.flag == kSculptedStroke || tag.flag == kPaintedStroke) {
    // The stroke's first dab the game applied makes its step.
    if (t.pending_stroke && t.pending_stroke->number == tag.id && !s.has_pending_tag(tag)) t.pending_stroke.reset();
    const json::Value* applied = result.is_object() ? result.find("applied") : nullptr;
    if (applied && applied->is_bool() && applied->as_bool() && t.last_recorded_stroke != tag.id) {
      t.last_recorded_stroke = tag.id;
      s.history.push(terrain_history_step(tag.id, tag.flag == kPaintedStroke), s.now());
    }
  }
  const json::Value* ring = result.is_object() ? result.find("ring") : nullptr;
  t.brush_ring = ring && ring->is_array() ? vec3_items(*ring) : std::vector<Vec3f>{};
  read_terrain_marks(result, t);
}

void read_game_json(EditorState& s, const json::Value& result) {
  Result<GameSettingsForm> form =
      game_settings_form_from_text(json::string_member(result, "text"), s.project_lists);
  if (!form) {
    s.project_settings_error = form.error().message;
    return;
  }
  s.project_settings = std::move(*form);
}

// The form's save, once game.json was read again (`read`: its answer, none
// when it could not be read): written when the file is as the form read it.
// Else the file's new values come into the form around the user's edits;
// the user saves again, or, leaving, the form is written so at once.
void write_checked_game_json(EditorState& s, const json::Value* read, bool leaving) {
  std::optional<std::string> text = std::exchange(s.game_json_to_write, std::nullopt);
  if (!text) return;
  if (read && s.project_settings) {
    Result<GameSettingsForm> disk = game_settings_form_from_text(json::string_member(*read, "text"), s.project_lists);
    if (disk && !(disk->parsed == s.project_settings->parsed)) {
      take_values_from_disk(*s.project_settings, *disk);
      if (!leaving)
        return s.show_notice("game.json changed on disk: the form has its new values and your changes; save again",
                             NoticeKind::Error);
      text = game_json_text(*s.project_settings);
      if (!text) return;
    }
  }
  json::Value args = json::Value::object();
  args.set("path", "game.json");
  args.set("text", std::move(*text));
  s.send_command({ReplyKind::WriteGameJson}, "write_file", std::move(args));
}

// Edits the game set aside beside the autosave, which an answer names as
// "kept_aside", are offered once nothing else is on offer, so that none is
// left unseen; `say` adds a notice that names their file.
void offer_set_aside_edits(EditorState& s, const json::Value& r, bool say) {
  const json::Value* aside = r.is_object() ? r.find("kept_aside") : nullptr;
  if (s.autosave_offer || !aside || !aside->is_object()) return;
  const std::string path = json::string_member(*aside, "path");
  if (path.empty()) return;
  const std::optional<uint64_t> time = unsigned_member(*aside, "time");
  s.autosave_offer = time ? utc_time_text(*time) : "an earlier session";
  s.autosave_offer_path = path;
  // The autosave itself holds no offer: a later autosave may write it.
  s.autosave_offer_set_aside = true;
  if (say) s.show_notice("Edits set aside in " + path + " are on offer", NoticeKind::Info);
}

std::string prefab_notice(const json::Value& result) {
  std::string name = "the prefab";
  if (const json::Value* p = result.is_object() ? result.find("prefab") : nullptr; p && p->is_string())
    name = std::string(p->as_string());
  else if (const json::Value* u = result.is_object() ? result.find("unlinked") : nullptr; u && u->is_string())
    name = std::string(u->as_string());
  if (result.is_object() && result.contains("unlinked")) return "Unlinked from " + name;
  if (result.is_object() && result.contains("kept")) return "Reverted to " + name;
  if (const json::Value* path = result.is_object() ? result.find("path") : nullptr; path && path->is_string())
    return "Saved " + std::string(path->as_string());
  return "No overrides to apply to " + name;
}

void succeed(EditorState& s, const ReplyTag& tag, const json::Value& r) {
  switch (tag.kind) {
    case ReplyKind::EntityList: {
      // A world replaced under a live session (an autosave restored, the
      // scene loaded again) starts the session's synchronisation again.
      if (const std::optional<uint64_t> generation = unsigned_member(r, "generation")) {
        if (s.collab->live) s.collab->live->note_generation(*generation, LiveClock::now());
        // The scene the title bar and the close prompt name may be another now.
        if (s.world_generation && *s.world_generation != *generation && !s.has_pending(ReplyKind::Project))
          s.send_command({ReplyKind::Project}, "project", json::Value::object());
        s.world_generation = generation;
      }
      const json::Value* entities = r.is_object() ? r.find("entities") : nullptr;
      s.outliner_entities = entities ? entity_summary_from_json(*entities) : std::vector<EntitySummary>{};
      s.entity_total = unsigned_member(r, "total").value_or(s.outliner_entities.size());
      s.entity_list_received = true;
      return;
    }
    case ReplyKind::Selection: {
      if (!s.has_selection || s.selected_id != tag.id) return;
      if (drops_terrain_made(s, tag.id, r)) return s.toggle_selected(tag.id);
      std::optional<EntitySnapshot> snapshot = entity_snapshot_from_json(r);
      if (!snapshot) return;
      // While a field is being edited, only what the person left alone
      // follows the world: another's change of X while they type Z.
      if (s.selection_snapshot && s.selection_base && s.inspector_editing)
        return take_values_left_alone(*s.selection_base, *s.selection_snapshot, *snapshot);
      s.selected_json = r;
      s.selection_snapshot = *snapshot;
      s.selection_base = std::move(*snapshot);
      return;
    }
    case ReplyKind::Lighting: return read_lighting(s, r);
    case ReplyKind::TerrainStatus:
      read_terrain_status(r, s.terrain);
      // The toolbar's brushes, the palette's rows and the brush itself follow it.
      s.project_has_terrain = s.terrain.present;
      return;
    case ReplyKind::Edit: return;
    case ReplyKind::SaveScene: {
      s.last_save_time = s.now();
      // What the file holds: the changes counted when the save went (it
      // waited for those counted by their answers), not one the person made
      // while it was on its way.
      s.saved_change_count = tag.id;
      s.terrain.edited = s.terrain.painted = false;
      const json::Value* path = r.is_object() ? r.find("path") : nullptr;
      s.show_notice("Saved " + (path && path->is_string() ? std::string(path->as_string()) : "the scene file"),
                    NoticeKind::Info);
      if (path && path->is_string()) s.code->written_elsewhere(path->as_string());
      return;
    }
    case ReplyKind::Spawn: {
      s.refresh_list_now = true;
      const std::optional<uint64_t> id = result_id(r);
      if (!id) return;
      if (std::optional<PendingSpawn> spawn = std::exchange(s.pending_spawn, std::nullopt))
        if (std::optional<HistoryEntry> entry = spawn_history_step(s, spawn->label, *id, spawn->description))
          s.history.push(std::move(*entry), s.now());
      s.select_entity(true, *id);
      return;
    }
    case ReplyKind::SelectionMember:
      if (drops_terrain_made(s, tag.id, r))
        return (void)std::erase_if(s.multi_selection, [&](const SelectionEntry& e) { return e.id == tag.id; });
      for (SelectionEntry& e : s.multi_selection)
        if (e.id == tag.id) e.values = r;
      return;
    case ReplyKind::DuplicateSpawn: {
      s.refresh_list_now = true;
      const std::optional<uint64_t> id = result_id(r);
      finish_duplicate(s, id ? std::optional(std::pair{size_t(tag.id), *id}) : std::nullopt);
      return;
    }
    case ReplyKind::Remove:
      s.refresh_list_now = true;
      s.show_notice("Deleted", NoticeKind::Info);
      return;
    case ReplyKind::Camera: return;
    case ReplyKind::Info: {
      if (const json::Value* hw = r.is_object() ? r.find("hardware") : nullptr; hw && hw->is_object())
        if (const json::Value* gpu = hw->find("gpu"); gpu && gpu->is_string()) s.gpu_name = std::string(gpu->as_string());
      if (const json::Value* meshes = r.is_object() ? r.find("meshes") : nullptr) {
        std::vector<std::string> names = name_list(*meshes);
        if (!names.empty()) s.mesh_names = std::move(names);
      }
      return;
    }
    case ReplyKind::Materials: {
      const json::Value* list = r.is_object() ? r.find("materials") : nullptr;
      s.material_names = list ? name_list(*list) : std::vector<std::string>{};
      return;
    }
    case ReplyKind::Errors:
      s.error_lines = name_list(r);
      s.selected_error = std::min(s.selected_error, s.error_lines.size());
      return;
    case ReplyKind::Log: s.log_lines = name_list(r); return;
    case ReplyKind::Respawn: {
      s.refresh_list_now = true;
      const std::optional<uint64_t> id = result_id(r);
      if (!id) return;
      s.history.entity_came_back(tag.id, *id);
      // The entities one step brings back are selected together.
      if (tag.flag == kJoinsSelection)
        s.add_to_selection(*id);
      else
        s.select_entity(true, *id);
      return;
    }
    case ReplyKind::AutosaveSave: {
      s.autosave_time = s.now();
      if (const std::string written = json::string_member(r, "path"); !written.empty()) s.autosave_path = written;
      // A discard ended the offer: the next edits set aside come on offer.
      offer_set_aside_edits(s, r, true);
      // The autosave that was on offer went beside the new one, and is
      // still what the band's Restore and Discard work on.
      const std::string aside = json::string_member(r, "set_aside");
      if (aside.empty()) return;
      if (s.autosave_offer) s.autosave_offer_set_aside = true;
      s.show_notice("The earlier edits are kept in " + aside + "; the autosave now holds your latest edits",
                    NoticeKind::Info);
      return;
    }
    case ReplyKind::AutosaveStatus: {
      const json::Value* newer = r.is_object() ? r.find("newer") : nullptr;
      const bool asks_for_kept = tag.flag == kAsksForKeptAutosave;
      const json::Value* kept = newer ? r.find("kept") : nullptr;
      // With no autosave on offer, edits set aside may be.
      if (!newer || !newer->is_bool() || !newer->as_bool() ||
          (asks_for_kept && !(kept && kept->is_bool() && kept->as_bool())))
        return offer_set_aside_edits(s, r, true);
      const std::optional<uint64_t> time = unsigned_member(r, "time");
      s.autosave_offer = time ? utc_time_text(*time) : "an earlier session";
      s.autosave_offer_set_aside = false;
      s.autosave_offer_path.reset();
      // A newer offer takes the place of one set aside, which stays where it went.
      if (const std::string aside = json::string_member(r, "set_aside"); !aside.empty())
        s.show_notice("The autosave that was on offer is kept in " + aside, NoticeKind::Info);
      // The reload that kept the edits left the world as its scene file
      // holds it, and it was not edited before the question: the scene is
      // the saved one, and the history's steps were of the world the
      // reload replaced. An edit sent since is still unsaved.
      const json::Value* unchanged = r.find("unchanged");
      if (asks_for_kept && unchanged && unchanged->is_bool() && unchanged->as_bool()) {
        s.history.entries.clear();
        s.history.redo.clear();
        s.history.last_push.reset();
        s.saved_change_count = tag.id;
      }
      return;
    }
    case ReplyKind::AutosaveRestore: {
      s.history.entries.clear();
      s.history.redo.clear();
      ++s.history.change_count;
      s.history.last_push.reset();
      s.refresh_list_now = s.refresh_lighting_now = true;
      s.select_entity(false, 0);
      // The undo steps are gone with the world they edited; what that world
      // held beyond any file the game kept beside the autosave.
      const std::string replaced = json::string_member(r, "set_aside");
      s.show_notice(replaced.empty() ? "Restored the autosave"
                                     : "Restored the autosave; the edits it replaced are kept in " + replaced,
                    NoticeKind::Info);
      offer_set_aside_edits(s, r, false);
      return;
    }
    case ReplyKind::ReadGameJson:
      if (tag.flag == kChecksBeforeWrite) return write_checked_game_json(s, &r, tag.id == kLeavingSave);
      return read_game_json(s, r);
    case ReplyKind::Files:
      s.project_lists = project_lists_from_json(r);
      if (s.project_settings) s.project_settings->lists = s.project_lists;
      return;
    case ReplyKind::WriteGameJson:
      s.project_settings.reset();
      s.refresh_list_now = s.refresh_lighting_now = true;
      s.show_notice("Saved game.json", NoticeKind::Info);
      return;
    case ReplyKind::Project:
      s.project.title = nonempty_text(r, "title");
      s.project.scene = nonempty_text(r, "scene");
      s.project.root = nonempty_text(r, "root");
      return;
    case ReplyKind::Brush: return read_brush(s, tag, r);
    case ReplyKind::Prefab:
      s.refresh_list_now = s.refresh_selection_now = true;
      s.show_notice(prefab_notice(r), NoticeKind::Info);
      // Made, applied, reverted or unlinked, the instance's line in the
      // scene is another: leaving asks first and the autosave keeps it.
      if (r.is_object() && (r.contains("path") || r.contains("kept") || r.contains("unlinked")))
        ++s.stepless_change_count;
      return;
    case ReplyKind::NewScript: {
      const json::Value* path = r.is_object() ? r.find("path") : nullptr;
      if (!path || !path->is_string()) return;
      std::vector<std::string>& scripts = s.project_lists.scripts;
      const std::string text(path->as_string());
      const auto at = std::lower_bound(scripts.begin(), scripts.end(), text);
      if (at == scripts.end() || *at != text) scripts.insert(at, text);
      s.pending_script = ScriptAssignment{tag.id, text};
      return;
    }
    case ReplyKind::Live: return;  // no collaboration session sends these in this build
  }
}

void failed(EditorState& s, const ReplyTag& tag, const std::string& error) {
  const auto error_notice = [&] { s.show_notice(error, NoticeKind::Error); };
  switch (tag.kind) {
    case ReplyKind::Selection:
      if (s.has_selection && s.selected_id == tag.id) {
        s.toggle_selected(tag.id);
        s.refresh_list_now = true;
      }
      return;
    case ReplyKind::Edit:
      error_notice();
      s.refresh_selection_now = s.refresh_lighting_now = true;
      return;
    case ReplyKind::SelectionMember:
      std::erase_if(s.multi_selection, [&](const SelectionEntry& e) { return e.id == tag.id; });
      s.refresh_list_now = true;
      return;
    case ReplyKind::DuplicateSpawn:
      error_notice();
      finish_duplicate(s, std::nullopt);
      return;
    case ReplyKind::AutosaveSave:
      s.show_notice("Autosave failed: " + error, NoticeKind::Error);
      s.autosaved_change_count = 0;
      return;
    case ReplyKind::ReadGameJson:
      // A file that cannot be read now is written as the form has it.
      if (tag.flag == kChecksBeforeWrite) return write_checked_game_json(s, nullptr, tag.id == kLeavingSave);
      s.project_settings_error = error;
      return;
    case ReplyKind::Brush:
      s.terrain.brush_ring.clear();
      if (tag.flag == 0) return;
      if (s.terrain.pending_stroke && s.terrain.pending_stroke->number == tag.id && !s.has_pending_tag(tag))
        s.terrain.pending_stroke.reset();
      if (!s.notice || s.notice->text != error) error_notice();
      return;
    case ReplyKind::SaveScene:
    case ReplyKind::WriteGameJson:
      // The leave dialog's Save All says why it did not end the editor.
      if (s.leave_prompt && s.leave_prompt->saving) s.leave_prompt->failures.push_back(error);
      return error_notice();
    case ReplyKind::Lighting:
    case ReplyKind::Spawn:
    case ReplyKind::Remove:
    case ReplyKind::Camera:
    case ReplyKind::Respawn:
    case ReplyKind::AutosaveRestore:
    case ReplyKind::Prefab:
    case ReplyKind::NewScript: return error_notice();
    case ReplyKind::EntityList:
    case ReplyKind::TerrainStatus:
    case ReplyKind::Info:
    case ReplyKind::Materials:
    case ReplyKind::Errors:
    case ReplyKind::Log:
    case ReplyKind::AutosaveStatus:
    case ReplyKind::Files:
    case ReplyKind::Project:
    case ReplyKind::Live: return;
  }
}

bool is_value_read(ReplyKind kind) {
  return kind == ReplyKind::Selection || kind == ReplyKind::Lighting || kind == ReplyKind::SelectionMember;
}

}  // namespace

void apply_reply(EditorState& s, const ReplyTag& tag, uint64_t generation, const json::Value& answer) {
  if (tag.kind == ReplyKind::Live) return;
  // An edit made after the read was sent may be missing from its answer.
  if (is_value_read(tag.kind) && generation != s.edit_generation) return;
  // So may a change the outliner already shows: the list is asked again.
  if (tag.kind == ReplyKind::EntityList && generation != s.list_generation) {
    s.refresh_list_now = true;
    return;
  }
  const json::Value* ok = answer.is_object() ? answer.find("ok") : nullptr;
  if (ok && ok->is_bool() && ok->as_bool()) {
    const json::Value* result = answer.find("result");
    succeed(s, tag, result ? *result : json::Value());
    return;
  }
  const json::Value* error = answer.is_object() ? answer.find("error") : nullptr;
  failed(s, tag, error && error->is_string() ? std::string(error->as_string()) : "the command failed");
}

void drain_command_replies(EditorState& s) {
  take_export_outcome(s);
  struct Arrived {
    json::Value answer;
    ReplyTag tag;
    uint64_t generation;
    std::optional<json::Value> spawn_args;
    bool before_play;
  };
  std::vector<Arrived> batch;
  std::vector<PendingReply>& pending = s.pending_requests;
  size_t kept = 0;
  for (size_t i = 0; i < pending.size(); ++i) {
    std::optional<json::Value> answer;
    switch (pending[i].reply.poll(answer)) {
      case engine::OneShotReceiver<json::Value>::State::Waiting:
        if (kept != i) pending[kept] = std::move(pending[i]);
        ++kept;
        break;
      case engine::OneShotReceiver<json::Value>::State::Ready:
        batch.push_back({std::move(*answer), pending[i].tag, pending[i].generation, std::move(pending[i].spawn_args),
                         pending[i].before_play});
        break;
      case engine::OneShotReceiver<json::Value>::State::Closed: break;
    }
  }
  pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(kept), pending.end());
  for (const Arrived& a : batch) {
    // A spawn made during a live session reaches the room with the engine's id.
    if (a.spawn_args) forward_live_spawn(s.collab->live ? &*s.collab->live : nullptr, a.answer, *a.spawn_args);
    if (a.tag.kind == ReplyKind::Live) {
      handle_live_answer(s.collab->live ? &*s.collab->live : nullptr, a.answer, a.tag.id, LiveClock::now());
      continue;
    }
    // An edit's answer that comes in play makes its step in the history
    // that the end of play puts back, with the world that holds the edit.
    const bool kept_history = a.before_play && s.history_at_play;
    if (kept_history) std::swap(s.history, *s.history_at_play);
    apply_reply(s, a.tag, a.generation, a.answer);
    if (kept_history) std::swap(s.history, *s.history_at_play);
  }
}

void finish_duplicate(EditorState& s, std::optional<std::pair<size_t, uint64_t>> answer) {
  if (!s.duplicate_batch) return;
  DuplicateBatch& batch = *s.duplicate_batch;
  if (answer) batch.answered.push_back(*answer);
  const size_t due = batch.expected;
  batch.expected = due > 0 ? due - 1 : 0;
  if (due > 1) return;
  DuplicateBatch done = std::move(*s.duplicate_batch);
  s.duplicate_batch.reset();
  if (done.answered.empty()) return;
  std::sort(done.answered.begin(), done.answered.end());
  HistoryEntry entry;
  for (const auto& [index, id] : done.answered) {
    const json::Value& source = index < done.sources.size() ? done.sources[index] : json::Value();
    const engine::CommandCall spawn{"spawn", command_args_of(source)};
    if (std::optional<HistoryCall> undo = inverse_history_call(s.history, spawn, id_object(id), nullptr))
      entry.before.push_back(std::move(*undo));
    entry.after.push_back(history_call(s.history, spawn, id));
  }
  entry.label = "Duplicate " + std::to_string(done.answered.size()) + " Entities";
  s.history.push(std::move(entry), s.now());
  s.select_entity(true, done.answered.front().second);
  for (size_t i = 1; i < done.answered.size(); ++i) s.add_to_selection(done.answered[i].second);
}

}  // namespace hv::editor
