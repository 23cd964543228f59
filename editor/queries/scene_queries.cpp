#include "editor/queries/scene_queries.h"

#include <algorithm>

#include "editor/values/command_args.h"

namespace hv::editor {

namespace {

using std::chrono::milliseconds;

bool waiting(const EditorState& s, ReplyKind kind) { return s.has_pending(kind); }

bool due(const EditorState& s, EditorClock::time_point last, milliseconds every) { return s.now() - last >= every; }

void send_timed(EditorState& s, EditorClock::time_point& clock, ReplyTag tag, std::string_view name,
                json::Value args = json::Value::object()) {
  clock = s.now();
  s.send_command(tag, name, std::move(args));
}

// A script the reply intake saw made: the selected entity takes it as an
// undoable edit, another entity by a plain set.
void attach_made_script(EditorState& s) {
  std::optional<ScriptAssignment> made = std::exchange(s.pending_script, std::nullopt);
  if (!made) return;
  if (s.has_selection && s.selected_id == made->entity && s.selection_snapshot && s.selection_base) {
    s.selection_snapshot->script = made->path;
    if (std::optional<json::Value> changes = entity_changes_json(*s.selection_base, *s.selection_snapshot))
      s.apply_entity_edit(std::move(*changes));
  } else {
    json::Value args = id_object(made->entity);
    args.set("script", made->path);
    s.send_command({ReplyKind::Edit}, "set", std::move(args));
  }
  s.show_notice("Made " + made->path, NoticeKind::Info);
}

}  // namespace

json::Value selection_ids(const EditorState& s) {
  json::Value ids = json::Value::array();
  if (s.has_selection) ids.push_back(s.selected_id);
  for (const SelectionEntry& e : s.multi_selection) ids.push_back(e.id);
  return ids;
}

void settle_pending_picks(EditorState& s) {
  std::vector<PendingPick> picks = std::move(s.pending_picks);
  s.pending_picks.clear();
  for (PendingPick& pick : picks) {
    std::optional<json::Value> answer;
    switch (pick.reply.poll(answer)) {
      case engine::OneShotReceiver<json::Value>::State::Waiting: s.pending_picks.push_back(std::move(pick)); continue;
      case engine::OneShotReceiver<json::Value>::State::Closed:
        std::move(pick.request).reply_error("the game stopped before the raycast answered");
        continue;
      case engine::OneShotReceiver<json::Value>::State::Ready: break;
    }
    const json::Value* ok = answer->is_object() ? answer->find("ok") : nullptr;
    if (!ok || !ok->is_bool() || !ok->as_bool()) {
      const json::Value* error = answer->is_object() ? answer->find("error") : nullptr;
      std::move(pick.request).reply_error(error && error->is_string() ? std::string(error->as_string())
                                                                       : "the raycast failed");
      continue;
    }
    const json::Value* found = answer->find("result");
    const json::Value result = found ? *found : json::Value();
    if (pick.mode != PickMode::Look) {
      if (const std::optional<uint64_t> id = unsigned_member(result, "id")) {
        if (pick.mode == PickMode::Toggle)
          s.toggle_selected(*id);
        else
          s.select_entity(true, *id);
      } else if (pick.mode == PickMode::Select) {
        s.select_entity(false, 0);
      }
      pick.answer.set("selection", selection_ids(s));
    }
    pick.answer.set("hit", result);
    std::move(pick.request).reply_ok(std::move(pick.answer));
  }
}

void send_selection_query(EditorState& s) {
  if (!s.has_selection) return;
  // One question about this entity at a time; an answer still on its way
  // for an entity selected before does not hold up the new one's.
  const ReplyTag tag{ReplyKind::Selection, 0, s.selected_id};
  if (s.has_pending_tag(tag)) return;
  if (!s.refresh_selection_now &&
      (s.ui_busy || !due(s, s.query_clocks.selection, milliseconds(s.playing ? 500 : 2000))))
    return;
  s.refresh_selection_now = false;
  send_timed(s, s.query_clocks.selection, tag, "get", id_object(s.selected_id));
}

namespace {

// The scene's unsaved edits go to the autosave in every view: edits left
// in the Scene view while the person works in the Workshop are kept too.
void send_autosave(EditorState& s) {
  QueryClocks& c = s.query_clocks;
  // While an autosave is on offer, edits made meanwhile are autosaved too:
  // the game sets the offered one aside rather than write over it, the
  // images of its land with it.
  const uint64_t changes = s.scene_change_count();
  if (changes != s.saved_change_count && changes != s.autosaved_change_count && !s.playing &&
      due(s, c.autosave, milliseconds(30000)) && !waiting(s, ReplyKind::AutosaveSave)) {
    json::Value args = json::Value::object();
    args.set("action", "save");
    send_timed(s, c.autosave, {ReplyKind::AutosaveSave}, "autosave", std::move(args));
    s.autosaved_change_count = changes;
  }
}

}  // namespace

void send_scene_queries(EditorState& s) {
  QueryClocks& c = s.query_clocks;
  const bool playing = s.playing;
  if (!waiting(s, ReplyKind::EntityList) &&
      (s.refresh_list_now || due(s, c.list, milliseconds(playing ? 1000 : 3000)))) {
    s.refresh_list_now = false;
    json::Value args = json::Value::object();
    // True would keep only what the terrain made, and empty the outliner.
    args.set("terra", false);
    args.set("limit", 1000);
    send_timed(s, c.list, {ReplyKind::EntityList}, "list", std::move(args));
  }
  send_selection_query(s);
  attach_made_script(s);
  if (s.refresh_files_now && s.has_selection && !waiting(s, ReplyKind::Files)) {
    s.refresh_files_now = false;
    s.send_command({ReplyKind::Files}, "files", json::Value::object());
  }
  for (const SelectionEntry& e : s.multi_selection)
    if (!e.values && !s.has_pending_tag({ReplyKind::SelectionMember, 0, e.id}))
      s.send_command({ReplyKind::SelectionMember, 0, e.id}, "get", id_object(e.id));
  if (s.right_dock_open && s.right_dock_tab == 2 && !s.project_settings && !s.project_settings_error &&
      !waiting(s, ReplyKind::ReadGameJson) &&
      !waiting(s, ReplyKind::WriteGameJson)) {
    json::Value args = json::Value::object();
    args.set("path", "game.json");
    s.send_command({ReplyKind::ReadGameJson}, "read_file", std::move(args));
    s.send_command({ReplyKind::Files}, "files", json::Value::object());
  }
  if (!waiting(s, ReplyKind::TerrainStatus) && due(s, c.terrain, milliseconds(1000)))
    send_timed(s, c.terrain, {ReplyKind::TerrainStatus}, "terrain");
  if (!waiting(s, ReplyKind::Lighting) &&
      (s.refresh_lighting_now || (!s.ui_busy && due(s, c.lighting, milliseconds(2000))))) {
    s.refresh_lighting_now = false;
    send_timed(s, c.lighting, {ReplyKind::Lighting}, "lighting");
  }
  if ((!c.info || due(s, *c.info, milliseconds(5000))) && !waiting(s, ReplyKind::Info) &&
      !waiting(s, ReplyKind::Materials)) {
    c.info = s.now();
    s.send_command({ReplyKind::Info}, "info", json::Value::object());
    s.send_command({ReplyKind::Materials}, "materials", json::Value::object());
  }
  if (!waiting(s, ReplyKind::Errors) && due(s, c.errors, milliseconds(1500)))
    send_timed(s, c.errors, {ReplyKind::Errors}, "errors");
  if (s.bottom_dock_open == 1 && s.bottom_dock_tab == 1 && !waiting(s, ReplyKind::Log) &&
      due(s, c.log, milliseconds(1000))) {
    json::Value args = json::Value::object();
    args.set("lines", 200);
    send_timed(s, c.log, {ReplyKind::Log}, "log", std::move(args));
  }
}

namespace {

// Every view asks whether a reload kept its unsaved edits (the Scene view
// offers them), before the autosave could write over them.
void ask_for_kept_autosave(EditorState& s) {
  QueryClocks& c = s.query_clocks;
  // A change on disk that loaded the scene again while edits were unsaved
  // left them in the autosave (the game keeps them): they are offered back.
  // While one is offered the question waits: the game's answer would make
  // another the one the band's Restore and Discard reach; what a reload
  // keeps meanwhile the game's next autosave sets aside.
  if (s.scene_unsaved() && !s.playing && !s.autosave_offer && due(s, c.kept_autosave, milliseconds(3000)) &&
      !waiting(s, ReplyKind::AutosaveStatus)) {
    json::Value args = json::Value::object();
    args.set("action", "status");
    send_timed(s, c.kept_autosave, {ReplyKind::AutosaveStatus, kAsksForKeptAutosave, s.scene_change_count()},
               "autosave", std::move(args));
  }
}

}  // namespace

void answer_game_requests(EditorState& s) {
  if (s.view == EditorView::Docs) answer_docs_requests(s);
  if (s.view == EditorView::Scene) send_scene_queries(s);
  ask_for_kept_autosave(s);
  send_autosave(s);
}

}  // namespace hv::editor
