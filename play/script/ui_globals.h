#pragma once
// What the screen globals of the script API do to the UI state that the
// game lends the scripts while they run: ui_open, ui_close, ui_toggle,
// ui_is_open, ui_set, ui_get and ui_events. The call frame reads the
// arguments and converts values; these say what happens and with which
// message a call fails. Names and keys are compared byte for byte.

#include <span>
#include <string_view>

#include "engine/game_ui/ui_state.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play::ui_api {

// "ui_open: no screen <name>; <known screens>" for an unknown name.
Status open(engine::UiState& ui, std::string_view name);
// Never fails, also for a name that is not open or not a screen.
void close(engine::UiState& ui, std::string_view name);
// True when it opened the screen, false when it closed it;
// "ui_toggle: no screen <name>; <known screens>" when opening fails.
Result<bool> toggle(engine::UiState& ui, std::string_view name);
bool is_open(const engine::UiState& ui, std::string_view name);
// "ui_set: bad key <key>: <reason>"; the tree is unchanged then. A missing
// value comes as null.
Status set(engine::UiState& ui, std::string_view key, json::Value value);
// Null when the key leads nowhere (nil to the script).
const json::Value* get(const engine::UiState& ui, std::string_view key);
// The clicks of the last tick, in order; read, never emptied.
std::span<const engine::UiEvent> events(const engine::UiState& ui);

}  // namespace hv::play::ui_api
