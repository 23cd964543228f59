/*
 * Records edits as pairs of undo and redo calls and turns them back into commands that can be
 * sent. Stored calls carry history ids: history_call translates world ids on the way in and
 * replay_call translates them to the present world ids on the way out, so an entry still fits an
 * entity that was re-created. That holds only if entity_came_back is told of each new id before a
 * later call naming the entity is replayed. The entry builders give none rather than a step that
 * could not be replayed.
 */
#include "editor/state/history.h"

#include <functional>
#include <utility>

#include "editor/values/edit_calls.h"

namespace hv::editor {

namespace {

// Both entries need a key, and the gap is measured from the last push, merged ones included, so a
// steady run of edits can last far longer than the window. A gap of exactly 800 ms still merges.
bool merges(const History& h, const HistoryEntry& entry, EditorClock::time_point now) {
  if (!h.last_push || !entry.merge_key || h.entries.empty() || !h.entries.back().merge_key) return false;
  // Within one press the key alone decides and the time is not looked at.
  if (entry.press && entry.press == h.entries.back().press) return *entry.merge_key == *h.entries.back().merge_key;
  // A clock that went backwards counts as no time passed.
  const auto elapsed = now > *h.last_push ? now - *h.last_push : EditorClock::duration::zero();
  if (elapsed >= std::chrono::seconds(1)) return false;
  if (std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed) > kMergeWindow) return false;
  return *entry.merge_key == *h.entries.back().merge_key;
}

// The call with each entity id its row names replaced by `to(id)`.
engine::CommandCall mapped_call(engine::CommandCall call, const std::function<uint64_t(uint64_t)>& to) {
  if (const engine::CommandRow* row = edit_row(call.command))
    map_entity_args(*row, call.args, [&](const json::Value& id) -> std::optional<json::Value> {
      // Only a positive whole number can be an entity id; other values pass through as they are.
      if (id.kind() != json::Kind::PosInt) return id;
      return json::Value(to(id.number().u));
    });
  return call;
}

}  // namespace

void History::push(HistoryEntry entry, EditorClock::time_point now) {
  ++change_count;
  // Decided before last_push is overwritten below, or the gap would always be zero.
  const bool merge = merges(*this, entry, now);
  if (merge)
    redo.clear();
  else
    redo_before_last = std::exchange(redo, {});
  last_push = now;
  if (merge) {
    HistoryEntry& last = entries.back();
    // The older values win here and the newer ones in `after`: a move from 1 to 2 and then from 2
    // to 3 becomes one step, undone to 1 and redone to 3.
    for (size_t i = 0; i < std::min(entry.before.size(), last.before.size()); ++i)
      last.before[i] = merge_history_calls(entry.before[i], last.before[i]);
    for (size_t i = 0; i < std::min(entry.after.size(), last.after.size()); ++i)
      last.after[i] = merge_history_calls(last.after[i], entry.after[i]);
    // Typing put back as it was (a name field let go with Escape): no step
    // is left to undo, and what could be redone before it can be again. The
    // count of changes stays raised: others may have come between, and a
    // scene that may be unsaved asks before it closes.
    if (last.before == last.after && !last.agent_change) {
      entries.pop_back();
      // Without this the next push could merge into the entry before the one just dropped.
      last_push.reset();
      if (redo.empty()) redo = std::exchange(redo_before_last, {});
    }
    return;
  }
  if (entries.size() >= kHistoryLimit) entries.erase(entries.begin());
  entries.push_back(std::move(entry));
}

// An entity that was never re-created has no record in either map and goes by the same id in both.
uint64_t History::history_id(uint64_t world_id) const {
  const auto it = history_ids.find(world_id);
  return it == history_ids.end() ? world_id : it->second;
}

uint64_t History::live_id(uint64_t history_id) const {
  const auto it = live_ids.find(history_id);
  return it == live_ids.end() ? history_id : it->second;
}

void History::entity_came_back(uint64_t history_id, uint64_t new_id) {
  // The earlier world id must stop leading here. Entity 7 brought back as 12 and later as 15 ends
  // with 7 leading to 15, and only 15 leading to 7.
  if (const auto old = live_ids.find(history_id); old != live_ids.end()) history_ids.erase(old->second);
  live_ids[history_id] = new_id;
  history_ids[new_id] = history_id;
}

