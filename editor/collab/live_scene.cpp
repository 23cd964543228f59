// The host's scene on its way to a joining member and back into a member's
// engine: rosters and their matching, the autosave paths the scene text
// moves through, snapshot chunks, generation restarts, and the engine's
// answers to the commands the session queued.

#include <cmath>
#include <unordered_map>

#include "editor/collab/file_sync.h"
#include "editor/collab/live_session.h"
#include "editor/collab/live_values.h"
#include "editor/values/scene_world.h"
#include "editor/values/tidy_json.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"

namespace hv::editor {

namespace {

// Carries a scene from the host's engine to a joining member and, on the member's side, from the
// received text into its own engine. On the host, the answers to a save and a list meet in
// send_snapshot, which cuts text and roster into messages. On a member, each answer queues the
// next step: the scene is stored over the autosave, restored, and its entities are matched by name
// and position to fill the id maps. handle_live_answer drives both paths through the purpose kept
// under each request id. Generation numbers tell when a scene was replaced and everyone must start
// again.
json::Value vec3_of(const Vec3f& v, double (*number)(float)) {
  json::Value out = json::Value::array();
  for (float c : v) out.push_back(std::isfinite(c) ? json::Value(number(c)) : json::Value());
  return out;
}

}  // namespace

json::Value vec3_json(const Vec3f& v) { return vec3_to_tidy_json(v); }

// Rounds in double, so 1.23456 becomes 1.23 and not the longer digits of the nearest float.
json::Value presence_point_json(const Vec3f& v) {
  return vec3_of(v, [](float f) { return std::round(static_cast<double>(f) * 100) / 100; });
}

// Takes all three parts or nothing. A null part, as vec3_json writes for a number that is not
// finite, refuses the whole vector.
std::optional<Vec3f> vec3_from_json(const json::Value* value) {
  if (!value || !value->is_array() || value->size() != 3) return std::nullopt;
  Vec3f out{};
  for (int i = 0; i < 3; ++i) {
    const json::Value& c = (*value)[i];
    if (!c.is_number()) return std::nullopt;
    out[i] = static_cast<float>(c.as_double());
    // Tested after the narrowing, because a number such as 1e300 is finite as a double but not as
    // a float.
    if (!std::isfinite(out[i])) return std::nullopt;
  }
  return out;
}

// An entity without a usable id is left out, as nothing could be mapped to it. One without a
// readable position stays and counts as lying at the origin.
std::vector<RosterEntry> roster_entries_from_reply(const json::Value& answer) {
  std::vector<RosterEntry> out;
  const json::Value* entities = live_member(answer, "entities");
  if (!entities || !entities->is_array()) return out;
  out.reserve(entities->size());
  for (const json::Value& e : entities->items()) {
    auto id = live_unsigned_member(e, "id");
    if (!id) continue;
    RosterEntry entry{*id, json::string_member(e, "name"), {}};
    if (auto pos = vec3_from_json(e.find("position"))) entry.position = *pos;
    out.push_back(std::move(entry));
  }
  return out;
}

RosterMatch match_roster(const std::vector<RosterEntry>& host, const std::vector<RosterEntry>& local) {
  struct Name {
    std::vector<const RosterEntry*> entries;
    std::size_t cursor = 0;
  };
  // The keys and pointers refer into `local`, which must stay unchanged while the matching runs.
  std::unordered_map<std::string_view, Name> by_name;
  for (const RosterEntry& e : local) by_name[e.name].entries.push_back(&e);
  std::unordered_map<std::uint64_t, bool> matched;
  matched.reserve(local.size());
  auto near = [](const RosterEntry& a, const RosterEntry& b) {
    for (int i = 0; i < 3; ++i)
      if (!(std::fabs(a.position[i] - b.position[i]) <= 0.02f)) return false;
    return true;
  };
  RosterMatch out;
  for (const RosterEntry& h : host) {
    auto it = by_name.find(h.name);
    if (it == by_name.end()) {
      ++out.unmatched;
      continue;
    }
    Name& name = it->second;
    auto usable = [&](const RosterEntry* e) { return !matched.contains(e->id) && near(h, *e); };
    const RosterEntry* found = nullptr;
    // Rosters in similar order usually match close to the cursor, so 64 entries are tried there
    // first. This keeps thousands of entities with one name from costing a full scan each.
    for (std::size_t i = name.cursor; i < name.entries.size() && i < name.cursor + 64; ++i) {
      if (usable(name.entries[i])) {
        found = name.entries[i];
        break;
      }
    }
    // The slow path covers entities whose order differs: the whole name group is searched,
    // including entries before the cursor's window and beyond it.
    if (!found) {
      for (const RosterEntry* e : name.entries) {
        if (usable(e)) {
          found = e;
          break;
        }
      }
    }
    if (!found) {
      ++out.unmatched;
      continue;
    }
    // Marked before the cursor moves, since the cursor skips the run of used entries at its
    // position, this one included.
    matched[found->id] = true;
    out.host_to_local[h.id] = found->id;
    while (name.cursor < name.entries.size() && matched.contains(name.entries[name.cursor]->id)) ++name.cursor;
  }
  return out;
}

// The path comes from an engine answer and is used for reading and overwriting files, so it must
// start with the autosave prefix and hold neither ".." nor a backslash before it is joined to the
// project.
Result<std::filesystem::path> live_autosave_path(const std::filesystem::path& project, std::string_view relative) {
  constexpr std::string_view prefix = kLiveAutosavePrefix;
  if (relative.size() < prefix.size() || !relative.starts_with(prefix) || relative.find("..") != std::string_view::npos ||
      relative.find('\\') != std::string_view::npos) {
    return fail(std::string(relative) + ": not an autosave path");
  }
  return project_path(project, relative);
}

// Called once with the scene text and once with the roster, in either order. The first call only
// stores its half; the second sends everything and ends the request.
void LiveSession::send_snapshot(PeerId peer, std::uint64_t epoch, std::optional<std::string> scene_text,
                                std::optional<std::vector<RosterEntry>> roster) {
  auto it = snapshot_requests.find(peer);
  // No request, or another epoch, means the member has left or greeted again since, and this half
  // belongs to an abandoned transfer.
  if (it == snapshot_requests.end() || it->second.epoch != epoch) return;
  SnapshotRequest& r = it->second;
  if (scene_text) r.scene = std::move(scene_text);
  if (roster) r.roster = std::move(roster);
  if (!r.scene || !r.roster) return;
  const std::string text = std::move(*r.scene);
  const std::vector<RosterEntry> entries = std::move(*r.roster);
  // The text and the roster were moved out above, so the request can go before the messages are
  // built.
  snapshot_requests.erase(it);

  const std::uint64_t chars = count_chars(text);
  // Rounds up: 65,536 characters make one part and 65,537 make two. An empty text still makes one
  // part, because the receiver needs a part count of at least 1.
  const std::uint64_t parts = std::max<std::uint64_t>(1, (chars + kLiveSceneChunkChars - 1) / kLiveSceneChunkChars);
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < parts; ++i) {
    const std::size_t end = advance_chars(text, at, kLiveSceneChunkChars);
    json::Value m = json::Value::object();
    m.set("kind", "snap");
    m.set("epoch", epoch);
    m.set("i", i);
    m.set("n", parts);
    m.set("text", std::string_view(text).substr(at, end - at));
    send_to(peer, std::move(m));
    at = end;
  }
  // The same rounding for the roster: 4,001 entries make two messages, the second with a single
  // entry. An empty roster still sends one, which is what tells the member that the roster is
  // complete.
  const std::size_t chunks = std::max<std::size_t>(1, (entries.size() + kLiveRosterPerMessage - 1) / kLiveRosterPerMessage);
  for (std::size_t i = 0; i < chunks; ++i) {
    json::Value ents = json::Value::array();
    for (std::size_t k = i * kLiveRosterPerMessage; k < std::min(entries.size(), (i + 1) * kLiveRosterPerMessage); ++k) {
      ents.push_back(json::Value::array({json::Value(entries[k].id), json::Value(entries[k].name),
                                         vec3_json(entries[k].position)}));
    }
    json::Value m = json::Value::object();
    m.set("kind", "roster");
    m.set("epoch", epoch);
    m.set("i", i);
    m.set("n", chunks);
    m.set("ents", std::move(ents));
    send_to(peer, std::move(m));
  }
}

