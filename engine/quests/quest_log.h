#pragma once
// The quest log: the quest definitions in force, each quest's run (state,
// stage, objective counts) and the quest events of this tick and the last.
// Scripts, the `quest` command and dialogue hooks all act on the one log
// in the shared script state; a reload of the quest files replaces the
// definitions and drops the runs they no longer fit. Every operation that
// fails leaves the log as it was.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/quests/quest_def.h"
#include "engine/text/lookup_errors.h"
#include "json/value/value.h"

namespace hv::engine {

enum class QuestState : uint8_t { Inactive, Active, Done, Failed };

// "inactive", "active", "done" or "failed".
std::string_view quest_state_text(QuestState state);

struct QuestRun {
  QuestState state = QuestState::Inactive;
  std::string stage;                        // empty for none
  std::map<std::string, uint32_t> counts;  // objective id -> progress
  bool operator==(const QuestRun&) const = default;
};

// One thing that happened to a quest; `kind` is "started", "stage", "done"
// or "failed". (The event log's own record of it is QuestEvent.)
struct QuestLogEvent {
  std::string quest, stage, kind;
  bool operator==(const QuestLogEvent&) const = default;
};

template <class T>
using QuestResult = std::expected<T, QuestLookupError>;

struct Quests {
  // Recorded during this tick; handed on as `last_events` once a tick,
  // before the scripts run.
  std::vector<QuestLogEvent> pending_events;
  std::vector<QuestLogEvent> last_events;
  std::map<std::string, QuestDef> definitions;  // by quest name
  std::map<std::string, QuestRun> runs;         // by quest name

  // Puts the new definitions in force and removes, whole, every run that no
  // longer fits them: its quest is gone, it is active on a stage that is
  // gone, or it ended on a named stage that is gone. Returns the names of
  // the quests whose runs were removed, in name order.
  std::vector<std::string> replace_definitions(std::map<std::string, QuestDef> fresh);

  QuestResult<const QuestDef*> def(std::string_view quest) const;
  std::vector<std::string> quest_ids() const;
  // The objective must belong to some stage of the quest.
  QuestResult<void> check_objective(std::string_view quest, std::string_view objective) const;
  QuestResult<QuestState> state(std::string_view quest) const;
  // The current stage while the quest is active, else "".
  QuestResult<std::string> stage(std::string_view quest) const;
  // 0 unless the quest is active and the objective has progress.
  QuestResult<uint32_t> count(std::string_view quest, std::string_view objective) const;

  // True when the quest (inactive or failed) started at its first stage.
  QuestResult<bool> start(std::string_view quest);
  QuestResult<void> set_stage(std::string_view quest, std::string_view stage);
  // Adds `amount` (held within 0 and the target) to an objective of the
  // current stage and, when the stage is then met, moves on one stage or
  // ends the quest. The objective's new count; 0 when nothing changed.
  QuestResult<uint32_t> progress(std::string_view quest, std::string_view objective, int64_t amount);
  // Ends the quest as done or failed from any state; its stage stays.
  QuestResult<void> finish(std::string_view quest, QuestState end);
  void push_event(std::string quest, std::string stage, std::string kind);

  // Every defined quest with its state, stage, counts and stage ids.
  json::Value to_json() const;
  // The runs that are not inactive, as a save keeps them.
  std::vector<std::pair<std::string, json::Value>> save_json() const;
  // The runs a save's `quests` object describes, checked against the
  // definitions; `save` names the save in the reports of quests that are
  // gone. A problem names the quest: "<id>: <text>". On success the runs replace the log's, recording no event, and
  // the reports are returned; an entry that does not read changes nothing.
  QuestResult<std::vector<std::string>> restore_runs(const json::Value& saved, std::string_view save);
};

// The stage of a quest's definition, or the no-stage error naming `quest`.
QuestResult<const QuestStage*> find_stage(const QuestDef& def, std::string_view quest, std::string_view stage);

}  // namespace hv::engine
