#include "editor/host/live_step.h"

#include "code/text/positions.h"
#include "code/workspace/workspace.h"
#include "editor/collab/collab_client.h"
#include "editor/collab/live_session.h"
#include "editor/collab/live_values.h"
#include "editor/collab/shared_projects.h"
#include "editor/presence/cursor_overlay.h"

namespace hv::editor {

namespace {

std::optional<Vec3f> vec3_member(const json::Value& values, std::string_view key) {
  return vec3_from_json(values.is_object() ? values.find(key) : nullptr);
}

void add_selection(std::vector<SelectionRecord>& out, uint64_t id, const json::Value* values) {
  if (!values) return;
  auto position = vec3_member(*values, "position");
  if (!position) return;
  out.push_back({id, *position, vec3_member(*values, "scale").value_or(Vec3f{1, 1, 1})});
}

bool own_autosave_out(const EditorState& s) {
  return s.has_pending(ReplyKind::AutosaveSave) || s.has_pending(ReplyKind::AutosaveStatus) ||
         s.has_pending(ReplyKind::AutosaveRestore);
}

// The marks the session's answers left: a replaced scene forgets the
// history and the selection; a changed one is read again.
void take_scene_marks(EditorState& s, LiveSession& live) {
  if (std::exchange(live.scene_replaced, false)) {
    s.history.entries.clear();
    s.history.redo.clear();
    ++s.history.change_count;
    s.history.last_push.reset();
    s.select_entity(false, 0);
  }
  // The autosave on offer holds the host's scene now; its copy is kept.
  if (std::exchange(live.offer_replaced, false)) s.autosave_offer.reset();
  if (std::exchange(live.scene_changed, false)) s.refresh_list_now = s.refresh_selection_now = s.refresh_lighting_now = true;
}

void greet_again_when_stalled(LiveSession& live, LiveInstant now) {
  if (live.is_host) return;
  const SceneState state = live.scene.state;
  // A transfer that stopped strands a member as surely as a hello that got
  // no answer: both greet again.
  if ((state == SceneState::Waiting || state == SceneState::Receiving) && now - live.scene.since > kLiveGreetAgain) {
    live_hello_message(live, now);
  }
}

void send_presence(EditorState& s, LiveSession& live, LiveInstant now) {
  json::Value here = live_here_message(s, live);
  if (live.last_here && *live.last_here == here) return;
  if (live.last_here_at && now - *live.last_here_at < kLiveHereInterval) return;
  live.last_here = here;
  live.last_here_at = now;
  live.send_to(std::nullopt, std::move(here));
}

void run_queued_commands(EditorState& s, LiveSession& live) {
  while (!live.command_queue.empty() && !live.awaited_request) {
    const LivePurposeKind kind = live.command_queue.front().purpose.kind;
    if (kind == LivePurposeKind::SaveForJoiner && (live.pending_spawns > 0 || own_autosave_out(s))) return;
    if (kind == LivePurposeKind::StoreHostScene && own_autosave_out(s)) return;
    LiveCommand c = std::move(live.command_queue.front());
    live.command_queue.pop_front();
    if (kind == LivePurposeKind::StoreHostScene &&
        (s.scene_change_count() != s.shared_change_count || s.scene_unsaved()) && !s.playing && !s.history_at_play) {
      // The scene changed here since the room last had all of it (edits made
      // away from the host, or not yet through to it), or holds what no file
      // of this member's has: edits the room had, which the host may have
      // lost since (ended before it saved them). The autosave takes the
      // edited world first, and a copy of it is kept when the host's scene
      // takes its place and holds another world. A world in play is not the
      // edited one.
      c.args.set("action", "save");
      c.purpose.keep_own = true;
    } else if (kind == LivePurposeKind::StoreHostScene && s.autosave_offer && !s.autosave_offer_set_aside &&
               !s.autosave_offer_path) {
      // The autosave itself is on offer, neither restored nor discarded (an
      // earlier run's edits, as the band shows them): a copy of it is kept
      // as it is before the host's scene takes its place, and the offer
      // ends with it.
      c.purpose.keep_own = true;
      c.purpose.ends_offer = true;
    }
    // A peer's edit waited here while this member may have changed the same
    // fields: its own edits go out first, and the fields they change keep
    // this member's values, as when the peer's edit came. The host's order
    // is the room's, where this member's edit comes after the peer's.
    if (kind == LivePurposeKind::PeerOp && !live.is_host) {
      live.flush_outgoing();
      if (!leave_own_fields(live, c.name, c.args)) continue;
    }
    if (c.from) {
      if (live.is_host) live.flush_outgoing();
      if (!live.map_entity_ids(*c.from, c.name, c.args)) continue;
      if (kind == LivePurposeKind::Plain) {
        json::Value* prepared = c.purpose.message.find("args");
        if (prepared && !live.map_entity_ids(*c.from, c.name, *prepared)) continue;
      }
    }
    const std::uint64_t id = live.next_request_id++;
    if (kind == LivePurposeKind::Plain) {
      json::Value op = std::move(c.purpose.message);
      op.set("seq", ++live.seq_counter);
      live.send_to(std::nullopt, std::move(op));
      c.purpose.message = json::Value();
    } else if (kind == LivePurposeKind::SaveForJoiner) {
      json::Value begin = json::Value::object();
      begin.set("kind", "snap_begin");
      begin.set("epoch", c.purpose.epoch);
      live.send_to(c.purpose.peer, std::move(begin));
    }
    // Another's edit leaves this world unsaved, so that leaving asks first
    // and the autosave keeps it.
    if (kind == LivePurposeKind::Plain || kind == LivePurposeKind::RelaySpawn || kind == LivePurposeKind::PeerOp ||
        kind == LivePurposeKind::MirrorSpawn)
      ++s.stepless_change_count;
    if (purpose_is_awaited(kind)) live.awaited_request = id;
    live.purposes[id] = std::move(c.purpose);
    s.send_command({ReplyKind::Live, 0, id}, c.name, std::move(c.args));
    s.refresh_list_now = s.refresh_selection_now = s.refresh_lighting_now = true;
  }
}

PeerId peer_of(std::string_view owner) { return std::strtoull(std::string(owner.substr(5)).c_str(), nullptr, 10); }

// Peers' pointer points as remote cursors and their text cursors as code
// marks in their palette colour, made at the workspace's time as its change
// marks are. A peer that stops pointing into the scene
// keeps its last cursor; one that leaves the room loses both.
void show_peer_presence(EditorState& s, const LiveSession& live) {
  auto gone = [&](std::string_view owner) { return owner.starts_with("peer:") && !live.presence.contains(peer_of(owner)); };
  std::erase_if(s.remote_cursors, [&](const RemoteCursor& c) { return gone(c.owner); });
  std::erase_if(s.code->code_marks, [&](const code::ChangeMark& m) { return gone(m.who.writer); });
  for (const auto& [id, presence] : live.presence) {
    const std::string owner = "peer:" + std::to_string(id);
    if (presence.at) {
      const CursorTarget target{CursorTargetKind::World, *presence.at};
      auto it = std::find_if(s.remote_cursors.begin(), s.remote_cursors.end(),
                             [&](const RemoteCursor& c) { return c.owner == owner; });
      if (it == s.remote_cursors.end() || it->target != target || it->label != presence.name)
        s.set_remote_cursor(owner, presence.name, target, 0);
    }
    auto mark = std::find_if(s.code->code_marks.begin(), s.code->code_marks.end(),
                             [&](const code::ChangeMark& m) { return m.who.writer == owner; });
    if (mark != s.code->code_marks.end()) {
      const bool same = presence.code && mark->path == presence.code->path && mark->line == presence.code->line &&
                        mark->column == presence.code->column && mark->who.writer_name == presence.name;
      if (same) continue;
      s.code->code_marks.erase(mark);
    }
    if (!presence.code) continue;
    s.code->code_marks.push_back(
        {peer_writer(id, presence.name), presence.code->path, s.code->now(), presence.code->line, presence.code->column});
  }
}

}  // namespace

code::OutsideWriter peer_writer(std::uint64_t peer, std::string name) {
  return {"peer:" + std::to_string(peer), std::move(name), rgb_number(peer_colour(peer)), false, peer_marker(peer)};
}

json::Value live_here_message(EditorState& s, const LiveSession& live) {
  std::vector<SelectionRecord> records;
  if (s.has_selection) add_selection(records, s.selected_id, s.selected_json ? &*s.selected_json : nullptr);
  for (const SelectionEntry& e : s.multi_selection) {
    if (e.id != s.selected_id) add_selection(records, e.id, e.values ? &*e.values : nullptr);
  }
  json::Value here = json::Value::object();
  here.set("kind", "here");
  here.set("sel", selection_entry_json(records, live.is_host, live.local_to_host));
  json::Value code;
  if (s.view == EditorView::Workshop) {
    if (const code::CodeDocument* d = s.code->current_document()) {
      // Both counted from 0: the line feeds before the caret, the characters since the last.
      const std::uint64_t line = d->text.line_of_char(d->head);
      const std::uint64_t column = std::min(d->head, d->text.chars()) - d->text.line_start(line).chars;
      code = json::Value::array({json::Value(d->path), json::Value(line), json::Value(column)});
    }
  }
  here.set("code", std::move(code));
  json::Value at;
  if (s.view == EditorView::Scene && s.pointer_world) at = presence_point_json(*s.pointer_world);
  here.set("at", std::move(at));
  return here;
}

void step_live_session(EditorState& s, LiveInstant now) {
  LiveSession* live = s.collab->ensure_live_session();
  if (!live) {
    s.registered_doc_paths.clear();
    std::erase_if(s.remote_cursors, [](const RemoteCursor& c) { return c.owner.starts_with("peer:"); });
    std::erase_if(s.code->code_marks, [](const code::ChangeMark& m) { return m.who.writer.starts_with("peer:"); });
    return;
  }
  take_scene_marks(s, *live);
  // The member's own scene kept as the host's replaced it: the status line
  // says so beside the files the resume kept, for as long as it shows,
  // where the notice that named the copy lasts a few seconds. An error it
  // shows stays.
  if (std::exchange(live->scene_kept_untold, false) && !(s.collab->status && s.collab->status->error))
    set_up_to_date_status(*s.collab);
  greet_again_when_stalled(*live, now);
  send_live_messages(*s.collab, now);
  for (std::string& text : live->take_log()) s.show_notice(std::move(text), NoticeKind::Error);
  send_presence(s, *live, now);
  run_queued_commands(s, *live);
  // In step with the room: live, and every edit of this member's through
  // to the host and back.
  if (live->scene.state == SceneState::Live && live->pending_edits.empty() && live->op_fields.empty() &&
      live->announced_lids.empty())
    s.shared_change_count = s.scene_change_count();
  sync_editor_documents(*live, s.code->documents, s.registered_doc_paths, now);
  show_peer_presence(s, *live);
}

}  // namespace hv::editor