// Compares the engine's scene generation with the last one known. A higher number means that the
// scene was replaced and the ids shared so far no longer hold.
void LiveSession::note_generation(std::uint64_t number, LiveInstant now) {
  // While a member is loading the host's scene its own restore may change the generation; taking
  // that for a new scene would restart the transfer.
  if (!is_host && scene.state != SceneState::Live) return;
  if (!generation) {
    generation = number;
    return;
  }
  if (number <= *generation) return;
  generation = number;
  if (!is_host) return live_hello_message(*this, now);
  // The members' local ids point at entities of the old scene. Each member answers the reset with
  // a new hello.
  member_lids.clear();
  json::Value reset = json::Value::object();
  reset.set("kind", "reset");
  send_to(std::nullopt, std::move(reset));
}

json::Value selection_entry_json(const std::vector<SelectionRecord>& records, bool is_host,
                                 const std::map<std::uint64_t, std::uint64_t>& local_to_host) {
  json::Value out = json::Value::array();
  for (const SelectionRecord& r : records) {
    std::uint64_t id = r.id;
    if (!is_host) {
      auto it = local_to_host.find(r.id);
      // An entity the host has no id for would mean nothing to the others, so it is left out of
      // the selection.
      if (it == local_to_host.end()) continue;
      id = it->second;
    }
    out.push_back(json::Value::array({json::Value(id), presence_point_json(r.position), vec3_json(r.scale)}));
  }
  return out;
}

