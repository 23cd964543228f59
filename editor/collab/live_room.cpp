// The live room's dispatcher and the work it does itself: presence, a
// member's receipt of the host's scene, the host's start of a transfer and
// its acceptance of members' scene edits, and the session's queues.

#include <algorithm>
#include <cmath>

#include "editor/collab/live_session.h"
#include "editor/collab/live_values.h"
#include "editor/collab/sync_paths.h"
#include "editor/values/edit_calls.h"
#include "json/text/writer.h"
#include "platform/os/clock.h"

namespace hv::editor {

namespace {

// Turns each message of the live room into work for the session, according to whether this editor
// is the host or a member. A message enters through route_live_message, which unpacks batches, and
// handle_live_message then picks the handler by its kind. A member gathers the host's scene in
// `scene` and, once it is complete, starts the chain of engine commands that loads it. The host
// turns greetings and scene edits into queued commands. Engine work waits in `command_queue` and
// messages for the room wait in `outgoing`, so the handlers here only change the session's
// records.
json::Value kind_message(std::string_view kind) {
  json::Value m = json::Value::object();
  m.set("kind", kind);
  m.set("v", 1);
  return m;
}

// Builds the presence from scratch and stores it at the end, so anything the message omits or
// misstates is gone from the peer's record. A malformed selection entry is skipped without losing
// the others.
void handle_presence(LiveSession& s, PeerId sender, const json::Value& m) {
  PeerPresence p;
  auto name = s.peer_names.find(sender);
  p.name = name != s.peer_names.end() ? name->second : "Someone";
  if (const json::Value* sel = live_member(m, "sel"); sel && sel->is_array()) {
    std::size_t looked = 0;
    for (const json::Value& e : sel->items()) {
      // Counts entries looked at, not entries kept, so a long list of malformed ones also stops
      // after 64.
      if (looked++ == kLiveSelected) break;
      if (!e.is_array() || e.size() < 3) continue;
      auto id = live_unsigned(&e[0]);
      auto pos = vec3_from_json(&e[1]);
      auto scale = vec3_from_json(&e[2]);
      if (!id || !pos || !scale) continue;
      // The room speaks in the host's ids. A member translates them to its own and leaves out an
      // entity it has no match for; on the host they are already local.
      if (!s.is_host) {
        auto local = s.host_to_local.find(*id);
        if (local == s.host_to_local.end()) continue;
        id = local->second;
      }
      p.selection.push_back({*id, *pos, *scale});
    }
  }
  if (const json::Value* code = live_member(m, "code"); code && code->is_array() && code->size() >= 3) {
    auto line = live_unsigned(&(*code)[1]);
    auto column = live_unsigned(&(*code)[2]);
    if ((*code)[0].is_string() && !check_sync_path((*code)[0].as_string()) && line && column) {
      p.code = CodeCursor{std::string((*code)[0].as_string()), std::min<std::uint64_t>(*line, 10'000'000),
                          std::min<std::uint64_t>(*column, 100'000)};
    }
  }
  p.at = vec3_from_json(live_member(m, "at"));
  s.presence[sender] = std::move(p);
}

void transfer_refused(LiveSession& s, LiveInstant now) {
  s.log("The host's scene arrived out of order; asking again");
  live_hello_message(s, now);
}

// Runs after each accepted part, because scene parts and roster messages are counted separately
// and either may finish last.
void maybe_complete_transfer(LiveSession& s) {
  SceneSync& t = s.scene;
  // `announced` stays 0 until a first part arrives, so a finished roster alone cannot pass for a
  // complete transfer with an empty scene.
  if (t.announced == 0 || t.parts.size() != t.announced || t.next_roster) return;
  std::string whole;
  whole.reserve(t.part_bytes);
  for (const std::string& part : t.parts) whole += part;
  s.received_scene = std::move(whole);
  // Parts and roster must be taken out before the next statement replaces the whole record.
  s.host_roster = std::move(t.roster);
  t = SceneSync{SceneState::Loading};
  json::Value args = json::Value::object();
  args.set("action", "status");
  // Asks the engine where its autosave lies; the answer leads to storing, restoring and matching
  // the scene. The command goes to the front so that no edit already queued runs ahead of it.
  s.command_queue.push_front({std::nullopt, "autosave", std::move(args), {LivePurposeKind::StoreHostScene}});
}

// Accepts one transfer step. Parts must come in order without gaps, since the only record of
// progress is how many parts are held and which roster index is due; anything else starts over
// with a new hello.
void member_transfer(LiveSession& s, std::string_view kind, const json::Value& m, LiveInstant now) {
  SceneSync& t = s.scene;
  if (kind == "snap_begin") {
    // Only a member that has asked and is still waiting starts a transfer, so a second
    // "snap_begin" cannot wipe one in progress.
    if (t.state != SceneState::Waiting) return;
    s.waiting_ops.clear();
    t = SceneSync{SceneState::Receiving, now};
    t.epoch = live_unsigned_member(m, "epoch").value_or(0);
    // Expecting roster message 0 marks the roster as incomplete. Left empty, it would read as
    // already finished.
    t.next_roster = 0;
    return;
  }
  // The epoch ties a part to the transfer that was begun. A message without an epoch compares
  // unequal and is ignored like one from another transfer, without a restart.
  if (t.state != SceneState::Receiving || live_unsigned_member(m, "epoch") != t.epoch) return;
  const auto i = live_unsigned_member(m, "i");
  const auto n = live_unsigned_member(m, "n");
  if (kind == "snap") {
    const json::Value* text = live_member(m, "text");
    const std::string_view part = text && text->is_string() ? text->as_string() : std::string_view();
    // The index must equal the number of parts held: with 3 parts stored only i = 3 is accepted,
    // so a repeated or skipped part is refused. The byte total is checked before the part is
    // added.
    if (!i || !n || *n < 1 || *n > kLiveSceneParts || *i != t.parts.size() || *i >= *n ||
        t.part_bytes + part.size() > kLiveSceneBytes) {
      return transfer_refused(s, now);
    }
    t.parts.emplace_back(part);
    t.part_bytes += part.size();
    t.announced = *n;
  } else {
    if (!i || !n || *n < 1 || *i >= *n || !t.next_roster || *i != *t.next_roster ||
        t.roster.size() > kLiveRosterEntries) {
      return transfer_refused(s, now);
    }
    if (const json::Value* ents = live_member(m, "ents"); ents && ents->is_array()) {
      std::size_t looked = 0;
      for (const json::Value& e : ents->items()) {
        if (looked++ == kLiveRosterPerMessage) break;
        if (!e.is_array() || e.size() < 3) continue;
        auto id = live_unsigned(&e[0]);
        auto pos = vec3_from_json(&e[2]);
        if (!id || !pos) continue;
        std::string name = e[1].is_string() ? std::string(e[1].as_string()) : std::string();
        // Cuts the name to at most 256 characters, counted as characters and not bytes.
        name.resize(advance_chars(name, 0, 256));
        t.roster.push_back({*id, std::move(name), *pos});
      }
    }
    // With n = 3, message 0 makes 1 the next one due, and message 2 empties the field, which marks
    // the roster complete.
    t.next_roster = *i + 1 == *n ? std::nullopt : std::optional<std::uint64_t>(*i + 1);
  }
  t.since = now;
  maybe_complete_transfer(s);
}

// Answers a greeting with two engine commands, a save and a list. Their answers fill the two
// halves of the request, and send_snapshot sends nothing until both are there.
void host_hello(LiveSession& s, PeerId sender) {
  const std::uint64_t epoch = s.next_epoch++;
  // A member that greets again replaces its earlier request. The new epoch makes late answers to
  // the old one fall away.
  s.snapshot_requests[sender] = SnapshotRequest{epoch, std::nullopt, std::nullopt};
  json::Value save = json::Value::object();
  save.set("action", "save");
  LivePurpose save_purpose{LivePurposeKind::SaveForJoiner, sender};
  save_purpose.epoch = epoch;
  s.queue_command({std::nullopt, "autosave", std::move(save), std::move(save_purpose)});
  json::Value list = json::Value::object();
  list.set("terra", false);
  list.set("limit", 1'000'000);
  LivePurpose list_purpose{LivePurposeKind::ListForJoiner, sender};
  list_purpose.epoch = epoch;
  s.queue_command({std::nullopt, "list", std::move(list), std::move(list_purpose)});
}

// Checks a member's edit and queues it for the host's engine. A spawn is relayed only after the
// engine has answered, because its relay carries the new entity's id; other edits take their
// message for the room along.
void host_member_op(LiveSession& s, PeerId sender, const json::Value& m) {
  const json::Value* cmd_value = live_member(m, "cmd");
  const engine::CommandRow* row = cmd_value && cmd_value->is_string() ? edit_row(cmd_value->as_string()) : nullptr;
  if (!row || !row->live_shared) return;
  const std::string cmd(cmd_value->as_string());
  const std::uint64_t n = live_unsigned_member(m, "n").value_or(0);
  const json::Value* given = live_member(m, "args");
  // The size is measured on the serialised text, so nesting and long strings count as well.
  if (!given || !given->is_object() || json::to_text(*given).size() > kLiveArgsBytes) {
    return s.log("A peer sent an edit that is too big");
  }
  json::Value args = *given;
  if (row->edit == engine::EditForm::Stroke && !applied_dab(args)) return;
  if (row->edit == engine::EditForm::Made) {
    auto lid = live_unsigned_member(m, "lid");
    // The local id is the name under which the member's later edits refer to this entity, so a
    // spawn without one is dropped.
    if (!lid) return;
    LivePurpose p{LivePurposeKind::RelaySpawn, sender, n, *lid};
    p.args = args;
    s.queue_command({std::nullopt, cmd, std::move(args), std::move(p)});
    return;
  }
  if (row->edit == engine::EditForm::Entities) args = entity_args_only(*row, args);
  // Entities are named by references the host resolves just before the command runs.
  const auto reference = [](const json::Value& ref) -> std::optional<json::Value> {
    // Keeps a reference exactly as the member wrote it; this step only tests that it is one.
    return is_entity_ref(ref) ? std::optional(ref) : std::nullopt;
  };
  if (!map_entity_args(*row, args, reference, kLiveRemoveIds)) return;
  json::Value prepared = json::Value::object();
  prepared.set("kind", "op");
  prepared.set("from", sender);
  prepared.set("n", n);
  prepared.set("cmd", cmd);
  prepared.set("args", args);
  // Changes only the arguments the host's engine gets. `prepared` was filled before this and keeps
  // the member's own stroke number.
  if (row->edit == engine::EditForm::Stroke)
    if (auto stroke = live_unsigned_member(args, "stroke")) args.set("stroke", peer_stroke(sender, *stroke));
  LivePurpose p{LivePurposeKind::Plain, sender};
  p.message = std::move(prepared);
  s.queue_command({sender, cmd, std::move(args), std::move(p)});
}

}  // namespace

// These answers yield an id or lead to the next step of loading the host's scene, and commands
// sent in the meantime could depend on either.
bool purpose_is_awaited(LivePurposeKind kind) {
  switch (kind) {
    case LivePurposeKind::RelaySpawn:
    case LivePurposeKind::MirrorSpawn:
    case LivePurposeKind::StoreHostScene:
    case LivePurposeKind::RestoreHostScene:
    case LivePurposeKind::MatchHostScene: return true;
    default: return false;
  }
}

LiveSession LiveSession::start(bool is_host, PeerId self_id, std::optional<PeerId> host_member,
                               std::filesystem::path project_folder, LiveInstant now) {
  LiveSession s;
  s.is_host = is_host;
  s.self_id = self_id;
  s.host_member = host_member;
  s.project_folder = std::move(project_folder);
  // A clock set before 1970 counts as 0, which keeps a minus sign out of the folder names.
  const std::string started = std::to_string(std::max<std::int64_t>(unix_seconds(), 0));
  s.conflict_stamp = "scene-" + started;
  s.text_conflict_stamp = "text-" + started;
  if (!is_host) live_hello_message(s, now);
  return s;
}

// A full queue refuses the new command and keeps the older ones. Steps of a scene load are put at
// the front directly and do not pass this limit.
void LiveSession::queue_command(LiveCommand command) {
  if (command_queue.size() >= kLiveMaxQueued) return log("Too many live edits waiting; some were dropped");
  command_queue.push_back(std::move(command));
}

void LiveSession::log(std::string text) {
  log_texts.push_back(std::move(text));
  while (log_texts.size() > kLiveLogTexts) log_texts.pop_front();
}

std::vector<std::string> LiveSession::take_log() {
  std::vector<std::string> out(std::make_move_iterator(log_texts.begin()), std::make_move_iterator(log_texts.end()));
  log_texts.clear();
  return out;
}

void LiveSession::send_to(std::optional<PeerId> to, json::Value message) {
  message.set("v", 1);
  outgoing.push_back({to, std::move(message)});
}

void LiveSession::send_to_host(json::Value message) { send_to(host_member, std::move(message)); }

void LiveSession::forget_peer(PeerId peer) {
  presence.erase(peer);
  peer_names.erase(peer);
  snapshot_requests.erase(peer);
  // The member's local ids are keyed by peer first, so only this peer's entries go.
  std::erase_if(member_lids, [&](const auto& e) { return e.first.first == peer; });
}

void live_hello_message(LiveSession& s, LiveInstant now) {
  // Ops that arrive while Waiting are dropped, and the id maps go too, since they describe the
  // scene about to be replaced.
  s.scene = SceneSync{SceneState::Waiting, now};
  s.host_to_local.clear();
  s.local_to_host.clear();
  s.announced_lids.clear();
  s.pending_fields.clear();
  s.op_fields.clear();
  s.pending_edits.clear();
  s.waiting_ops.clear();
  s.send_to_host(kind_message("hello"));
}

void handle_live_message(LiveSession& s, PeerId sender, bool sender_is_owner, const json::Value& m, LiveInstant now) {
  const json::Value* kind_value = live_member(m, "kind");
  if (!kind_value || !kind_value->is_string()) return;
  const std::string_view kind = kind_value->as_string();
  if (kind == "here") return handle_presence(s, sender, m);
  if (!s.is_host) {
    // Apart from presence, a member listens only to the room's owner.
    if (!sender_is_owner) return;
    if (kind == "op") {
      switch (s.scene.state) {
        case SceneState::Waiting: return;
        case SceneState::Receiving:
        case SceneState::Loading:
          // Ops that arrive during a transfer or load are kept in order and applied once the ids
          // are matched. Beyond 50,000 further ones are dropped.
          if (s.waiting_ops.size() < kLiveMaxWaitingOps) s.waiting_ops.emplace_back(sender, m);
          return;
        case SceneState::Live: return apply_peer_command(s, m);
      }
    }
    if (kind == "top") return handle_text_op_message(s, m);
    if (kind == "doc") return handle_doc_message(s, m);
    if (kind == "reset") return live_hello_message(s, now);
    if (kind == "snap_begin" || kind == "snap" || kind == "roster") return member_transfer(s, kind, m, now);
    return;
  }
  if (kind == "top") return host_accept_text_op(s, sender, m);
  if (kind == "open") return host_open_document(s, sender, m);
  if (kind == "op") return host_member_op(s, sender, m);
  if (kind == "hello") return host_hello(s, sender);
}

void route_live_message(LiveSession& s, PeerId sender, bool sender_is_owner, const json::Value& m, LiveInstant now) {
  const json::Value* kind = live_member(m, "kind");
  if (!kind || !kind->is_string() || kind->as_string() != "batch") {
    return handle_live_message(s, sender, sender_is_owner, m, now);
  }
  const json::Value* items = m.find("items");
  if (!items || !items->is_array()) return;
  std::size_t handled = 0;
  for (const json::Value& item : items->items()) {
    // Skipped inner batches count towards the limit too. Since they are never opened, a batch
    // cannot nest.
    if (handled++ == kLiveBatchItems) break;
    const json::Value* inner = live_member(item, "kind");
    if (inner && inner->is_string() && inner->as_string() == "batch") continue;
    handle_live_message(s, sender, sender_is_owner, item, now);
  }
}

}  // namespace hv::editor
