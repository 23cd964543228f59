// The sequence globals (play_sequence … sequence_events) and the platform's
// player and shop globals (player_avatar … purchase_events). Starting,
// skipping and stopping a cutscene and opening a purchase prompt only queue
// a request that the game serves after the scripts; the readers answer from
// what the game put in the script state before the scripts ran.

#include <algorithm>
#include <optional>
#include <string>

#include "platform/text/quote.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/project_files/asset_name.h"

namespace hv::play::api {
namespace {

// "Nothing" as one nil, so that tostring(f()) and f() == nil both work.
VmResult<int> push_nil(Call& c) {
  // An empty optional in sequence_playing, player_avatar, shop_items and owns_item ends up here.
  // Returning 1 tells the VM that one value was pushed; returning 0 after the push would drop the
  // nil.
  c.push_nil();
  return 1;
}

// ---- sequences ------------------------------------------------------------

VmResult<int> g_play_sequence(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  // The refusal text is built from the name list, so it is made while the state is borrowed. The
  // error itself is raised after the block has closed that borrow.
  std::string refused;
  {
    auto state = script_state(c.vm()).write();
    const std::vector<std::string>& names = state->sequences.names;
    // binary_search needs the names in ascending std::string order. Whoever fills the list must
    // keep it sorted, or a name that is in it could be refused.
    if (std::binary_search(names.begin(), names.end(), *name)) {
      // The name is moved out on the path that returns at once, so the refusal text below still
      // reads it whole.
      state->requests.push_back({ScriptRequest::Kind::PlaySequence, std::move(*name)});
      return 0;
    }
    refused = missing_sequence_text(names, *name);
  }
  return luau::vm_fail("play_sequence: " + refused);
}

// Skip and stop carry no name, and neither looks here at whether a sequence is playing before it
// queues the request.
VmResult<int> g_skip_sequence(Call& c) { return queue_request(c, {ScriptRequest::Kind::SkipSequence, std::nullopt}); }
VmResult<int> g_stop_sequence(Call& c) { return queue_request(c, {ScriptRequest::Kind::StopSequence, std::nullopt}); }

VmResult<int> g_sequence_playing(Call& c) {
  // The optional is copied out of the state, so the borrow ends with this statement and the push
  // below runs without it.
  std::optional<std::string> name = script_state(c.vm()).read()->sequences.playing;
  if (!name) return push_nil(c);
  return push_string(c, *name);
}

VmResult<int> g_sequence_time(Call& c) {
  const float time = [&] {
    auto state = script_state(c.vm()).read();
    // The stored time counts while a sequence is playing and is otherwise ignored. An answer of 0
    // can therefore mean a sequence at its very start or none at all; sequence_playing tells the
    // two apart.
    return state->sequences.playing ? state->sequences.time : 0.0f;
  }();
  return push_number(c, time);
}

VmResult<int> g_sequence_events(Call& c) {
  json::Value list = json::Value::array();
  {
    auto state = script_state(c.vm()).read();
    // The events are read and not taken: the list in the state stays as it was, so two scripts
    // that ask in turn see the same events.
    for (const SequenceNotice& e : state->sequences.events) {
      json::Value event = json::Value::object();
      event.set("sequence", json::Value(e.sequence));
      event.set("kind", json::Value(e.kind));
      // Without a cue the key is left out, so a script finds no "cue" in the map at all.
      if (e.cue) event.set("cue", json::Value(*e.cue));
      list.push_back(std::move(event));
    }
  }
  return push_json(c, list);
}

// ---- the platform's player and shop ----------------------------------------

VmResult<int> g_player_avatar(Call& c) {
  std::optional<Avatar> avatar = script_state(c.vm()).read()->avatar;
  if (!avatar) return push_nil(c);
  json::Value out = json::Value::object();
  out.set("preset", json::Value(avatar->preset));
  out.set("body", json::Value(avatar->body));
  out.set("accent", json::Value(avatar->accent));
  return push_json(c, out);
}

VmResult<int> g_shop_items(Call& c) {
  std::optional<std::vector<ShopItem>> items = script_state(c.vm()).read()->shop_items;
  // No list at all gives nil, while a shop that holds no items gives an empty Array.
  if (!items) return push_nil(c);
  json::Value list = json::Value::array();
  for (const ShopItem& item : *items) {
    json::Value out = json::Value::object();
    out.set("id", json::Value(item.id));
    out.set("kind", json::Value(item.kind));
    out.set("name", json::Value(item.name));
    out.set("description", json::Value(item.description));
    out.set("price", json::Value(item.price));
    out.set("price_usd", json::Value(item.price_usd));
    out.set("creator_gets", json::Value(item.creator_gets));
    out.set("platform_gets", json::Value(item.platform_gets));
    out.set("on_sale", json::Value(item.on_sale));
    out.set("owned", json::Value(item.owned));
    list.push_back(std::move(out));
  }
  return push_json(c, list);
}

VmResult<int> g_owns_item(Call& c) {
  auto id = arg_text(c, 1);
  if (!id) return std::unexpected(id.error());
  // Two facts are kept apart: whether there is a shop list, and whether the id is in it. With no
  // list the answer is nil; with a list that lacks "hat" it is an error; with "hat" listed and not
  // owned it is false.
  std::optional<bool> owned;
  bool shop = false;
  {
    auto state = script_state(c.vm()).read();
    if (state->shop_items) {
      shop = true;
      const auto& items = *state->shop_items;
      // A linear search, so the list may be in whatever order; if an id came up twice, the first
      // entry would decide.
      auto it = std::find_if(items.begin(), items.end(), [&](const ShopItem& i) { return i.id == *id; });
      if (it != items.end()) owned = it->owned;
    }
  }
  if (!shop) return push_nil(c);
  // This tests whether an entry was found, not the flag inside it: an optional holding false
  // passes on to push_bool.
  if (!owned) return luau::vm_fail("owns_item: no item " + quote(*id) + " in this game's shop");
  return push_bool(c, *owned);
}

VmResult<int> g_prompt_purchase(Call& c) {
  auto id = arg_text(c, 1);
  if (!id) return std::unexpected(id.error());
  // The id is checked for its form alone. Unlike owns_item, this does not look in the shop list,
  // so a well-formed id that the shop lacks is queued too.
  if (!is_asset_name(*id))
    return luau::vm_fail("prompt_purchase: " + quote(*id) +
                         " is not an item id (1 to 64 of A-Z, a-z, 0-9, _ or -)");
  return queue_request(c, {ScriptRequest::Kind::PurchasePrompt, std::move(*id)});
}

VmResult<int> g_purchase_events(Call& c) {
  json::Value list = json::Value::array();
  // The elements are moved out of a temporary copy, so the state keeps its own list and a later
  // call reads the same events.
  for (json::Value& e : std::vector<json::Value>(script_state(c.vm()).read()->purchase_events))
    list.push_back(std::move(e));
  return push_json(c, list);
}

}  // namespace

// Each row ties the script's name to its signature text and its function. The functions sit in the
// unnamed namespace, so these rows are how other source files reach them.
void add_sequence_shop_globals(GlobalRows& globals) {
  globals.add({
      {"play_sequence", "play_sequence(name)", g_play_sequence},
      {"skip_sequence", "skip_sequence()", g_skip_sequence},
      {"stop_sequence", "stop_sequence()", g_stop_sequence},
      {"sequence_playing", "sequence_playing() -> string or ()", g_sequence_playing},
      {"sequence_time", "sequence_time() -> float", g_sequence_time},
      {"sequence_events", "sequence_events() -> Array", g_sequence_events},
      {"player_avatar", "player_avatar() -> Map?", g_player_avatar},
      {"shop_items", "shop_items() -> Array?", g_shop_items},
      {"owns_item", "owns_item(id) -> bool?", g_owns_item},
      {"prompt_purchase", "prompt_purchase(id)", g_prompt_purchase},
      {"purchase_events", "purchase_events() -> Array", g_purchase_events},
  });
}

}  // namespace hv::play::api
