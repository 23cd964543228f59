#pragma once
// The `ui` command's work on the UI state: set values, open and close
// screens, and click a button as a player would, in that order, then
// answer with the state. The game command executor registers it.

#include <string>
#include <vector>

#include "engine/game_ui/ui_state.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// Runs the parts present in `args` (set, open, close, click); the first
// failure ends it with its message, and what earlier parts changed stays.
Result<json::Value> run_ui_command(UiState& ui, const json::Value& args);

// {"events", "open", "screens", "state"}: the queued clicks, the open
// screens in opening order, the known screens by name, the value tree.
json::Value ui_status(const UiState& ui);

// One name or an array of names; every element must be a string.
Result<std::vector<std::string>> screen_names_arg(const json::Value& value);

}  // namespace hv::engine
