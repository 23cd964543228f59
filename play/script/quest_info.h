#pragma once
// One quest as a quest log screen or the `quest` command shows it: title
// and stage text translated, the state as a word, and the current stage's
// objectives with their counts; and the quest events as JSON.

#include <span>
#include <string_view>

#include "engine/game_ui/ui_state.h"
#include "engine/lang/language.h"
#include "engine/quests/quest_log.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/script/script_state.h"

namespace hv::play {

// {quest, title, state, stage, text, objectives: [{id, text, count, needed}]};
// the quest log's error text for a quest that is not defined.
Result<json::Value> quest_info_json(ScriptState& state, const engine::Language& language, const engine::UiState& ui,
                                    std::string_view quest);

// [{quest, kind, stage}] in their order.
json::Value quest_events_json(std::span<const engine::QuestLogEvent> events);

}  // namespace hv::play
