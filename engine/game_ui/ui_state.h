#pragma once
// Layer 2 of the engine: the game user interface's model.
//
// Which screens exist, which are open and in which order, the tree of
// values that screens show, and the button clicks waiting for scripts.
// Scripts, the `ui` command and dialogues change it; the drawing reads a
// copy every frame and reports clicks back. Every path that opens or
// closes a screen goes through these operations, so no screen is listed
// twice and only known screens open.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/events/event_log.h"
#include "engine/game_ui/screen_def.h"
#include "engine/game_ui/screen_error.h"
#include "engine/lang/language.h"
#include "json/value/value.h"

namespace hv::engine {

// Value trees nest at most this many levels, as every JSON text does, so
// the tree always writes and reads back.
inline constexpr int kUiTreeDepth = 127;

struct UiState {
  std::vector<std::string> open;  // oldest first, each name once
  std::vector<UiEvent> events;    // clicks not yet taken by the game, oldest first
  Language language;              // for texts that begin with "@"
  json::Value values = json::Value::object();
  std::map<std::string, std::shared_ptr<const ScreenDef>, std::less<>> screens;

  // Stores `value` at a dotted path under `values`. Objects are made on the
  // way (a scalar in the way becomes one); arrays are entered by index and
  // never grow. Refused, before anything changes: an empty name, a name
  // that is no index at an array, an index past the end, and a path and
  // value that would nest deeper than kUiTreeDepth.
  std::expected<void, ScreenError> set_path(std::string_view path, json::Value value);

  // NoScreen with the known names when `name` is not a screen.
  std::expected<void, ScreenError> check_screen(std::string_view name) const;
  std::vector<std::string> screen_names() const;
  bool is_open(std::string_view name) const;
  // Appends a known screen; an open one stays where it is.
  std::expected<void, ScreenError> open_screen(std::string_view name);
  // Removes every entry of that name; never fails.
  void close_screen(std::string_view name);
  // Queues the event a real click on that button would make: the screen
  // must be known and open and hold a button with that id anywhere in its
  // tree. Whether the button is visible, enabled or drawn is not asked.
  std::expected<void, ScreenError> queue_click(std::string_view screen, std::string_view id,
                                               std::optional<uint64_t> index);
  // No open screens, an empty tree and no events; the screens stay.
  void reset();
};

// The value at a dotted path, or null when the path leads nowhere.
const json::Value* json_get_path(const json::Value& root, std::string_view path);

// What a name reads while a screen is drawn: inside a list template "item",
// "item.<key>" and "index" read the current element; every other name
// reads the tree from its root.
struct ValueScope {
  const json::Value* values = nullptr;
  const json::Value* item = nullptr;  // set inside a list template
  uint64_t index = 0;
  const Language* language = nullptr;

  // A value of the tree, or (for "index") one made here; empty when missing.
  struct Found {
    const json::Value* ref = nullptr;
    json::Value made;
    const json::Value* get() const { return ref ? ref : made.is_null() ? nullptr : &made; }
  };
  Found lookup(std::string_view name) const;
  // The truth of `visible` and `enabled` keys: a leading "!" flips it; on is
  // true, a number other than 0 (NaN too), or a non-empty text, array or
  // object.
  bool is_on(std::string_view key) const;
};

// A widget's text as shown: "@key" translated, then each {name} replaced by
// its value.
std::string value_text(const ValueScope& scope, std::string_view text);

// The JSON form of a click: {"screen", "id", "index"}, index null outside lists.
json::Value ui_event_json(const UiEvent& event);

// True when an open screen is modal (a name without a screen does not count).
bool screen_frees_cursor(const UiState& ui);

}  // namespace hv::engine
