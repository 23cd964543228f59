#pragma once
// The game state that the game and the script API share while scripts run:
// the entity script bindings and the simple on-screen output that a reload
// clears, the player's settings, the network policy, the game's printed
// lines and world events, and what the platform sent about the player and
// the shop. The world parts that the game lends to the scripts each tick
// join it with the lending.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/events/event_log.h"
#include "engine/net/address_policy.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "play/script/borrow_cell.h"
#include "play/settings/player_settings.h"

namespace hv::play {

// The binding of one entity to a script.
struct EntityScript {
  engine::EntityId entity = 0;
  std::string script;  // the script name, such as "scripts/door.luau"
  bool started = false;
  bool failed = false;
};

// One item of the game's shop as the platform lists it.
struct ShopItem {
  std::string id, kind, name, description;
  uint64_t price = 0;     // in the platform's currency
  std::string price_usd;  // as the platform wrote it
  uint64_t creator_gets = 0, platform_gets = 0;
  bool on_sale = false, owned = false;
  bool operator==(const ShopItem&) const = default;
};

// The signed-in player's avatar.
struct PlayerAvatar {
  std::string preset, body, accent;
  bool operator==(const PlayerAvatar&) const = default;
};

inline constexpr std::size_t kPrintedLines = 200;
inline constexpr std::size_t kWaitingWorldEvents = 4096;

struct ScriptState {
  // The panel lines, button labels and big message that `ui`, `button` and
  // `title` set.
  std::vector<std::string> ui_lines;
  std::vector<std::string> buttons;
  std::optional<std::string> title;
  // In id order, the order in which entity scripts run.
  std::map<engine::EntityId, EntityScript> entity_scripts;

  // The player's settings of this game (settings.json), and where its saves go.
  PlayerSettings settings;
  std::filesystem::path saves_folder;
  // The relay servers scripts may reach; the game's own copy is the same.
  engine::NetPolicy net_policy;
  // The newest lines the game printed, oldest first.
  std::deque<std::string> printed_lines;
  // Events for the engine's event log, handed over after the scripts ran.
  std::vector<engine::EngineEvent> world_events;
  // Purchase outcomes ({"id", "result", "message"}) for this tick's scripts.
  std::vector<json::Value> purchase_events;
  // What the platform told about the player and the shop; the shop stays
  // absent until its list arrives.
  std::optional<std::vector<ShopItem>> shop_items;
  std::optional<PlayerAvatar> avatar;
};

using SharedScriptState = std::shared_ptr<BorrowCell<ScriptState>>;

}  // namespace hv::play
