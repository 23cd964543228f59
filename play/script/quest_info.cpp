/*
 * Builds JSON from the quest log and the quest definitions. quest_info_json reads a quest's state
 * and stage, looks the stage up in the definition and passes title, stage text and objective texts
 * through display_text. quest_events_json copies events field by field.
 */
#include "play/script/quest_info.h"

#include "engine/text/lookup_errors.h"
#include "play/script/display_text.h"

namespace hv::play {

Result<json::Value> quest_info_json(ScriptState& state, const engine::Language& language, const engine::UiState& ui,
                                    std::string_view quest) {
  const engine::Quests& log = state.quests;
  auto run_state = log.state(quest);
  if (!run_state) return fail(engine::error_text(run_state.error()));
  auto stage = log.stage(quest);
  if (!stage) return fail(engine::error_text(stage.error()));
  // Dereferenced unchecked: the state and stage lookups above have already failed for an undefined
  // quest.
  const engine::QuestDef& def = **log.def(quest);
  std::string text;
  json::Value objectives = json::Value::array();
  // A stage that the definition does not list is no error: text stays empty and objectives an
  // empty array.
  if (const auto at = def.stages.find(*stage); at != def.stages.end()) {
    if (at->second.text) text = display_text(state, language, ui, *at->second.text);
    for (const auto& [id, objective] : at->second.objectives) {
      auto count = log.count(quest, id);
      // One failed count fails the whole answer, so no partial objective list gets out.
      if (!count) return fail(engine::error_text(count.error()));
      json::Value entry = json::Value::object();
      entry.set("id", id);
      entry.set("text", display_text(state, language, ui, objective.text));
      entry.set("count", *count);
      entry.set("needed", objective.count);
      objectives.push_back(std::move(entry));
    }
  }
  json::Value out = json::Value::object();
  out.set("quest", quest);
  out.set("state", engine::quest_state_text(*run_state));
  out.set("stage", *stage);
  out.set("text", text);
  out.set("objectives", std::move(objectives));
  out.set("title", display_text(state, language, ui, def.title));
  return out;
}

json::Value quest_events_json(std::span<const engine::QuestLogEvent> events) {
  json::Value out = json::Value::array();
  for (const engine::QuestLogEvent& e : events) {
    json::Value entry = json::Value::object();
    entry.set("quest", e.quest);
    entry.set("kind", e.kind);
    entry.set("stage", e.stage);
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace hv::play