HistoryCall history_call(const History& h, engine::CommandCall call, std::optional<uint64_t> brings_back) {
  return {mapped_call(std::move(call), [&](uint64_t id) { return h.history_id(id); }), brings_back};
}

std::optional<HistoryCall> inverse_history_call(const History& h, const engine::CommandCall& call,
                                                const json::Value& result, const json::Value* before) {
  const engine::CommandRow* row = edit_row(call.command);
  if (!row || !row->inverse) return std::nullopt;
  std::optional<engine::CommandCall> undo = row->inverse(call.args, result, before);
  if (!undo) return std::nullopt;
  const engine::CommandRow* undo_row = edit_row(undo->command);
  std::optional<uint64_t> brings_back;
  if (undo_row && undo_row->edit == engine::EditForm::Made) {
    // An undo that makes an entity gets a new world id for it, so the history id of the entity the
    // call named is kept for entity_came_back.
    const std::vector<uint64_t> gone = named_entity_ids(*row, call.args);
    if (gone.empty()) return std::nullopt;
    brings_back = h.history_id(gone.front());
  }
  return history_call(h, std::move(*undo), brings_back);
}

std::optional<HistoryEntry> outside_edit_entry(const History& h, std::string label, const engine::CommandCall& call,
                                               const engine::CommandCall& undo, std::optional<uint64_t> made) {
  const engine::CommandRow* row = edit_row(call.command);
  if (!row) return std::nullopt;
  // An undo of several commands is a step of several calls; the entities
  // its calls make again are those the call named, in their order.
  std::vector<engine::CommandCall> undo_calls;
  if (undo.command == "batch") {
    const json::Value* commands = undo.args.is_object() ? undo.args.find("commands") : nullptr;
    if (!commands || !commands->is_array() || commands->empty()) return std::nullopt;
    for (const json::Value& c : commands->items()) {
      // Each command of a batch holds its name among its arguments, so the name is taken out to
      // leave a plain call.
      json::Value args = c;
      args.erase("cmd");
      undo_calls.push_back({json::string_member(c, "cmd"), std::move(args)});
    }
  } else {
    undo_calls.push_back(undo);
  }
  const std::vector<uint64_t> gone = named_entity_ids(*row, call.args);
  size_t brought_back = 0;
  HistoryEntry entry;
  for (const engine::CommandCall& u : undo_calls) {
    const engine::CommandRow* undo_row = edit_row(u.command);
    if (!undo_row) return std::nullopt;
    std::optional<uint64_t> back;
    if (undo_row->edit == engine::EditForm::Made) {
      // More entities to make than the call named: one would come back with no id that older
      // entries know.
      if (brought_back == gone.size()) return std::nullopt;
      back = h.history_id(gone[brought_back++]);
    }
    entry.before.push_back(history_call(h, u, back));
  }
  std::optional<uint64_t> back_after;
  if (row->edit == engine::EditForm::Made) {
    // Redo makes this entity anew, and it must return under the id that undo knew it by.
    if (!made) return std::nullopt;
    back_after = h.history_id(*made);
  }
  entry.label = std::move(label);
  entry.after.push_back(history_call(h, call, back_after));
  return entry;
}

HistoryCall set_history_call(const History& h, uint64_t id, json::Value fields) {
  if (!fields.is_object()) fields = json::Value::object();
  // `id` is a world id here; history_call turns it into the history's.
  fields.set("id", id);
  return history_call(h, {"set", std::move(fields)});
}

engine::CommandCall replay_call(const History& h, const HistoryCall& c) {
  return mapped_call(c.call, [&](uint64_t id) { return h.live_id(id); });
}

json::Value merge_json_objects(const json::Value& a, const json::Value& b) {
  json::Value out = a.is_object() ? a : json::Value::object();
  if (b.is_object())
    for (const json::Member& m : b.members()) out.set(m.name(), m.value);
  return out;
}

HistoryCall merge_history_calls(const HistoryCall& x, const HistoryCall& y) {
  const engine::CommandRow* row = edit_row(x.call.command);
  // Calls that do not merge fields are replaced whole by y, so push's argument order still keeps
  // the oldest `before` and the newest `after`.
  if (x.call.command != y.call.command || !row || row->edit != engine::EditForm::Fields) return y;
  return {{x.call.command, merge_json_objects(x.call.args, y.call.args)}, x.brings_back};
}

}  // namespace hv::editor
