#pragma once
// The game state that the game and the script API share while scripts run:
// the entity script bindings and the simple on-screen output that a reload
// clears, the player's settings, the network policy, the game's printed
// lines and world events, and what the platform sent about the player and
// the shop; and, while scripts run, the world parts that the game lends
// them (world_lending.h).

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "play/cloud/shop_records.h"
#include "engine/events/event_log.h"
#include "engine/net/address_policy.h"
#include "engine/quests/inventory.h"
#include "engine/quests/quest_log.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "play/files/planet_table.h"
#include "play/files/prefab_file.h"
#include "play/files/ragdoll_file.h"
#include "play/saves/save_store.h"
#include "play/script/borrow_cell.h"
#include "play/script/sequence_view.h"
#include "play/script/story.h"
#include "play/script/vr_input.h"
#include "play/settings/player_settings.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

// The Engine whose members hold the lent parts (world_lending.h). It lives
// as long as the ScriptState; between two loans its lent members hold only
// placeholders.
struct LentEngineDelete {
  void operator()(engine::Engine* engine) const;
};
using LentEngine = std::unique_ptr<engine::Engine, LentEngineDelete>;

// One contact of the tick: a side without an entity is the player.
struct ContactNotice {
  std::optional<engine::EntityId> a, b;
  bool begin = false;
  bool operator==(const ContactNotice&) const = default;
};

// Work a script function asks of the game, done after the scripts of the
// tick. `path` holds the request's one text: the scene's path, the save
// slot, the screenshot's optional path, the model's name, the setting's key,
// the shop item's id or the sequence's name. `data` holds a model's part
// list or a save's extra map.
struct ScriptRequest {
  enum class Kind : uint8_t {
    LoadScene,
    SaveGame,
    LoadGame,
    Screenshot,
    MakeModel,
    Quit,
    ApplySetting,
    ResetBindings,
    PurchasePrompt,
    PlaySequence,
    SkipSequence,
    StopSequence,
  };
  Kind kind = Kind::Quit;
  std::optional<std::string> path;
  std::optional<json::Value> data{};
  bool operator==(const ScriptRequest&) const = default;
};

// A cell that finished loading or left, as scripts see it.
struct ScriptCellEvent {
  int32_t x = 0, z = 0;
  uint64_t entities = 0;
  bool loaded = false;
};

// The binding of one entity to a script.
struct EntityScript {
  engine::EntityId entity = 0;
  std::string script;  // the script name, such as "scripts/door.luau"
  bool started = false;
  bool failed = false;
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

  // The player's settings of this game (settings.json), and its saves folder
  // with the saves' write budget (made anew at each project load).
  PlayerSettings settings;
  // When the settings file was last written; it is written at most four
  // times a second.
  std::optional<std::chrono::steady_clock::time_point> settings_saved_at;
  SaveStore saves;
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
  std::optional<Avatar> avatar;

  // ---- the lent world (world_lending.h) ----
  // Made at the first loan. Script functions reach the world only through
  // it, and only while `lent` is set; use lent_world() to get at it.
  LentEngine world;
  bool lent = false;
  // This tick's contacts, taken from the physics world's records at the loan.
  std::vector<ContactNotice> contacts;
  // The headset as scripts see it this tick, and the `vr` command's simulation.
  std::optional<VrInput> vr;
  VrSim vr_sim;
  // The labels of script buttons the player clicked since the last tick.
  std::vector<std::string> clicked_buttons;

  // ---- what the per-tick run reports ----
  // Errors that script functions queue, reported at the next flush.
  std::vector<std::string> pending_errors;
  // Translation keys already reported as missing: each is reported once.
  std::set<std::string> reported_keys;
  // Messages of the components that scripts drive, reported after the AI's.
  std::vector<std::string> component_messages;
  // The prefab each entity was made from.
  std::map<engine::EntityId, std::string> entity_prefabs;

  // ---- what the script API keeps and queues (play/api) ----
  // The project's prefabs, for spawn.
  PrefabMap prefabs;
  // The models with a planet part, by model name; a planet's surface is
  // built on its first query and kept for every entity showing it.
  PlanetTable planets;
  // The game's ragdolls, "humanoid" always among them after a load.
  RagdollMap ragdolls;
  // Requests for the game to carry out after the scripts, in order.
  std::vector<ScriptRequest> requests;
  // The open-world cells, handed over every tick before the scripts run:
  // the cell side while the scene streams cells, the fully spawned cells,
  // and this tick's cell events.
  std::optional<float> cell_size;
  std::set<std::pair<int32_t, int32_t>> loaded_cells;
  std::vector<ScriptCellEvent> cell_events;
  // The game's sequences as the sequence globals see them.
  SequenceView sequences;
  // The state of `random`; 0 before its first step.
  uint64_t rng_state = 0;

  // ---- the game's story: quest log, dialogues and inventories ----
  engine::Quests quests;
  Story story;
  engine::Inventory inventory;
};

using SharedScriptState = std::shared_ptr<BorrowCell<ScriptState>>;

}  // namespace hv::play
