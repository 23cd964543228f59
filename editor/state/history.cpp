#include "editor/state/history.h"

namespace hv::editor {

namespace {

bool merges(const History& h, const HistoryEntry& entry, EditorClock::time_point now) {
  if (!h.last_push || !entry.merge_key || h.entries.empty() || !h.entries.back().merge_key) return false;
  if (entry.press && entry.press == h.entries.back().press) return *entry.merge_key == *h.entries.back().merge_key;
  // A clock that went backwards counts as no time passed.
  const auto elapsed = now > *h.last_push ? now - *h.last_push : EditorClock::duration::zero();
  if (elapsed >= std::chrono::seconds(1)) return false;
  if (std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed) > kMergeWindow) return false;
  return *entry.merge_key == *h.entries.back().merge_key;
}

json::Value with_id(json::Value args, uint64_t id) {
  if (!args.is_object()) args = json::Value::object();
  args.set("id", id);
  return args;
}

}  // namespace

void History::push(HistoryEntry entry, EditorClock::time_point now) {
  ++change_count;
  redo.clear();
  const bool merge = merges(*this, entry, now);
  last_push = now;
  if (merge) {
    HistoryEntry& last = entries.back();
    for (size_t i = 0; i < std::min(entry.before.size(), last.before.size()); ++i)
      last.before[i] = merge_history_item(entry.before[i], last.before[i]);
    for (size_t i = 0; i < std::min(entry.after.size(), last.after.size()); ++i)
      last.after[i] = merge_history_item(last.after[i], entry.after[i]);
    return;
  }
  if (entries.size() >= kHistoryLimit) entries.erase(entries.begin());
  entries.push_back(std::move(entry));
}

uint64_t History::history_id(uint64_t world_id) const {
  const auto it = history_ids.find(world_id);
  return it == history_ids.end() ? world_id : it->second;
}

uint64_t History::live_id(uint64_t history_id) const {
  const auto it = live_ids.find(history_id);
  return it == live_ids.end() ? history_id : it->second;
}

void History::entity_came_back(uint64_t history_id, uint64_t new_id) {
  if (const auto old = live_ids.find(history_id); old != live_ids.end()) history_ids.erase(old->second);
  live_ids[history_id] = new_id;
  history_ids[new_id] = history_id;
}

ReplayCommand undo_command_for(const History& h, const HistoryItem& it) {
  struct Visit {
    const History& h;
    ReplayCommand operator()(const item::Set& s) const { return {"set", with_id(s.values, h.live_id(s.id)), {}}; }
    ReplayCommand operator()(const item::Lighting& l) const { return {"lighting", l.values, {}}; }
    ReplayCommand operator()(const item::Spawn& s) const { return {"spawn", s.description, s.id}; }
    ReplayCommand operator()(const item::Remove& r) const {
      return {"remove", with_id(json::Value::object(), h.live_id(r.id)), {}};
    }
    ReplayCommand operator()(const item::TerrainStroke& t) const {
      json::Value args = json::Value::object();
      args.set("action", t.redo ? "redo" : "undo");
      args.set("stroke", t.stroke);
      return {"terrain_history", std::move(args), {}};
    }
  };
  return std::visit(Visit{h}, it);
}

json::Value merge_json_objects(const json::Value& a, const json::Value& b) {
  json::Value out = a.is_object() ? a : json::Value::object();
  if (b.is_object())
    for (const json::Member& m : b.members()) out.set(m.name(), m.value);
  return out;
}

HistoryItem merge_history_item(const HistoryItem& x, const HistoryItem& y) {
  if (const auto* xs = std::get_if<item::Set>(&x))
    if (const auto* ys = std::get_if<item::Set>(&y)) return item::Set{xs->id, merge_json_objects(xs->values, ys->values)};
  if (const auto* xl = std::get_if<item::Lighting>(&x))
    if (const auto* yl = std::get_if<item::Lighting>(&y)) return item::Lighting{merge_json_objects(xl->values, yl->values)};
  return y;
}

}  // namespace hv::editor
