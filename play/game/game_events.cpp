/*
 * Moves purchase, chat, error and UI data between the platform, the scripts and the engine's
 * exchange. In a tick, Game::tick first hands the platform's replies to apply_platform_replies,
 * then calls answer_purchase_prompt, and last collect_engine_events. Both purchase steps change
 * the one purchase_prompt and queue events in the script state. Game::update clears those events
 * once the scripts have run, so an event queued before the scripts run is seen in that same tick.
 */
#include "play/game/game_events.h"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include "engine/core/engine.h"
#include "play/script/game_lines.h"

namespace hv::play {

namespace {

// Marks every item of that id owned, when the shop has loaded.
void mark_owned(ScriptState& state, std::string_view id) {
  // Before the item list arrives there is nothing to mark, and the purchase event is still queued
  // by the caller.
  if (!state.shop_items) return;
  for (ShopItem& item : *state.shop_items)
    if (item.id == id) item.owned = true;
}

}  // namespace

void make_purchase_event(ScriptState& state, std::string_view id, std::string_view result, std::string_view message) {
  json::Value event = json::Value::object();
  event.set("id", json::Value(std::string(id)));
  event.set("result", json::Value(std::string(result)));
  event.set("message", json::Value(std::string(message)));
  state.purchase_events.push_back(std::move(event));
}

void push_chat(std::deque<engine::RoomChatEntry>& log, engine::RoomChatEntry message) {
  // Appending comes first, so a full log loses its oldest entry and never the new one.
  log.push_back(std::move(message));
  while (log.size() > engine::kChatLogLimit) log.pop_front();
}

json::Value prompt_to_json(const PurchasePrompt& p) {
  json::Value v = json::Value::object();
  // A missing balance or error is passed as a default json::Value, not as zero or empty text.
  v.set("balance", p.balance ? json::Value(*p.balance) : json::Value());
  v.set("id", json::Value(p.id));
  v.set("name", json::Value(p.name));
  v.set("kind", json::Value(p.kind));
  v.set("price_usd", json::Value(p.price_usd));
  v.set("error", p.error ? json::Value(*p.error) : json::Value());
  v.set("price", json::Value(p.price));
  v.set("creator_gets", json::Value(p.creator_gets));
  v.set("platform_gets", json::Value(p.platform_gets));
  v.set("buying", json::Value(p.buying));
  return v;
}

std::string purchase_request_key() {
  // The count separates keys made at the same clock reading; the time and process id separate
  // runs, since the count restarts at 0. Two calls in process 42 at 1000 ns give "pp-1000-42-0"
  // and "pp-1000-42-1".
  static std::atomic<uint64_t> counter{0};
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before the epoch counts as 0, which keeps a minus sign out of the key.
  const int64_t ns = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
  return "pp-" + std::to_string(ns) + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

void answer_purchase_prompt(Game& game, engine::MainExchange& exchange) {
  // The answer is taken out even when it is then ignored, so it cannot act on a later tick or a
  // later prompt.
  std::optional<engine::PurchaseAnswer> answer = std::exchange(exchange.ui.purchase_answer, std::nullopt);
  std::optional<PurchasePrompt>& prompt = game.purchase_prompt;
  if (answer && prompt && answer->item == prompt->id && !prompt->buying) {
    if (answer->confirm) {
      if (game.platform) {
        // Set before sending, this blocks further answers until a Bought reply closes the prompt
        // or a BuyFailed reply clears the flag. Without a platform a confirm changes nothing and
        // the prompt stays open.
        prompt->buying = true;
        prompt->error.reset();
        game.platform->requests.send(platform_request::Buy{prompt->id, purchase_request_key(), prompt->price});
      }
    } else {
      // The id is copied because the reset destroys the prompt that owns it, and the event still
      // needs it.
      const std::string id = prompt->id;
      prompt.reset();
      game.last_prompt_closed = std::chrono::steady_clock::now();
      make_purchase_event(*game.script_host.state->write(), id, "cancelled", "");
    }
  }
  // Runs with or without an answer, so changes made by this tick's replies reach the UI too.
  exchange.ui.prompt = prompt ? prompt_to_json(*prompt) : json::Value();
}

// ---- Game ------------------------------------------------------------------

void Game::apply_platform_replies(std::vector<PlatformReply> replies) {
  using namespace platform_reply;
  // Closes the prompt only when it is for this item; a late reply about another item leaves the
  // open prompt and the close time alone.
  const auto close_prompt = [&](std::string_view id) {
    if (purchase_prompt && purchase_prompt->id == id) {
      purchase_prompt.reset();
      last_prompt_closed = std::chrono::steady_clock::now();
    }
  };
  for (PlatformReply& reply : replies) {
    if (auto* e = std::get_if<Notice>(&reply)) {
      report_error(e->text);
    } else if (auto* a = std::get_if<AvatarInfo>(&reply)) {
      script_host.state->write()->avatar = std::move(a->avatar);
    } else if (auto* c = std::get_if<SaveDownloaded>(&reply)) {
      print_game_line(*script_host.state->write(), "cloud save " + c->slot + ": newer copy downloaded");
    } else if (auto* s = std::get_if<Items>(&reply)) {
      // The open prompt is updated from the list before the list is moved into the script state
      // below. An item missing from the list leaves the prompt's values as they were.
      if (purchase_prompt) {
        for (const ShopItem& item : s->items) {
          if (item.id != purchase_prompt->id) continue;
          purchase_prompt->name = item.name;
          purchase_prompt->price_usd = item.price_usd;
          purchase_prompt->price = item.price;
          purchase_prompt->creator_gets = item.creator_gets;
          purchase_prompt->platform_gets = item.platform_gets;
          break;
        }
      }
      script_host.state->write()->shop_items = std::move(s->items);
    } else if (auto* b = std::get_if<Balance>(&reply)) {
      balance = b->spendable;
      if (purchase_prompt) purchase_prompt->balance = b->spendable;
    } else if (auto* d = std::get_if<Bought>(&reply)) {
      auto state = script_host.state->write();
      mark_owned(*state, d->item);
      close_prompt(d->item);
      make_purchase_event(*state, d->item, "bought", "");
    } else if (auto* f = std::get_if<BuyFailed>(&reply)) {
      auto state = script_host.state->write();
      // Both errors mean the player already has the item, so it is marked owned and the scripts
      // get "owned" instead of "failed".
      if (f->error == "own_item" || f->error == "already_owned") {
        mark_owned(*state, f->item);
        close_prompt(f->item);
        make_purchase_event(*state, f->item, "owned", f->message);
      } else if (purchase_prompt && purchase_prompt->id == f->item) {
        // The prompt stays open with the reason; a changed price is fetched
        // again so the prompt shows the new one.
        purchase_prompt->buying = false;
        purchase_prompt->error = f->message;
        if (f->error == "price_changed" && platform) platform->requests.send(platform_request::RefreshItems{});
      } else {
        // With no prompt open for the item to show the reason, the scripts are told instead.
        make_purchase_event(*state, f->item, "failed", f->message);
      }
    }
  }
}

void Game::collect_engine_events(engine::Engine& engine, engine::MainExchange& exchange) {
  std::deque<std::string>& ring = script_host.recent_errors;
  // Entries before event_cursor are already in the ring. With a cursor of 3 and 5 errors, only
  // indexes 3 and 4 are appended.
  if (engine.recent_errors.size() > event_cursor) {
    for (std::size_t i = event_cursor; i < engine.recent_errors.size(); ++i) ring.push_back(engine.recent_errors[i]);
    while (ring.size() > kRecentErrors) ring.pop_front();
  }
  {
    auto state = script_host.state->read();
    exchange.ui.ui_lines = state->ui_lines;
    exchange.ui.title = state->title.value_or(std::string());
    exchange.ui.buttons = state->buttons;
  }
  // The engine's list becomes a copy of the ring, and the cursor moves to its end so that the next
  // call does not append the same errors again.
  engine.recent_errors.assign(ring.begin(), ring.end());
  event_cursor = engine.recent_errors.size();
}

}  // namespace hv::play
