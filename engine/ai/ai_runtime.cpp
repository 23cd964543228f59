/*
 * Turns `ai` blocks into running AI states and back. check_ai_component tests a block without
 * changing anything, apply_ai_component starts an AI from it, and ai_state_field gives a block to
 * start it again. A state holds its definition by name and looks it up in `defs` on use, so a
 * definition can be replaced or vanish under a running AI. Forcing a state here only marks its
 * enter actions as due.
 */
#include "engine/ai/ai_runtime.h"

#include <cmath>

#include "engine/ai/ai_read.h"
#include "engine/desc/component_forms.h"
#include "engine/desc/number_forms.h"
#include "engine/text/name_list.h"
#include "engine/world/entity_table.h"

namespace hv::engine {
namespace {

const std::string& field_def(const AiField& field) {
  if (const auto* name = std::get_if<std::string>(&field)) return *name;
  return std::get<AiFull>(field).def;
}

std::string unknown_state(const AiDef& def, std::string_view def_name, std::string_view state) {
  return "AI " + std::string(def_name) + " has no state " + std::string(state) + "; " +
         list_names_message("states", ai_state_names(def));
}

// Looks at every state, not just the start state, so one patrol state that may never be reached is
// enough to require navigation. An idle move does not count.
bool moves(const AiDef& def) {
  for (const auto& [name, state] : def.states) {
    if (state.move && state.move->kind != MoveKind::Idle) return true;
  }
  return false;
}

}  // namespace

// The patrol index, its direction and the target are kept, so a patrol entered again goes on from
// its last point. `wait_left` may stay stale, since it is read only while `waiting` is set.
void restart_state(AiState& s) {
  s.time_in_state = 0;
  s.move_applied = false;
  s.waiting = false;
  s.has_goal = false;
  s.following = false;
  s.every_in = 0;
  s.flee_in = 0;
}

void AiRuntime::note(std::string text) {
  if (!noted.insert(text).second) return;
  notes.push_back(std::move(text));
}

void AiRuntime::clear() {
  states.clear();
  calls.clear();
  var_sets.clear();
}

float AiRuntime::draw() {
  // Xorshift maps 0 to 0 for good, so an unset generator starts from a fixed nonzero value.
  uint64_t x = rng == 0 ? 0x9E3779B97F4A7C15ull : rng;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  rng = x;
  // Keeps the top 24 bits, which a float holds exactly: the largest draw is 16777215 / 16777216,
  // so rounding never gives 1.
  return static_cast<float>(static_cast<double>(x >> 40) * 0x1p-24);
}

std::vector<std::string> ai_def_names(const AiRuntime& runtime) {
  std::vector<std::string> names;
  names.reserve(runtime.defs.size());
  for (const auto& [name, def] : runtime.defs) names.push_back(name);
  return names;
}

Result<SharedAiDef> find_ai_def(const AiRuntime& runtime, std::string_view name) {
  const auto it = runtime.defs.find(std::string(name));
  if (it == runtime.defs.end()) {
    return fail("no AI " + std::string(name) + "; " + list_names_message("AIs", ai_def_names(runtime)));
  }
  return it->second;
}

Status check_ai_component(const AiRuntime& runtime, const std::optional<AiField>& field, bool has_nav) {
  if (!field) return {};
  const std::string& name = field_def(*field);
  Result<SharedAiDef> def = find_ai_def(runtime, name);
  if (!def) return std::unexpected(def.error());
  const AiFull* full = std::get_if<AiFull>(&*field);
  const std::string& state = full && full->state ? *full->state : (*def)->start;
  if (!(*def)->states.contains(state)) return fail(unknown_state(**def, name, state));
  if (moves(**def) && !has_nav) return fail("ai: " + name + " moves the entity, so it needs a nav field");
  if (full && full->time && !(std::isfinite(*full->time) && *full->time >= 0)) return fail("ai.time must be 0 or more");
  return {};
}

Status apply_ai_component(AiRuntime& runtime, EntityId id, const std::optional<AiField>& field,
                          const EntityTable& entities) {
  // Without a block, an AI that already runs is left as it is, not removed.
  if (!field) return {};
  const std::string& name = field_def(*field);
  Result<SharedAiDef> def = find_ai_def(runtime, name);
  if (!def) return std::unexpected(def.error());
  const AiFull* full = std::get_if<AiFull>(&*field);
  // Built apart and stored only at the end, so a failure leaves an earlier AI untouched.
  AiState s;
  s.def = name;
  s.state = full && full->state ? *full->state : (*def)->start;
  if (!(*def)->states.contains(s.state)) return fail(unknown_state(**def, name, s.state));
  if (full && full->target) {
    // `player` is a reserved word here; any other name is kept as text until the first think, so
    // that entity may be created after this one.
    if (*full->target == "player") {
      s.target_kind = AiTargetKind::Player;
    } else {
      s.pending_target = *full->target;
    }
  }
  if (full && full->patrol) s.patrol = *full->patrol;
  if (full && full->time) s.time_in_state = *full->time;
  // A given time, even 0, means the state is already under way, so its enter actions do not run
  // again. ai_state_field always writes a time, so a captured AI resumes without them.
  s.enter_pending = !(full && full->time);
  const float spread = static_cast<float>(id) * 0.618034f;
  // For id 3 the product is 1.854102; its fraction 0.854102 times a think period of 0.5 gives a
  // first think after about 0.43.
  s.think_in = (spread - std::trunc(spread)) * (*def)->think;
  if (const EntityRecord* r = entities.get(id)) s.home = r->position;
  runtime.states.insert_or_assign(id, std::move(s));
  return {};
}

Status set_ai_state(AiRuntime& runtime, EntityId id, std::string_view state, std::vector<AiEvent>& events) {
  const auto it = runtime.states.find(id);
  if (it == runtime.states.end()) return fail("the entity has no ai field");
  AiState& s = it->second;
  const auto def = runtime.defs.find(s.def);
  if (def == runtime.defs.end()) return fail("AI " + s.def + " is no longer defined");
  if (!def->second->states.contains(std::string(state))) return fail(unknown_state(*def->second, s.def, state));
  // The transition and the event must be filled in before `s.state` is overwritten, as both name
  // the old state. Forcing the current state also restarts it and is recorded.
  s.last = AiTransition{s.state, std::string(state), "forced"};
  events.push_back(AiEvent{id, s.state, std::string(state), "forced"});
  s.state = std::string(state);
  restart_state(s);
  s.enter_pending = true;
  return {};
}

std::optional<AiFull> ai_state_field(const AiRuntime& runtime, EntityId id, const EntityTable& entities) {
  const auto it = runtime.states.find(id);
  if (it == runtime.states.end()) return std::nullopt;
  const AiState& s = it->second;
  AiFull full;
  full.def = s.def;
  full.state = s.state;
  // Rounded to thousandths: 1.23456 becomes 1235 / 1000 = 1.235.
  full.time = std::round(s.time_in_state * 1000.0f) / 1000.0f;
  full.patrol = s.patrol;
  if (s.target_kind == AiTargetKind::Player) {
    full.target = "player";
  } else if (s.target_kind == AiTargetKind::Entity) {
    const std::string_view name = entities.name(s.target_id);
    if (!name.empty()) full.target = std::string(name);
  } else if (s.pending_target) {
    full.target = *s.pending_target;
  }
  return full;
}

void ai_component_json(const AiRuntime& runtime, EntityId id, const EntityTable& entities, json::Value& object) {
  if (!object.is_object()) return;
  if (std::optional<AiFull> full = ai_state_field(runtime, id, entities)) {
    object.set("ai", ai_field_to_value(AiField{std::move(*full)}));
  }
}

json::Value ai_listing_json(const AiRuntime& runtime, const EntityTable& entities, const NavAgents& agents) {
  json::Value list = json::Value::array();
  for (const auto& [id, s] : runtime.states) {
    json::Value a = json::Value::object();
    a.set("id", id);
    a.set("name", entities.name(id));
    a.set("def", s.def);
    a.set("state", s.state);
    a.set("time", f32_to_json(s.time_in_state));
    if (s.target_kind == AiTargetKind::Player) {
      a.set("target", "player");
    } else if (s.target_kind == AiTargetKind::Entity) {
      a.set("target", entities.name(s.target_id));
    } else {
      a.set("target", json::Value());
    }
    a.set("sees", s.sees);
    a.set("hears", s.hears);
    a.set("distance", s.has_distance ? f32_to_json(s.distance) : json::Value());
    a.set("lost", f32_to_json(s.lost));
    if (s.last) {
      json::Value last = json::Value::object();
      last.set("from", s.last->from);
      last.set("to", s.last->to);
      last.set("reason", s.last->reason);
      a.set("last", std::move(last));
    } else {
      a.set("last", json::Value());
    }
    const std::optional<NavState> nav = nav_agent_state(agents, id);
    a.set("nav", nav ? json::Value(nav_state_name(*nav)) : json::Value());
    list.push_back(std::move(a));
  }
  json::Value defs = json::Value::array();
  for (const std::string& name : ai_def_names(runtime)) defs.push_back(name);
  json::Value out = json::Value::object();
  out.set("agents", std::move(list));
  out.set("defs", std::move(defs));
  out.set("rays_per_tick", kSightRaysPerTick);
  out.set("rays_used", runtime.rays_used);
  return out;
}

std::optional<std::string> ai_state_name(const AiRuntime& runtime, EntityId id) {
  const auto it = runtime.states.find(id);
  if (it == runtime.states.end()) return std::nullopt;
  return it->second.state;
}

std::pair<AiTargetKind, EntityId> ai_target(const AiRuntime& runtime, EntityId id) {
  const auto it = runtime.states.find(id);
  if (it == runtime.states.end()) return {AiTargetKind::None, 0};
  // The id counts only when the kind is Entity: dropping a target resets the kind and leaves the
  // old id behind.
  return {it->second.target_kind, it->second.target_id};
}

// Answers are kept by function name, so conditions of one AI that call the same function share one
// answer. An answer for an AI that is gone by now is ignored.
void record_call_answer(AiRuntime& runtime, EntityId id, std::string_view function, bool answer) {
  const auto it = runtime.states.find(id);
  if (it == runtime.states.end()) return;
  it->second.answers[std::string(function)] = answer;
  it->second.pending_calls.erase(std::string(function));
}

}  // namespace hv::engine
