/*
 * Turns one JSON argument object into calls on UiState and answers with a JSON snapshot of that
 * state. The parts run in a fixed sequence, so a click can reach a screen that the open part of
 * the same call has just opened. The rules about paths, screens and buttons are kept by UiState;
 * the code here checks JSON shapes and turns a ScreenError into a plain message.
 */
#include "engine/game_ui/ui_command.h"

namespace hv::engine {
namespace {

json::Value name_texts(const std::vector<std::string>& names) {
  json::Value out = json::Value::array();
  for (const std::string& n : names) out.push_back(n);
  return out;
}

std::unexpected<Error> screen_failure(const ScreenError& e) { return fail(e.text()); }

}  // namespace

Result<std::vector<std::string>> screen_names_arg(const json::Value& value) {
  // A lone string becomes a list of one, so callers have a single form to loop over. An empty
  // array passes too and then opens or closes nothing.
  if (value.is_string()) return std::vector<std::string>{std::string(value.as_string())};
  if (!value.is_array()) return fail("give a screen name or an array of names");
  std::vector<std::string> names;
  for (const json::Value& v : value.items()) {
    if (!v.is_string()) return fail("screen names are strings");
    names.emplace_back(v.as_string());
  }
  return names;
}

Result<json::Value> run_ui_command(UiState& ui, const json::Value& args) {
  // Arguments that are no object give null for every key, so no part runs and the answer is the
  // current state.
  const auto member = [&](std::string_view key) { return args.is_object() ? args.find(key) : nullptr; };
  if (const json::Value* set = member("set")) {
    if (!set->is_object()) return fail("\"set\" is an object of key to value");
    // Members are stored one by one: a refusal at the second key leaves the first one stored.
    for (const json::Member& m : set->members())
      if (auto stored = ui.set_path(m.name(), m.value); !stored) return screen_failure(stored.error());
  }
  if (const json::Value* open = member("open")) {
    Result<std::vector<std::string>> names = screen_names_arg(*open);
    if (!names) return std::unexpected(std::move(names.error()));
    // Every name is known before any opens, so a typo opens nothing.
    for (const std::string& name : *names)
      if (auto known = ui.check_screen(name); !known) return screen_failure(known.error());
    // The result can be dropped, because open_screen refuses only unknown names and the loop above
    // has ruled those out.
    for (const std::string& name : *names) (void)ui.open_screen(name);
  }
  if (const json::Value* close = member("close")) {
    Result<std::vector<std::string>> names = screen_names_arg(*close);
    if (!names) return std::unexpected(std::move(names.error()));
    // Unlike in the open part, unknown names and screens already closed pass without a message.
    for (const std::string& name : *names) ui.close_screen(name);
  }
  if (const json::Value* click = member("click")) {
    const json::Value* screen = click->is_object() ? click->find("screen") : nullptr;
    if (!screen || !screen->is_string()) return fail("click needs \"screen\"");
    const json::Value* id = click->find("id");
    if (!id || !id->is_string()) return fail("click needs \"id\"");
    // Only a JSON integer of 0 or more counts; 1.0, -1 and "2" give no index.
    std::optional<uint64_t> index;
    if (const json::Value* i = click->find("index"); i && i->kind() == json::Kind::PosInt) index = i->number().u;
    if (auto queued = ui.queue_click(screen->as_string(), id->as_string(), index); !queued)
      return screen_failure(queued.error());
  }
  return ui_status(ui);
}

json::Value ui_status(const UiState& ui) {
  json::Value events = json::Value::array();
  for (const UiEvent& e : ui.events) events.push_back(ui_event_json(e));
  json::Value out = json::Value::object();
  out.set("events", std::move(events));
  out.set("open", name_texts(ui.open));
  out.set("screens", name_texts(ui.screen_names()));
  out.set("state", ui.values);
  return out;
}

}  // namespace hv::engine
