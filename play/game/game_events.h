#pragma once
// What the game passes between the platform, the scripts and the engine
// besides the world: purchase events, the chat log and the purchase
// prompt's form for the game UI.

#include <deque>
#include <string>
#include <string_view>

#include "engine/sim/sim_exchange.h"
#include "json/value/value.h"
#include "play/game/game.h"
#include "play/script/script_state.h"

namespace hv::play {

// Queues {"id", "result", "message"} for this tick's scripts; the result is
// "bought", "cancelled", "owned", "unavailable" or "failed".
void make_purchase_event(ScriptState& state, std::string_view id, std::string_view result, std::string_view message);

// Appends a chat message, keeping the newest 50.
void push_chat(std::deque<engine::RoomChatEntry>& log, engine::RoomChatEntry message);

// The prompt as the game UI draws it.
json::Value prompt_to_json(const PurchasePrompt& prompt);

// The player's answer to the purchase prompt, taken from the exchange: a
// confirm sends the purchase (once; a buying prompt ignores answers), a
// cancel closes the prompt with a "cancelled" event; answers for another
// item are dropped. The exchange then shows the prompt as it is.
void answer_purchase_prompt(Game& game, engine::MainExchange& exchange);

// "pp-<ns since the epoch>-<process id>-<count>": a key the platform uses
// to tell one purchase request from another.
std::string purchase_request_key();

}  // namespace hv::play