namespace {

std::optional<std::uint64_t> result_id(const json::Value* result) {
  return result ? live_unsigned_member(*result, "id") : std::nullopt;
}

LiveCommand restore_command(std::string_view path) {
  json::Value args = json::Value::object();
  args.set("action", "restore");
  args.set("path", path);
  // The member's own scene is kept below the conflicts folder already.
  args.set("replaced_kept", true);
  return {std::nullopt, "autosave", std::move(args), {LivePurposeKind::RestoreHostScene}};
}

// The arguments equal those of the list the host takes for a joiner, so both rosters are drawn up
// in the same way.
LiveCommand match_command() {
  json::Value args = json::Value::object();
  args.set("terra", false);
  args.set("limit", 1'000'000);
  return {std::nullopt, "list", std::move(args), {LivePurposeKind::MatchHostScene}};
}

// Puts the member back to Waiting, where further ops are dropped, and sends no new hello itself.
void store_failed(LiveSession& s, const std::string& reason, LiveInstant now) {
  s.log("Could not load the host's scene: " + reason);
  s.scene = SceneSync{SceneState::Waiting, now};
}

// A copy of the member's own scene at `file` (the autosave `path`), as
// "<kept folder>/<the scene's path>" in a folder of its own below
// .halvern/collab-conflicts: its path in the project, or none when there is
// no file or it holds the host's world already.
Result<std::optional<std::string>> keep_own_scene(const LiveSession& s, std::string_view path,
                                                  const std::filesystem::path& file) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::symlink_status(file, ec);
  // Tested before the error code, since a missing file can set that as well and is no failure
  // here.
  if (status.type() == std::filesystem::file_type::not_found) return std::optional<std::string>{};
  if (ec) return fail(std::string(path) + ": " + ec.message());
  auto bytes = read_file_no_link(file, kLiveSceneBytes + 1);
  if (!bytes) return fail(std::string(path) + ": " + bytes.error().message);
  if (same_world(*bytes, *s.received_scene)) return std::optional<std::string>{};
  auto folder = claim_conflict_folder(s.project_folder, s.conflict_stamp);
  if (!folder) return fail(folder.error().message);
  // The caller has checked the path with live_autosave_path, so the prefix is there to cut off:
  // ".halvern/autosave/maps/a" leaves "maps/a".
  const std::string copy = std::string(kConflictsFolder) + "/" + *folder + "/" +
                           std::string(path.substr(kLiveAutosavePrefix.size()));
  if (auto written = write_project_file(s.project_folder, copy, *bytes, ProjectLinks::none); !written)
    return fail(copy + ": " + written.error().message);
  return std::optional<std::string>{copy};
}

