/*
 * Turns the answers of the UI state into the results and error texts of the scripts' screen
 * functions, working directly on the state passed in and keeping nothing between calls.
 */
#include "play/script/ui_globals.h"

#include <variant>

#include "engine/text/name_list.h"

namespace hv::play::ui_api {
namespace {

// The scripts' own words: the name and key stand unquoted.
std::string no_screen(std::string_view global, std::string_view name, const engine::UiState& ui) {
  return std::string(global) + ": no screen " + std::string(name) + "; " +
         engine::list_names_message("screens", ui.screen_names());
}

}  // namespace

Status open(engine::UiState& ui, std::string_view name) {
  if (!ui.open_screen(name)) return fail(no_screen("ui_open", name, ui));
  return {};
}

void close(engine::UiState& ui, std::string_view name) { ui.close_screen(name); }

Result<bool> toggle(engine::UiState& ui, std::string_view name) {
  // An open screen takes the closing path, which cannot fail; only opening can meet an unknown
  // name.
  if (ui.is_open(name)) {
    ui.close_screen(name);
    return false;
  }
  if (!ui.open_screen(name)) return fail(no_screen("ui_toggle", name, ui));
  return true;
}

bool is_open(const engine::UiState& ui, std::string_view name) { return ui.is_open(name); }

Status set(engine::UiState& ui, std::string_view key, json::Value value) {
  auto stored = ui.set_path(key, std::move(value));
  if (stored) return {};
  // A bad key gives its bare reason, as the message already names the key; another error gives its
  // full text.
  const auto* bad = std::get_if<engine::ScreenError::BadKey>(&stored.error().error);
  return fail("ui_set: bad key " + std::string(key) + ": " + (bad ? bad->reason : stored.error().text()));
}

const json::Value* get(const engine::UiState& ui, std::string_view key) { return engine::json_get_path(ui.values, key); }

// The span views the state's own list, so it must not be used after that list changes.
std::span<const engine::UiEvent> events(const engine::UiState& ui) { return ui.events; }

}  // namespace hv::play::ui_api
