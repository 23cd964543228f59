#include "engine/sim/game_ui_view.h"

#include <algorithm>
#include <bit>

namespace hv::engine {

namespace {

bool same_json(const json::Value& a, const json::Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case json::Kind::Float:
      return std::bit_cast<uint64_t>(a.number().f) == std::bit_cast<uint64_t>(b.number().f);
    case json::Kind::Array:
      return std::ranges::equal(a.items(), b.items(), same_json);
    case json::Kind::Object:
      return std::ranges::equal(a.members(), b.members(), [](const json::Member& x, const json::Member& y) {
        return x.name() == y.name() && same_json(x.value, y.value);
      });
    default:
      return a == b;
  }
}

bool same_language(const Language& a, const Language& b) {
  return a.current == b.current && a.default_code == b.default_code && a.texts == b.texts;
}

bool shows_same(const GameUiView& last, const GameUiExchange& ui, const UiState& screens,
                const std::vector<std::string>& errors) {
  const std::optional<std::string> title = ui.title.empty() ? std::nullopt : std::optional<std::string>(ui.title);
  return last.lines == ui.ui_lines && last.buttons == ui.buttons && last.errors == errors && last.title == title &&
         last.room_chat_available == ui.room_chat_available && last.chat_log == ui.chat_log &&
         same_json(last.prompt, ui.prompt) && last.ui.open == screens.open &&
         same_language(last.ui.language, screens.language) && last.ui.screens == screens.screens &&
         same_json(last.ui.values, screens.values);
}

}  // namespace

std::shared_ptr<const GameUiView> game_ui_view_now(std::shared_ptr<const GameUiView> last, const GameUiExchange& ui,
                                                   const UiState& screens, const std::vector<std::string>& errors) {
  if (last && shows_same(*last, ui, screens, errors)) return last;
  auto view = std::make_shared<GameUiView>();
  view->lines = ui.ui_lines;
  view->buttons = ui.buttons;
  view->errors = errors;
  view->ui.open = screens.open;
  view->ui.language = screens.language;
  view->ui.values = screens.values;
  view->ui.screens = screens.screens;
  if (!ui.title.empty()) view->title = ui.title;
  view->prompt = ui.prompt;
  view->chat_log = ui.chat_log;
  view->room_chat_available = ui.room_chat_available;
  return view;
}

const std::shared_ptr<const GameUiView>& empty_game_ui_view() {
  static const std::shared_ptr<const GameUiView> empty = std::make_shared<const GameUiView>();
  return empty;
}

}  // namespace hv::engine
