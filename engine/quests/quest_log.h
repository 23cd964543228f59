#pragma once
// The quest log's records: the quest definitions in force and each quest's
// run (state, stage, objective counts). Its operations for scripts and
// commands build on these; a reload of the quest files replaces the
// definitions and drops the runs they no longer fit.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/quests/quest_def.h"

namespace hv::engine {

enum class QuestState : uint8_t { Inactive, Active, Done, Failed };

struct QuestRun {
  QuestState state = QuestState::Inactive;
  std::string stage;                        // empty for none
  std::map<std::string, uint32_t> counts;  // objective id -> progress
  bool operator==(const QuestRun&) const = default;
};

struct Quests {
  std::map<std::string, QuestDef> definitions;  // by quest name
  std::map<std::string, QuestRun> runs;         // by quest name

  // Puts the new definitions in force and removes, whole, every run that no
  // longer fits them: its quest is gone, it is active on a stage that is
  // gone, or it ended on a named stage that is gone. Returns the names of
  // the quests whose runs were removed, in name order.
  std::vector<std::string> replace_definitions(std::map<std::string, QuestDef> fresh);
};

}  // namespace hv::engine
