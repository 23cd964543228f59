#pragma once
// What the engine keeps about running AIs: the loaded definitions, the AI
// state of every entity with the `ai` component, the sight-ray budget, the
// random generator, the grids of tagged entities and the queues the AI tick
// fills for scripts; the `ai` component's checks, start values and JSON
// forms, forcing a state, and the `ai` command's listing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/ai/ai_def.h"
#include "engine/events/event_log.h"
#include "engine/nav/nav_agent.h"
#include "engine/world/component_fields.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class EntityTable;

inline constexpr uint32_t kSightRaysPerTick = 32;

enum class AiTargetKind : uint8_t { None, Player, Entity };

struct AiTransition {
  std::string from, to, reason;
  bool operator==(const AiTransition&) const = default;
};

// A script call an AI asks for: its function, with the AI's target.
struct AiCall {
  AiTargetKind target_kind = AiTargetKind::None;
  EntityId target_id = 0;
  std::string function;
  EntityId entity = 0;
  bool from_condition = false;
  bool operator==(const AiCall&) const = default;
};

struct AiVarSet {
  std::string var;
  json::Value value;
  EntityId entity = 0;
  bool operator==(const AiVarSet&) const = default;
};

struct AiState {
  bool following = false;
  EntityId followed = 0;
  AiTargetKind target_kind = AiTargetKind::None;
  EntityId target_id = 0;
  std::string def;
  std::string state;
  std::optional<std::string> pending_target;  // a name resolved at the next think
  std::optional<AiTransition> last;
  bool has_distance = false;
  float distance = 0;
  bool waiting = false;
  float wait_left = 0;
  bool has_goal = false;
  Vec3 goal;
  std::map<std::string, bool> answers;   // the last answer of each `call` condition
  std::unordered_set<std::string> pending_calls;
  uint64_t patrol = 0;
  float time_in_state = 0;
  float since_think = 0;
  float think_in = 0;
  float lost = 0;
  float every_in = 0;
  float flee_in = 0;
  Vec3 home;
  bool sees = false;
  bool hears = false;
  bool enter_pending = true;
  bool move_applied = false;
  bool forward = true;
};

// Entity ids by 16 m cell of one tag.
using TagGrid = std::unordered_map<uint64_t, std::vector<EntityId>>;

struct AiRuntime {
  std::vector<AiCall> calls;
  std::vector<AiVarSet> var_sets;
  std::vector<std::string> notes;                // for the script error log
  std::unordered_set<std::string> noted;         // every note ever added
  std::map<EntityId, AiState> states;            // the running AIs
  std::unordered_map<uint32_t, TagGrid> tag_grids;
  std::map<std::string, SharedAiDef> defs;       // by name
  uint64_t rng = 0;
  uint32_t rays_left = kSightRaysPerTick;
  uint32_t rays_used = 0;

  // Adds the note unless the same text was ever added before.
  void note(std::string text);
  // Running AIs and the queues go; definitions, notes, grids, the random
  // generator and the ray counts stay.
  void clear();
  // A uniform draw in [0, 1) from the shared xorshift generator.
  float draw();
};

// A state starts over: time in it 0, its movement not yet started, no
// wait, goal or follow, its timers at 0.
void restart_state(AiState& state);

// The definition names in name order.
std::vector<std::string> ai_def_names(const AiRuntime& runtime);
// "no AI <name>; AIs: a, b" for an unknown name.
Result<SharedAiDef> find_ai_def(const AiRuntime& runtime, std::string_view name);

// The checks of an `ai` block before anything changes: a known definition,
// a known state, navigation for a definition that moves, a time of 0 or more.
Status check_ai_component(const AiRuntime& runtime, const std::optional<AiField>& field, bool has_nav);
// Starts the entity's AI from the block (replacing any earlier one). The
// think clock starts at fract(id x 0.618034) x think, so AIs of one
// definition spread their decisions over one think period.
Status apply_ai_component(AiRuntime& runtime, EntityId id, const std::optional<AiField>& field,
                          const EntityTable& entities);

// Forces an AI's state (the `ai` command, scripts): the old state's exit
// actions do not run, the new state's enter actions run at its next think.
Status set_ai_state(AiRuntime& runtime, EntityId id, std::string_view state, std::vector<AiEvent>& events);

// The AI as its full `ai` block; nothing without an AI.
std::optional<AiFull> ai_state_field(const AiRuntime& runtime, EntityId id, const EntityTable& entities);
// Adds `ai` to an entity object when the entity runs an AI.
void ai_component_json(const AiRuntime& runtime, EntityId id, const EntityTable& entities, json::Value& object);

// The `ai` command's reply: agents, defs, rays_per_tick and rays_used.
json::Value ai_listing_json(const AiRuntime& runtime, const EntityTable& entities, const NavAgents& agents);

std::optional<std::string> ai_state_name(const AiRuntime& runtime, EntityId id);
std::pair<AiTargetKind, EntityId> ai_target(const AiRuntime& runtime, EntityId id);
void record_call_answer(AiRuntime& runtime, EntityId id, std::string_view function, bool answer);

}  // namespace hv::engine
