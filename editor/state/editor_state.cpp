/*
 * Holds the editor's selection and its cached values, applies edits to them, and turns the user's
 * changes into messages for the game. A command leaves through send_command, which files a pending
 * reply under a tag and a generation number for whoever takes the answer later. The selection is
 * one primary entity with cached values and two snapshots, plus a list of further entities;
 * select_entity resets all of it, so the methods that keep the list save it first and put it back
 * afterwards. An entity edit records its undo step before it touches the caches, and sends its
 * command last. The free functions at the end build history entries that pair undo calls with redo
 * calls.
 */
#include "editor/state/editor_state.h"

#include <algorithm>

#include "code/view/workshop_view.h"
#include "code/workspace/app_sender.h"
#include "code/workspace/workspace.h"
#include "editor/chat/chat_session.h"
#include "editor/collab/collab_client.h"
#include "editor/docs/docs_pages.h"
#include "editor/state/docs_request.h"
#include "editor/collab/collab_step.h"
#include "shell/app/editor_link.h"
#include "editor/values/command_args.h"
#include "editor/values/edit_calls.h"
#include "engine/sim/agent_request.h"
#include "platform/helpers/web_address.h"

namespace hv::editor {

EditorState::EditorState() : open_address(open_web_address) { open_project = open_in_new_editor; }
EditorState::~EditorState() = default;
EditorState::EditorState(EditorState&&) noexcept = default;
EditorState& EditorState::operator=(EditorState&&) noexcept = default;

// Without a channel to the game the caller still gets a callable sender, one that discards each
// request, so it needs no check of its own.
code::CommandSender EditorState::code_sender() const {
  if (!to_sim) return [](engine::AgentRequest) {};
  return code::app_command_sender(to_sim);
}

void EditorState::send_message(engine::AppMessage message) {
  if (to_sim) to_sim->send(std::move(message));
}

// Everything that reads args, the live room and the list check included, has to run before args is
// moved into the request.
void EditorState::send_command(ReplyTag tag, std::string_view name, json::Value args) {
  // This editor's own edits reach the live room; what the session queued
  // for itself (tagged Live) never goes back to it.
  std::optional<json::Value> spawn_args;
  if (collab->live && tag.kind != ReplyKind::Live) {
    // What the call makes is shared once the engine has named it.
    const engine::CommandRow* row = edit_row(name);
    // Such a call is not forwarded now. Its arguments are kept with the pending reply instead, and
    // a host also counts it in pending_spawns.
    if (row && row->live_shared && row->edit == engine::EditForm::Made) {
      spawn_args = args;
      if (collab->live->is_host) ++collab->live->pending_spawns;
    } else {
      collab->live->forward_local_command(name, args);
    }
  }
  // These commands change what an entity list would show. A list request sent at generation 4
  // keeps that 4 in its pending entry while a later rename raises the counter to 5, so the two can
  // be told apart.
  if (name == "remove" || (name == "set" && args.is_object() && (args.find("name") || args.find("visible"))))
    ++list_generation;
  auto [request, reply] = engine::CommandRequest::make(std::string(name), std::move(args));
  // A closed channel drops the request, whose reply then reads as closed.
  send_message(engine::app::Command{std::move(request)});
  const uint64_t generation = tag.kind == ReplyKind::EntityList ? list_generation : edit_generation;
  pending_requests.push_back(PendingReply{std::move(reply), std::move(spawn_args), tag, generation});
}

bool EditorState::has_pending(ReplyKind kind) const {
  return std::any_of(pending_requests.begin(), pending_requests.end(),
                     [&](const PendingReply& p) { return p.tag.kind == kind; });
}

bool EditorState::has_pending_tag(const ReplyTag& tag) const {
  return std::any_of(pending_requests.begin(), pending_requests.end(),
                     [&](const PendingReply& p) { return p.tag == tag; });
}

// One clock reading serves all the timers, so they start exactly level; the last member starts
// empty.
void EditorState::start_query_clocks() {
  const EditorClock::time_point t = now();
  query_clocks = QueryClocks{t, t, t, t, t, t, t, t, std::nullopt};
}

void EditorState::set_remote_cursor(std::string owner, std::string label, CursorTarget target, uint8_t shape) {
  CursorTarget previous;
  // The old target has to be read before the erase below. An owner seen for the first time gets a
  // default-constructed previous target.
  for (const RemoteCursor& c : remote_cursors)
    if (c.owner == owner) previous = c.target;
  std::erase_if(remote_cursors, [&](const RemoteCursor& c) { return c.owner == owner; });
  remote_cursors.push_back({std::move(owner), std::move(label), target, previous, now(), shape});
}

void EditorState::pause_game(bool paused) { send_message(engine::app::Paused{paused}); }

void EditorState::select_entity(bool some, uint64_t id) {
  // The list is cleared even when the primary stays the same: selecting 5 again while 5, 7 and 9
  // are selected leaves 5 alone, with its cached values intact.
  multi_selection.clear();
  if (has_selection == some && (!some || selected_id == id)) return;
  ++selection_change;
  has_selection = some;
  selected_id = some ? id : 0;
  selected_json.reset();
  selection_snapshot.reset();
  selection_base.reset();
  refresh_selection_now = some;
  if (some) refresh_files_now = true;
}

// With 5 as primary and 7, 9 in the list, toggling 5 makes 7 the primary and leaves 9; toggling 9
// only drops it from the list; toggling 3 makes 3 the primary and the list 5, 7, 9.
void EditorState::toggle_selected(uint64_t id) {
  if (has_selection && id == selected_id) {
    if (multi_selection.empty()) return select_entity(false, 0);
    SelectionEntry first = std::move(multi_selection.front());
    std::vector<SelectionEntry> rest(std::make_move_iterator(multi_selection.begin() + 1),
                                     std::make_move_iterator(multi_selection.end()));
    select_entity(true, first.id);
    // The promoted entity's known values go back in after select_entity has reset them. Snapshot
    // and base start equal, so no change counts as unrecorded.
    if (first.values) {
      selected_json = *first.values;
      selection_snapshot = entity_snapshot_from_json(*first.values);
      selection_base = selection_snapshot;
    }
    multi_selection = std::move(rest);
    return;
  }
  const auto in_list = std::find_if(multi_selection.begin(), multi_selection.end(),
                                    [&](const SelectionEntry& e) { return e.id == id; });
  if (in_list != multi_selection.end()) {
    multi_selection.erase(in_list);
    return;
  }
  if (!has_selection) return select_entity(true, id);
  // The old primary's values are copied here because select_entity resets selected_json.
  SelectionEntry old{selected_id, selected_json};
  std::vector<SelectionEntry> others = std::move(multi_selection);
  select_entity(true, id);
  others.insert(others.begin(), std::move(old));
  multi_selection = std::move(others);
}

// Unlike toggling, this never changes an existing primary or removes anything. The new entry has
// no values yet, so selection_values returns none until they are filled in.
void EditorState::add_to_selection(uint64_t id) {
  if (!has_selection) return select_entity(true, id);
  if (id == selected_id) return;
  if (std::none_of(multi_selection.begin(), multi_selection.end(),
                   [&](const SelectionEntry& e) { return e.id == id; }))
    multi_selection.push_back({id, std::nullopt});
}

// All or nothing: one entity without values makes the whole result empty, so a caller never works
// on part of the selection. The primary comes first.
std::optional<std::vector<std::pair<uint64_t, json::Value>>> EditorState::selection_values() const {
  if (!has_selection || !selected_json) return std::nullopt;
  std::vector<std::pair<uint64_t, json::Value>> out{{selected_id, *selected_json}};
  for (const SelectionEntry& e : multi_selection) {
    if (!e.values) return std::nullopt;
    out.emplace_back(e.id, *e.values);
  }
  return out;
}

void apply_edit_to_cached_values(json::Value& cached, const json::Value& args) {
  if (!cached.is_object() || !args.is_object()) return;
  for (const json::Member& m : args.members()) {
    if (m.name() == "id" || m.name() == "cmd") continue;
    // A light is merged, not replaced: an edit holding only one of its members leaves the others
    // as cached. The value false removes the light, and an object is stored whole when there was
    // none.
    if (m.name() == "light") {
      json::Value* light = cached.find("light");
      if (m.value.is_bool() && !m.value.as_bool()) {
        cached.erase("light");
      } else if (m.value.is_object() && light && light->is_object()) {
        for (const json::Member& l : m.value.members()) light->set(l.name(), l.value);
      } else {
        cached.set("light", m.value);
      }
      continue;
    }
    cached.set(m.name(), m.value);
  }
}

void EditorState::apply_edit_to_selection_caches(const json::Value& args) {
  const std::optional<uint64_t> id = unsigned_member(args, "id");
  if (!id) return;
  if (has_selection && *id == selected_id) {
    if (selected_json) apply_edit_to_cached_values(*selected_json, args);
    // Moving the base up to the snapshot keeps apply_entity_edit from counting this change in its
    // next undo step.
    selection_base = selection_snapshot;
    return;
  }
  for (SelectionEntry& e : multi_selection)
    if (e.id == *id && e.values) apply_edit_to_cached_values(*e.values, args);
}

// A new notice replaces the one before it, and its time runs from this call.
void EditorState::show_notice(std::string text, NoticeKind kind) {
  notice = Notice{std::move(text), now() + kNoticeSeconds, kind};
}

// Because of that order, edits of the same members give the same text however they were built:
// scale, id and position become "position,scale". The merge key relies on this.
std::string edit_key_list(const json::Value& args) {
  std::string out;
  // An object's members are held in byte order of their names already.
  for (const json::Member& m : args.members()) {
    if (m.name() == "id") continue;
    if (!out.empty()) out += ',';
    out += m.name();
  }
  return out;
}

namespace {

std::string spaced(std::string keys) {
  std::string out;
  for (char c : keys) {
    out += c;
    if (c == ',') out += ' ';
  }
  return out;
}

}  // namespace

void EditorState::apply_entity_edit(json::Value args) {
  const std::optional<uint64_t> id = unsigned_member(args, "id");
  if (id && selection_snapshot && selection_base) {
    // The undo arguments come from the difference between the two snapshots. With no difference
    // nothing is recorded, yet the edit is still applied and sent.
    if (std::optional<json::Value> undo = entity_changes_json(*selection_snapshot, *selection_base)) {
      const uint64_t hid = history.history_id(*id);
      const std::string keys = edit_key_list(args);
      HistoryEntry entry;
      entry.label = "Edit " + spaced(keys);
      // For history id 12 and the keys above this reads "set:12:position,scale", so edits of
      // another entity or other members get a different key.
      entry.merge_key = "set:" + std::to_string(hid) + ":" + keys;
      entry.press = inspector_edit_press();
      entry.before.push_back(history_call(history, {"set", std::move(*undo)}));
      entry.after.push_back(history_call(history, {"set", args}));
      history.push(std::move(entry), now());
    }
  }
  // Raised before the send, so this edit's own pending reply carries the new number and earlier
  // requests carry a lower one.
  ++edit_generation;
  if (selected_json) apply_edit_to_cached_values(*selected_json, args);
  // This must follow the undo step above, which needs the old base; left behind, the base would
  // make the next undo step cover this edit too.
  selection_base = selection_snapshot;
  if (id) {
    const json::Value* name = args.find("name");
    const json::Value* visible = args.find("visible");
    // The outliner's rows take the new name and visibility at once, without waiting for the
    // answer.
    for (EntitySummary& row : outliner_entities) {
      if (row.id != *id) continue;
      if (name && name->is_string()) row.name = std::string(name->as_string());
      if (visible && visible->is_bool()) row.visible = visible->as_bool();
    }
  }
  send_command({ReplyKind::Edit}, "set", std::move(args));
}

bool EditorState::scene_unsaved() const {
  // The counts are compared for any difference, so a count below the saved one is unsaved too.
  // Terrain work is tracked by its own flags.
  return scene_change_count() != saved_change_count || terrain.edited || terrain.painted;
}

json::Value transform_to_json(uint64_t id, const Vec3f& position, const Vec3f& rotation, const Vec3f& scale) {
  json::Value out = json::Value::object();
  out.set("id", id);
  out.set("position", vec3_to_tidy_json(position));
  out.set("rotation", vec3_to_tidy_json(rotation));
  out.set("scale", vec3_to_tidy_json(scale));
  return out;
}

// The result has all three keys in every case; one missing from the values, or values that are no
// object, gives an empty json::Value.
json::Value transform_values_of(const json::Value& values) {
  json::Value out = json::Value::object();
  for (std::string_view key : {"position", "rotation", "scale"}) {
    const json::Value* v = values.is_object() ? values.find(key) : nullptr;
    out.set(key, v ? *v : json::Value());
  }
  return out;
}

// The undo call is built from the entity's values, so they must be those from before the removal.
// None is returned when no inverse can be made.
std::optional<HistoryEntry> delete_history_entry(const EditorState& state, uint64_t id, const json::Value& values) {
  const engine::CommandCall removal{"remove", id_object(id)};
  std::optional<HistoryCall> undo = inverse_history_call(state.history, removal, json::Value(), &values);
  if (!undo) return std::nullopt;
  HistoryEntry entry;
  entry.label = "Delete";
  entry.before.push_back(std::move(*undo));
  entry.after.push_back(history_call(state.history, removal));
  return entry;
}

// Needs the id the engine gave the entity, since the undo call is derived from it; hence it can
// only run once the answer is in.
std::optional<HistoryEntry> spawn_history_step(const EditorState& state, std::string label, uint64_t id,
                                               const json::Value& spawn_args) {
  const engine::CommandCall spawn{"spawn", command_args_of(spawn_args)};
  std::optional<HistoryCall> undo = inverse_history_call(state.history, spawn, id_object(id), nullptr);
  if (!undo) return std::nullopt;
  HistoryEntry entry;
  entry.label = std::move(label);
  entry.before.push_back(std::move(*undo));
  entry.after.push_back(history_call(state.history, spawn, id));
  return entry;
}

HistoryEntry terrain_history_step(uint64_t stroke, bool painted) {
  HistoryEntry entry;
  entry.label = painted ? "Paint" : "Sculpt";
  // For stroke 3 the undo side gets action "undo" and the redo side "redo", both with stroke 3.
  // The entry holds only the stroke's number, no terrain data.
  for (const bool redo : {false, true}) {
    json::Value args = json::Value::object();
    args.set("action", redo ? "redo" : "undo");
    args.set("stroke", stroke);
    (redo ? entry.after : entry.before).push_back({{"terrain_history", std::move(args)}, std::nullopt});
  }
  return entry;
}

}  // namespace hv::editor