// Puts the received scene in the autosave's place and queues its restore. The order matters: the
// member's own scene must be copied before the write overwrites it, and a failed copy stops the
// load with the file untouched.
void store_host_scene(LiveSession& s, const LivePurpose& p, bool ok, const json::Value* result, LiveInstant now) {
  // The autosave that was to take this member's own changes says why it did not.
  if (!ok && p.keep_own && result && result->is_string())
    return store_failed(s, "your own scene could not be kept: " + std::string(result->as_string()), now);
  const json::Value* path = ok && result ? live_member(*result, "path") : nullptr;
  if (!path || !path->is_string()) return store_failed(s, "the game has no autosave path", now);
  // keep_own_scene reads the received scene without a test of its own, so this must come first.
  if (!s.received_scene) return store_failed(s, "no scene arrived", now);
  auto file = live_autosave_path(s.project_folder, path->as_string());
  if (!file) return store_failed(s, file.error().message, now);
  if (p.keep_own) {
    // What this member changed while away from the host is not lost with
    // the host's scene: the host's wins, and a copy of the member's stays.
    auto kept = keep_own_scene(s, path->as_string(), *file);
    if (!kept) return store_failed(s, "your own scene could not be kept: " + kept.error().message, now);
    if (*kept) {
      s.log("The host's scene replaced yours; your changes are kept in " + **kept);
      ++s.scenes_kept;
      s.scene_kept_untold = true;
    }
  }
  if (auto written = write_file_atomic(*file, *s.received_scene, AtomicOptions{}); !written) {
    return store_failed(s, std::string(path->as_string()) + ": " + written.error().message, now);
  }
  // Set only after the write has succeeded; until then the offered autosave is still the member's
  // own.
  if (p.ends_offer) s.offer_replaced = true;
  // At the front, so that edits already queued run on the host's scene and not on the one it
  // replaces.
  s.command_queue.push_front(restore_command(path->as_string()));
}

void match_host_scene(LiveSession& s, const json::Value* result) {
  // A new hello may have been sent while the list was under way. Its answer then belongs to a
  // transfer already given up.
  if (s.scene.state != SceneState::Loading) return;
  // Without a result the local roster is empty: every host entity counts as unmatched, and the
  // session still becomes Live.
  RosterMatch match = match_roster(s.host_roster, roster_entries_from_reply(result ? *result : json::Value()));
  s.host_to_local = std::move(match.host_to_local);
  s.local_to_host.clear();
  // The inverse loses nothing, because match_roster gives each local entity to one host entity at
  // most.
  for (const auto& [host, local] : s.host_to_local) s.local_to_host[local] = host;
  s.unmatched = match.unmatched;
  s.generation = result ? live_unsigned_member(*result, "generation") : std::nullopt;
  s.received_scene.reset();
  s.host_roster.clear();
  s.scene = SceneSync{SceneState::Live};
  if (s.unmatched > 0) s.log(std::to_string(s.unmatched) + " of the host's entities did not match here");
  // The held ops name entities by the host's ids, so they are applied only after the maps are
  // filled and the state is Live. They are moved out first, so the loop does not run over a
  // session field.
  auto waiting = std::move(s.waiting_ops);
  s.waiting_ops.clear();
  for (auto& [sender, message] : waiting) apply_peer_command(s, message);
  s.scene_changed = true;
}

}  // namespace

// Passes on an entity this editor spawned itself, once the engine has answered with its id.
// `held_args` are the arguments kept from the request.
void forward_live_spawn(LiveSession* s, const json::Value& answer, const json::Value& held_args) {
  if (!s) return;
  // Counted down for a failed spawn as well, since the answer ends the wait either way.
  if (s->is_host && s->pending_spawns > 0) --s->pending_spawns;
  const json::Value* ok = live_member(answer, "ok");
  if (!ok || !ok->is_bool() || !ok->as_bool()) return;
  if (auto id = result_id(live_member(answer, "result"))) s->forward_spawn(*id, held_args);
}

