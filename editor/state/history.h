#pragma once
// The editor's undo history: every change the editor made to the world as
// the commands that restore the values before it and those that make the
// values after it again. Undo and redo replay them as ordinary commands;
// rapid changes of the same thing merge into one entry. Undoing a deletion
// brings the entity back under a new id, so two maps let old entries keep
// working.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "json/value/value.h"

namespace hv::editor {

using EditorClock = std::chrono::steady_clock;

namespace item {
struct Set {
  uint64_t id = 0;
  json::Value values;  // an object
};
struct Lighting {
  json::Value values;
};
struct Spawn {  // re-creates entity `id`
  uint64_t id = 0;
  json::Value description;
};
struct Remove {
  uint64_t id = 0;
};
struct TerrainStroke {
  bool redo = false;
  uint64_t stroke = 0;
};
}  // namespace item

using HistoryItem = std::variant<item::Set, item::Lighting, item::Spawn, item::Remove, item::TerrainStroke>;

struct HistoryEntry {
  std::string label;
  std::vector<HistoryItem> before;  // replayed by undo
  std::vector<HistoryItem> after;   // replayed by redo
  std::optional<std::string> merge_key;  // entries without one never merge
  // The press of a held widget (a dragged number) that made the entry:
  // entries of one press and one key merge however slowly the frames come.
  std::optional<uint64_t> press;
};

inline constexpr size_t kHistoryLimit = 200;
// Entries pushed closer together than this (and within one second) merge.
inline constexpr std::chrono::nanoseconds kMergeWindow{800'000'000};

struct History {
  std::vector<HistoryEntry> entries;  // oldest first
  std::vector<HistoryEntry> redo;     // most recently undone last
  std::optional<EditorClock::time_point> last_push;
  std::unordered_map<uint64_t, uint64_t> live_ids;     // history id -> id in the world now
  std::unordered_map<uint64_t, uint64_t> history_ids;  // id in the world -> history id
  uint64_t change_count = 0;

  void push(HistoryEntry entry, EditorClock::time_point now);
  // The id the history knows a world entity by.
  uint64_t history_id(uint64_t world_id) const;
  // The id a history entity has in the world now.
  uint64_t live_id(uint64_t history_id) const;
  // An entity re-created under `new_id`: both maps follow it.
  void entity_came_back(uint64_t history_id, uint64_t new_id);
};

// A command that replays one item; `recreated` is set for spawns, with the
// history id of the entity the spawn brings back.
struct ReplayCommand {
  std::string name;
  json::Value args;
  std::optional<uint64_t> recreated;
  bool operator==(const ReplayCommand&) const = default;
};

ReplayCommand undo_command_for(const History& history, const HistoryItem& item);

// Set with Set and Lighting with Lighting merge their values (y's members
// win); anything else gives a copy of y.
HistoryItem merge_history_item(const HistoryItem& x, const HistoryItem& y);
// A copy of a (an empty object when a is none) with every member of b put in.
json::Value merge_json_objects(const json::Value& a, const json::Value& b);

}  // namespace hv::editor
