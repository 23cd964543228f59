#pragma once
// The game UI as one world frame shows it: what the scripts drew this tick,
// the open screens with their value tree, the errors, the store's prompt and
// the chat. Made on the simulation thread and never changed afterwards;
// frames share one while nothing in it changes, so a quiet tick copies no
// UI on either thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/game_ui/ui_state.h"
#include "engine/sim/sim_exchange.h"
#include "json/value/value.h"

namespace hv::engine {

struct GameUiView {
  std::vector<std::string> lines;    // ui(text) this tick, in call order
  std::vector<std::string> buttons;  // button(label) this tick, in call order
  std::vector<std::string> errors;   // script and file errors, oldest first
  UiState ui;                        // the screens, never their clicks
  std::optional<std::string> title;
  json::Value prompt;  // the open purchase prompt, null when none
  std::deque<RoomChatEntry> chat_log;
  bool room_chat_available = false;
};

// The one view of no game UI, shared by whatever has not been given one.
const std::shared_ptr<const GameUiView>& empty_game_ui_view();

// The view of the game UI now: `last` itself while it shows exactly this
// (floats compared by their bits, so a -0 that prints apart from 0 counts
// as a change), else a new view.
std::shared_ptr<const GameUiView> game_ui_view_now(std::shared_ptr<const GameUiView> last, const GameUiExchange& ui,
                                                   const UiState& screens, const std::vector<std::string>& errors);

}  // namespace hv::engine
