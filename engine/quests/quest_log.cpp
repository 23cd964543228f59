#include "engine/quests/quest_log.h"

namespace hv::engine {
namespace {

bool run_fits(const QuestRun& run, const QuestDef& def) {
  switch (run.state) {
    case QuestState::Inactive: return true;
    case QuestState::Active: return def.stages.contains(run.stage);
    case QuestState::Done:
    case QuestState::Failed: return run.stage.empty() || def.stages.contains(run.stage);
  }
  return true;
}

}  // namespace

std::vector<std::string> Quests::replace_definitions(std::map<std::string, QuestDef> fresh) {
  definitions = std::move(fresh);
  std::vector<std::string> dropped;
  for (auto it = runs.begin(); it != runs.end();) {
    const auto def = definitions.find(it->first);
    if (def != definitions.end() && run_fits(it->second, def->second)) {
      ++it;
      continue;
    }
    dropped.push_back(it->first);
    it = runs.erase(it);
  }
  return dropped;
}

}  // namespace hv::engine
