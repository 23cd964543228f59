/*
 * Carries out the changes and lookups on the UI model: the value tree, the list of open screens
 * and the queue of clicks. Writing and reading the tree split a dotted path with the same helper,
 * so a path means the same names in both directions. Opening and clicking first ask check_screen,
 * and a click also needs the screen to be open and the button's id to be in its definition. A
 * refusal comes back as a ScreenError and leaves the model as it was.
 */
#include "engine/game_ui/ui_state.h"

#include <algorithm>
#include <optional>

#include "platform/text/decimal.h"

namespace hv::engine {
namespace {

// Calls `each` with every name of a dotted path, stopping when it returns false.
template <class F>
void for_each_name(std::string_view path, F&& each) {
  // "a..b" gives "a", "" and "b", and an empty path gives one empty name. The npos test must come
  // before the prefix is cut: npos + 1 wraps to 0, so the last name would repeat forever.
  for (;;) {
    const size_t dot = path.find('.');
    if (!each(path.substr(0, dot))) return;
    if (dot == std::string_view::npos) return;
    path.remove_prefix(dot + 1);
  }
}

// The levels of arrays and objects in `value` (0 for a scalar), counted no
// further than `limit` + 1.
int nesting(const json::Value& value, int limit) {
  if (!value.is_array() && !value.is_object()) return 0;
  // Stopping here bounds the recursion however deep the value is, and the 1 is enough to show that
  // the limit is passed. For [[1]] and a limit of 1 the inner array gives 1 and the outer one 2,
  // which is over the limit.
  if (limit <= 0) return 1;
  int deepest = 0;
  if (value.is_array()) {
    for (const json::Value& v : value.items()) deepest = std::max(deepest, nesting(v, limit - 1));
  } else {
    for (const json::Member& m : value.members()) deepest = std::max(deepest, nesting(m.value, limit - 1));
  }
  return deepest + 1;
}

ScreenError bad_key(std::string_view path, std::string reason) {
  return {ScreenError::BadKey{std::string(path), std::move(reason)}};
}

}  // namespace

std::expected<void, ScreenError> UiState::set_path(std::string_view path, json::Value value) {
  size_t names = 0;
  bool empty_name = false;
  for_each_name(path, [&](std::string_view name) {
    ++names;
    empty_name = empty_name || name.empty();
    return true;
  });
  if (empty_name) return std::unexpected(bad_key(path, "empty name between dots"));
  // The root and each name but the last are one level each, and the value
  // brings its own.
  const int budget = kUiTreeDepth - static_cast<int>(std::min<size_t>(names, kUiTreeDepth + 1));
  if (budget < 0 || nesting(value, budget) > budget)
    return std::unexpected(bad_key(path, "keys and value would nest more than 127 levels"));

  // Refusals come only from arrays that already exist, met before anything
  // on the way is made or replaced.
  json::Value* at = &values;
  std::optional<ScreenError> refused;
  for_each_name(path, [&](std::string_view name) {
    if (at->is_array()) {
      const std::optional<uint64_t> index = parse_unsigned_decimal(name);
      if (!index) {
        refused = bad_key(path, "an array needs a number here");
        return false;
      }
      // An index equal to the size is refused as well, so a path cannot append: with 3 items the
      // last one accepted is 2.
      if (*index >= at->size()) {
        refused = bad_key(path, "index " + std::to_string(*index) + " is past the end (" +
                                    std::to_string(at->size()) + " items)");
        return false;
      }
      at = &(*at)[*index];
      return true;
    }
    // Storing 1 at "a.b" in an empty tree makes a slot for "a", turns it into an object on the
    // next round, and ends with {"a": {"b": 1}}. If "a" held 5 before, the 5 is gone.
    if (!at->is_object()) *at = json::Value::object();
    at = &(*at)[name];
    return true;
  });
  if (refused) return std::unexpected(std::move(*refused));
  *at = std::move(value);
  return {};
}

// The result points into `root` and is no copy, so it must not be kept across a change of the
// tree. An empty path reads the key "" and does not give the root itself.
const json::Value* json_get_path(const json::Value& root, std::string_view path) {
  const json::Value* at = &root;
  for_each_name(path, [&](std::string_view name) {
    if (at->is_object()) {
      at = at->find(name);
    } else if (at->is_array()) {
      const std::optional<uint64_t> index = parse_unsigned_decimal(name);
      at = index && *index < at->size() ? &(*at)[*index] : nullptr;
    } else {
      at = nullptr;
    }
    // Stopping at the first null matters, because the next round would read through `at`.
    return at != nullptr;
  });
  return at;
}

std::expected<void, ScreenError> UiState::check_screen(std::string_view name) const {
  if (screens.find(name) != screens.end()) return {};
  return std::unexpected(ScreenError{ScreenError::NoScreen{std::string(name), screen_names()}});
}

std::vector<std::string> UiState::screen_names() const {
  std::vector<std::string> names;
  names.reserve(screens.size());
  // The map keeps its keys sorted, so the names come out in that order.
  for (const auto& [name, def] : screens) names.push_back(name);
  return names;
}

bool screen_frees_cursor(const UiState& ui) {
  // Any open modal screen is enough, wherever it stands in the opening order.
  for (const std::string& name : ui.open) {
    const auto it = ui.screens.find(name);
    if (it != ui.screens.end() && it->second && it->second->modal) return true;
  }
  return false;
}

bool UiState::is_open(std::string_view name) const { return std::find(open.begin(), open.end(), name) != open.end(); }

std::expected<void, ScreenError> UiState::open_screen(std::string_view name) {
  if (auto known = check_screen(name); !known) return known;
  if (!is_open(name)) open.emplace_back(name);
  return {};
}

void UiState::close_screen(std::string_view name) {
  std::erase_if(open, [&](const std::string& n) { return n == name; });
}

std::expected<void, ScreenError> UiState::queue_click(std::string_view screen, std::string_view id,
                                                      std::optional<uint64_t> index) {
  if (auto known = check_screen(screen); !known) return known;
  // For a screen that is known but closed, the error lists the open screens instead of all known
  // ones.
  if (!is_open(screen)) return std::unexpected(ScreenError{ScreenError::NoScreen{std::string(screen), open}});
  std::vector<std::string> ids;
  // The result of find is used without a test, which relies on check_screen having passed above. A
  // null definition yields no ids, so every click on it ends as NoButton.
  if (const ScreenDef* def = screens.find(screen)->second.get())
    for (const Widget& panel : def->panels) panel.button_ids(ids);
  if (std::find(ids.begin(), ids.end(), id) == ids.end())
    return std::unexpected(ScreenError{ScreenError::NoButton{std::string(screen), std::string(id)}});
  events.push_back(UiEvent{std::string(screen), std::string(id), index});
  return {};
}

void UiState::reset() {
  open.clear();
  // The tree returns to an empty object, the form it starts with. The language is kept.
  values = json::Value::object();
  events.clear();
}

json::Value ui_event_json(const UiEvent& event) {
  json::Value out = json::Value::object();
  out.set("screen", event.screen);
  out.set("id", event.id);
  // Index 0 is a real list position, so a click without an index is written as null and not as 0.
  out.set("index", event.index ? json::Value(*event.index) : json::Value());
  return out;
}

}  // namespace hv::engine