// Finishes one engine command: releases the wait for it, carries out what its purpose asks for,
// then looks at the generation. An answer whose id has no purpose still goes through the first and
// last of these.
void handle_live_answer(LiveSession* session, const json::Value& answer, std::uint64_t request_id, LiveInstant now) {
  if (!session) return;
  LiveSession& s = *session;
  const json::Value* ok_value = live_member(answer, "ok");
  const bool ok = ok_value && ok_value->is_bool() && ok_value->as_bool();
  const json::Value* value = live_member(answer, ok ? "result" : "error");
  if (s.awaited_request == request_id) s.awaited_request.reset();
  auto found = s.purposes.find(request_id);
  if (found != s.purposes.end()) {
    LivePurpose p = std::move(found->second);
    // Removed before it is handled, so a repeated answer for the same id does nothing a second
    // time.
    s.purposes.erase(found);
    switch (p.kind) {
      case LivePurposeKind::PeerOp:
      case LivePurposeKind::Plain: break;
      case LivePurposeKind::RelaySpawn: {
        const auto id = ok ? result_id(value) : std::nullopt;
        // From here on the member's later edits can name the entity by its local id.
        if (id) s.member_lids[{p.peer, p.lid}] = *id;
        json::Value m = json::Value::object();
        m.set("kind", "op");
        m.set("seq", ++s.seq_counter);
        m.set("from", p.peer);
        m.set("n", p.n);
        m.set("cmd", "spawn");
        m.set("args", std::move(p.args));
        m.set("lid", p.lid);
        // The relay goes out even when the spawn failed, but then carries no id.
        if (id) m.set("id", *id);
        s.send_to(std::nullopt, std::move(m));
        break;
      }
      case LivePurposeKind::MirrorSpawn:
        if (auto id = ok ? result_id(value) : std::nullopt) {
          s.host_to_local[p.host_id] = *id;
          s.local_to_host[*id] = p.host_id;
        }
        break;
      case LivePurposeKind::SaveForJoiner: {
        const json::Value* path = ok && value ? live_member(*value, "path") : nullptr;
        std::optional<std::string> text;
        if (path && path->is_string()) {
          if (auto file = live_autosave_path(s.project_folder, path->as_string())) {
            // One byte over the bound tells a file that is too big from one that fits.
            if (auto read = read_file_no_link(*file, kLiveSceneBytes + 1); read && read->size() <= kLiveSceneBytes) {
              text = std::move(*read);
            }
          }
        }
        if (text) {
          // Only the scene half; the roster comes with the answer to the list.
          s.send_snapshot(p.peer, p.epoch, std::move(text), std::nullopt);
        } else {
          // With the request gone, the list's answer finds nothing to complete and no half
          // snapshot is sent.
          s.snapshot_requests.erase(p.peer);
          s.log("Could not save the scene for a joining member");
        }
        break;
      }
      case LivePurposeKind::ListForJoiner:
        if (ok && value) s.send_snapshot(p.peer, p.epoch, std::nullopt, roster_entries_from_reply(*value));
        else s.snapshot_requests.erase(p.peer);
        break;
      case LivePurposeKind::StoreHostScene: store_host_scene(s, p, ok, value, now); break;
      case LivePurposeKind::RestoreHostScene:
        s.scene_replaced = true;
        if (!ok) {
          s.log("Could not load the host's scene: " +
                (value && value->is_string() ? std::string(value->as_string()) : std::string("the scene did not load")));
        }
        // Follows a failed restore too, so the session does not stay in Loading with its ops held
        // back.
        s.command_queue.push_front(match_command());
        break;
      case LivePurposeKind::MatchHostScene: match_host_scene(s, ok ? value : nullptr); break;
    }
  }
  // Comes after the purpose was handled: match_host_scene has by then recorded this generation,
  // and an equal number changes nothing. Checked earlier, it would be ignored, as the member was
  // not Live yet.
  if (ok && value) {
    if (auto generation = live_unsigned_member(*value, "generation")) s.note_generation(*generation, now);
  }
}

}  // namespace hv::editor
