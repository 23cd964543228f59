#pragma once
// The editor's undo history: every change the editor made to the world as
// the plain commands that restore the values before it and those that make
// the values after it again, as their rows describe them. Undo and redo replay them as ordinary commands;
// rapid changes of the same thing merge into one entry. Undoing a deletion
// brings the entity back under a new id, so two maps let old entries keep
// working.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/state/editor_action.h"
#include "engine/commands/command_row.h"
#include "json/value/value.h"

namespace hv::editor {

using EditorClock = std::chrono::steady_clock;

// One command of an entry: a plain call (name and arguments) whose entity
// ids are the history's own, and, for a call that makes an entity, the
// history id of the entity it brings back.
struct HistoryCall {
  engine::CommandCall call;
  std::optional<uint64_t> brings_back;
  bool operator==(const HistoryCall&) const = default;
};

struct HistoryEntry {
  std::string label;
  std::vector<HistoryCall> before;  // replayed by undo
  std::vector<HistoryCall> after;   // replayed by redo
  std::optional<std::string> merge_key;  // entries without one never merge
  // The press of a held widget (a dragged number) that made the entry:
  // entries of one press and one key merge however slowly the frames come.
  std::optional<uint64_t> press;
  // An edit the agent made: its change record's serial, and the change
  // count right after it was recorded (a revert that finds nothing after it
  // puts the count back).
  std::optional<uint64_t> agent_change;
  uint64_t recorded_at = 0;
};

inline constexpr size_t kHistoryLimit = 200;
// Entries pushed closer together than this (and within one second) merge.
inline constexpr std::chrono::nanoseconds kMergeWindow{800'000'000};

struct History {
  std::vector<HistoryEntry> entries;  // oldest first
  std::vector<HistoryEntry> redo;     // most recently undone last
  // What the last entry's first push took out of `redo`: given back if the
  // entry comes to nothing (typing put back as it was).
  std::vector<HistoryEntry> redo_before_last;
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

// A call as the editor sent it, its entity ids (by its row) turned into
// the ids the history knows them by.
HistoryCall history_call(const History& history, engine::CommandCall call,
                         std::optional<uint64_t> brings_back = std::nullopt);
// The row's inverse of a call the editor made, as a history call: for an
// inverse that makes an entity, the one the call removed is brought back.
// None when the row has no inverse or the facts it needs are missing.
std::optional<HistoryCall> inverse_history_call(const History& history, const engine::CommandCall& call,
                                                const json::Value& result, const json::Value* before);
// The entry of an edit made outside the editor (the agent's) whose row's
// inverse is known: `undo` before (a batch as its commands, one call each),
// `call` after, each bringing back the entity it makes (those `call`
// removed, in its order; `made`, the one it made). None when an entity to
// bring back is not known.
std::optional<HistoryEntry> outside_edit_entry(const History& history, std::string label,
                                               const engine::CommandCall& call, const engine::CommandCall& undo,
                                               std::optional<uint64_t> made);
// A `set` of an entity's fields.
HistoryCall set_history_call(const History& history, uint64_t id, json::Value fields);

// The call to send now: its entity ids turned into the ids the entities
// have in the world now.
engine::CommandCall replay_call(const History& history, const HistoryCall& call);

// Two calls of one command whose row merges fields give one call with both
// calls' arguments (y's members win); anything else gives a copy of y.
HistoryCall merge_history_calls(const HistoryCall& x, const HistoryCall& y);
// A copy of a (an empty object when a is none) with every member of b put in.
json::Value merge_json_objects(const json::Value& a, const json::Value& b);

// A single spawn whose answer completes a history entry.
struct PendingSpawn {
  json::Value description;
  std::string label;
};

// A duplicate of several entities, recorded once every answer came.
struct DuplicateBatch {
  std::vector<json::Value> sources;                    // by index
  std::vector<std::pair<size_t, uint64_t>> answered;   // (index, new id)
  size_t expected = 0;                                 // answers still due
};

// The history as the editor keeps it: the entries, the change count at the
// last scene save, the generation every recorded edit raises, the history
// kept while the game plays, and the edits whose answers complete an entry.
// Part of the editor state.
struct HistoryState {
  History history;
  // The history as the world left edit mode for play, while that play
  // session lasts: returning puts it back with the world.
  std::optional<History> history_at_play;
  uint64_t saved_change_count = 0;
  // The changes to this world with no step of their own to undo: the edits
  // others in a live session made, and what a prefab command made of an
  // instance. Unsaved like the history's own.
  uint64_t stepless_change_count = 0;
  uint64_t edit_generation = 0;
  // Raised by each command that changes what the outliner shows before the
  // game answers (a name, a visibility, a removal): an entity list asked
  // for before it would take the change back.
  uint64_t list_generation = 0;
  std::optional<PendingSpawn> pending_spawn;
  std::optional<DuplicateBatch> duplicate_batch;
  // Actions held in their order while what they act on is still being
  // answered (run_editor_actions), and since when the first of them waits.
  ActionQueue waiting_actions;
  std::optional<EditorClock::time_point> actions_waiting_since;
  std::optional<EditorClock::time_point> last_stroke_time;
};

}  // namespace hv::editor
