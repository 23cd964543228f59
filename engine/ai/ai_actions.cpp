// What an AI does to the world: its actions, the conditions of its rules,
// and its movements towards a point or relative to another party. Failures
// never stop anything; each becomes a note reported once.

#include <cmath>
#include <optional>
#include <string>

#include "engine/ai/ai_tick.h"
#include "engine/particles/particles.h"
#include "engine/stats/effects.h"
#include "engine/world/entity_table.h"

namespace hv::engine {
namespace {

void note(AiRuntime& runtime, const AiState& state, std::string_view message) {
  runtime.note(ai_note_prefix(state) + std::string(message));
}

// Where the AI's target stands: the player, or its entity while it exists.
std::optional<Vec3> target_position(const AiWorld& world, const AiState& state) {
  if (state.target_kind == AiTargetKind::Player) return world.player;
  if (state.target_kind == AiTargetKind::Entity) {
    if (const EntityRecord* r = world.entities.get(state.target_id)) return r->position;
  }
  return std::nullopt;
}

// The entity an effect or stat action works on; none, silently, without a
// target, and with a note when the target is the player.
std::optional<EntityId> action_subject(AiRuntime& runtime, EntityId id, const AiState& state, Who on) {
  // Self needs no target, so this comes before any look at the target kind.
  if (on == Who::Self) return id;
  if (state.target_kind == AiTargetKind::Entity) return state.target_id;
  if (state.target_kind == AiTargetKind::Player) {
    note(runtime, state, "the target is the player, which has no stats or effects; use a call action");
  }
  return std::nullopt;
}

// Clears the AI's goal and stops its agent, when it sent one.
void stop_goal(AiWorld& world, EntityId id, AiState& state) {
  if (!state.has_goal) return;
  state.has_goal = false;
  if (world.nav.agents.contains(id)) (void)nav_stop_moving(world.nav.agents, id);
}

void run_action(AiRuntime& runtime, AiWorld& world, EntityId id, AiState& state, const Act& act) {
  switch (act.kind) {
    case ActKind::Face: {
      const EntityRecord* self = world.entities.get(id);
      const std::optional<Vec3> at = target_position(world, state);
      if (!self || !at) return;
      const float dx = at->x - self->position.x, dz = at->z - self->position.z;
      // Closer than about 0.001 on the ground there is no direction to face, so the old rotation
      // stays. Written as a negated test, it also turns away NaN.
      if (!(dx * dx + dz * dz > 0.000001f)) return;
      // Yaw 0 looks along -z. A target 5 away on +x gives atan2(-5, 0), a yaw of -90 degrees, and
      // so a rotation with y about -0.707 and w about 0.707.
      const float yaw = std::atan2(-dx, -dz);
      // The whole rotation is replaced, so any pitch or roll the entity had is lost.
      world.entities.get_mut(id)->rotation = {0, std::sin(yaw / 2), 0, std::cos(yaw / 2)};
      return;
    }
    case ActKind::Stop:
      // Stops the agent even when has_goal is not set, unlike stop_goal; following an entity moves
      // the agent without setting that flag.
      if (world.nav.agents.contains(id)) (void)nav_stop_moving(world.nav.agents, id);
      state.has_goal = false;
      return;
    case ActKind::Effect: {
      const std::optional<EntityId> subject = action_subject(runtime, id, state, act.effect.on);
      // Leaves before the availability check, so an action without a target adds no note about
      // effects.
      if (!subject) return;
      if (!world.effects) return note(runtime, state, "effect is not available in this build yet");
      if (Status s = world.effects->add_for_seconds(*subject, act.effect.name, act.effect.seconds); !s) {
        note(runtime, state, s.error().message);
      }
      return;
    }
    case ActKind::Stat: {
      const std::optional<EntityId> subject = action_subject(runtime, id, state, act.stat.on);
      if (!subject) return;
      if (!world.effects) return note(runtime, state, "stat is not available in this build yet");
      // When both are given, add wins and set is ignored.
      if (act.stat.add) {
        if (!std::isfinite(*act.stat.add)) return note(runtime, state, "an amount must be a number");
        // The amount is added to the base, not to the value that stat conditions compare. A base
        // of 80 with add -15 is stored as 65.
        Result<float> base = world.effects->stat_base(*subject, act.stat.stat);
        if (!base) return note(runtime, state, base.error().message);
        Result<float> set = world.effects->set_stat(*subject, act.stat.stat,
                                                   double{*base + static_cast<float>(*act.stat.add)});
        if (!set) note(runtime, state, set.error().message);
      } else if (act.stat.set) {
        Result<float> set = world.effects->set_stat(*subject, act.stat.stat, *act.stat.set);
        if (!set) note(runtime, state, set.error().message);
      }
      return;
    }
    case ActKind::Emit: {
      // The place is either fixed coordinates, this entity or the target; when the entity or
      // target has none, nothing is emitted and no note is made.
      std::optional<Vec3> at;
      if (const auto* p = std::get_if<std::array<float, 3>>(&act.emit.at)) {
        at = Vec3{(*p)[0], (*p)[1], (*p)[2]};
      } else if (std::get<Who>(act.emit.at) == Who::Self) {
        if (const EntityRecord* r = world.entities.get(id)) at = r->position;
      } else {
        at = target_position(world, state);
      }
      if (!at) return;
      if (!world.particles) return note(runtime, state, "emit is not available in this build yet");
      if (Status s = world.particles->emit_at(act.emit.name, *at); !s) note(runtime, state, s.error().message);
      return;
    }
    case ActKind::Sound: {
      if (!world.audio || !world.sound_attachments) return note(runtime, state, "sound is not available in this build yet");
      audio::PlayOptions options;
      const EntityRecord* self = world.entities.get(id);
      // Without an entity record the sound still plays, but with no position.
      options.positioned = self != nullptr;
      if (self) options.position = {self->position.x, self->position.y, self->position.z};
      options.volume = act.sound.volume.value_or(1.0f);
      audio::EntityPlace place{id, std::nullopt};
      if (self) place.position = audio::Vec3{self->position.x, self->position.y, self->position.z};
      Result<audio::VoiceId> played = world.audio->play(act.sound.name, options, place, *world.sound_attachments);
      if (!played) note(runtime, state, played.error().message);
      return;
    }
    case ActKind::Set:
      // Queued for the runtime instead of applied here, so later actions in the same list cannot
      // count on the new value.
      runtime.var_sets.push_back({act.set.var, act.set.value, id});
      return;
    case ActKind::Call:
      // The last member is false here and true for a call made by a condition, which goes on to
      // look for an answer.
      runtime.calls.push_back({state.target_kind, state.target_id, act.call, id, false});
      return;
  }
}

// Compares strictly, so a value equal to the threshold is neither below nor above. A stat that
// cannot be read gives false after a note, and a Not around the test turns that into true.
bool stat_test(AiRuntime& runtime, AiWorld& world, EntityId id, const AiState& state, const StatTest& test,
               bool below) {
  if (!world.effects) {
    note(runtime, state, "stats are not available in this build yet");
    return false;
  }
  Result<float> value = world.effects->stat_value(id, test.stat);
  if (!value) {
    note(runtime, state, value.error().message);
    return false;
  }
  float threshold = test.value.value_or(0);
  // A fraction replaces the plain value: 0.25 of a maximum of 200 gives the threshold 50.
  if (test.fraction) {
    // Stands in for an entity without a record of its own, so the bounds can still be looked up.
    static const Stats kNoRecord;
    const Stats* record = world.effects->record(id);
    const std::optional<float> max = world.effects->stat_bounds(record ? *record : kNoRecord, test.stat, 0).max;
    if (!max) {
      note(runtime, state, "stat " + test.stat + " has no max for a fraction");
      return false;
    }
    threshold = *test.fraction * *max;
  }
  return below ? *value < threshold : *value > threshold;
}

}  // namespace

std::string ai_note_prefix(const AiState& state) { return "ai " + state.def + " state " + state.state + ": "; }

void run_ai_actions(AiRuntime& runtime, AiWorld& world, EntityId id, AiState& state, const std::vector<Act>& acts) {
  // Actions run in list order, and a failed one returns only from its own run_action, so the rest
  // still run.
  for (const Act& act : acts) run_action(runtime, world, id, state, act);
}

bool evaluate_ai_condition(AiRuntime& runtime, AiWorld& world, EntityId id, AiState& state, const Cond& cond,
                           float elapsed) {
  switch (cond.kind) {
    case CondKind::Sees: return state.sees == cond.flag;
    case CondKind::Hears: return state.hears == cond.flag;
    // Without a known distance Near is false and Far is true. At exactly the given number Near
    // holds and Far does not.
    case CondKind::Near: return state.has_distance && state.distance <= cond.number;
    case CondKind::Far: return !state.has_distance || state.distance > cond.number;
    case CondKind::Lost: return state.target_kind != AiTargetKind::None && state.lost >= cond.number;
    case CondKind::After: return state.time_in_state >= cond.number;
    case CondKind::StatBelow: return stat_test(runtime, world, id, state, cond.stat, true);
    case CondKind::StatAbove: return stat_test(runtime, world, id, state, cond.stat, false);
    case CondKind::HasEffect: {
      // Gives no note when effects are absent, unlike the stat tests.
      if (!world.effects) return false;
      Result<bool> has = world.effects->has(id, cond.name);
      return has && *has;
    }
    case CondKind::Nav: {
      const std::optional<NavState> s = nav_agent_state(world.nav.agents, id);
      return s && nav_state_name(*s) == cond.name;
    }
    case CondKind::Chance: {
      const float u = runtime.draw();
      // The number is a chance per second, scaled to the time since the last check so that the
      // tick rate does not matter. With 0.5 and 0.1 s, q is about 0.933 and the condition holds
      // for draws below about 0.067; ten such checks together come to 0.5.
      const float q = std::pow(1.0f - cond.number, elapsed);
      return 1.0f - q > u;
    }
    case CondKind::Call: {
      // The insert succeeds only while the name is not pending, so repeated checks do not queue
      // the call again. The result comes from the answers already held, and is false until there
      // is one.
      if (state.pending_calls.insert(cond.name).second) {
        runtime.calls.push_back({state.target_kind, state.target_id, cond.name, id, true});
      }
      const auto it = state.answers.find(cond.name);
      return it != state.answers.end() && it->second;
    }
    case CondKind::All:
      // Stops at the first false, so conditions after it queue no calls and take no random draw;
      // their order matters. An empty list is true.
      for (const Cond& c : cond.list) {
        if (!evaluate_ai_condition(runtime, world, id, state, c, elapsed)) return false;
      }
      return true;
    case CondKind::Any:
      // Stops at the first true, with the same effect on those after it. An empty list is false.
      for (const Cond& c : cond.list) {
        if (evaluate_ai_condition(runtime, world, id, state, c, elapsed)) return true;
      }
      return false;
    case CondKind::Not:
      // Looks at the first entry only; an empty list is true.
      return cond.list.empty() || !evaluate_ai_condition(runtime, world, id, state, cond.list[0], elapsed);
  }
  return false;
}

void start_nav_move(AiRuntime& runtime, NavAgents& agents, EntityId id, AiState& state, Vec3 point) {
  // The goal is recorded before the request and stays recorded when the request is refused.
  state.has_goal = true;
  state.goal = point;
  if (Status s = nav_move_to(agents, id, point); !s) note(runtime, state, s.error().message);
}

// Finds the other party, then takes one of three paths: fleeing picks points away from it, an
// entity is left to nav_follow, and the player, who is no entity, is chased by sending new goals
// as they move. Without a party or a record of its own, the AI drops its goal.
void follow_or_flee(AiRuntime& runtime, AiWorld& world, EntityId id, AiState& state, const Chase& chase, bool flee,
                    float elapsed) {
  // The other party: the target, the player, or the first entity of that name.
  bool player = false;
  std::optional<EntityId> party;
  if (chase.of == "target") {
    if (state.target_kind == AiTargetKind::Player) {
      player = true;
    } else if (state.target_kind == AiTargetKind::Entity && world.entities.get(state.target_id)) {
      party = state.target_id;
    }
  } else if (chase.of == "player") {
    player = true;
  } else {
    party = world.entities.first_named(chase.of);
  }
  const EntityRecord* self = world.entities.get(id);
  if ((!player && !party) || !self) {
    stop_goal(world, id, state);
    return;
  }
  const Vec3 me = self->position;
  const Vec3 them = player ? world.player : world.entities.get(*party)->position;
  const float d = ground_distance(me, them);

  if (flee) {
    state.move_applied = true;
    if (d >= chase.distance) {
      stop_goal(world, id, state);
      return;
    }
    state.flee_in -= elapsed;
    const std::optional<NavState> agent = nav_agent_state(world.nav.agents, id);
    // Keeps the present flight point while the agent is on its way, and picks a new one every 0.5
    // s or as soon as it has stopped. At 0.1 s per call that is about every fifth call.
    if (state.flee_in > 0 && agent == NavState::Moving && state.has_goal) return;
    state.flee_in = 0.5f;
    const float dx = me.x - them.x, dz = me.z - them.z;
    Vec3 point = me;
    // Standing on the same spot gives no direction, and normalising would divide by zero, so +x is
    // taken.
    if (dx * dx + dz * dz <= 0.000001f) {
      point.x += 6;
    } else {
      // Aims 6 units straight away from the other party. From (3, 4) with the party at (0, 0) the
      // length is 5, and the point becomes (6.6, 8.8).
      const float len = std::sqrt(dx * dx + dz * dz);
      point.x += dx / len * 6;
      point.z += dz / len * 6;
    }
    const NavSettings& s = world.nav.settings();
    // True when a tile's side is at least the search radius of 3: 32 cells of 0.25 make 8 and
    // pass, 8 cells make 2 and do not.
    const bool now = static_cast<float>(s.tile_cells) * s.cell_size >= 3;
    world.nav.build_now = now;
    NavResult<std::optional<NavNode>> near = world.nav.nearest_walkable(world.probe, point, 3);
    // Reset at once, so the setting covers this one lookup.
    world.nav.build_now = false;
    // When the lookup fails or finds nothing, the raw point is used as it is.
    if (near && *near) {
      const NavNode n = **near;
      // Half a cell is added to reach the middle: cell 10 at size 0.5 lies at 5.25.
      point = {(static_cast<float>(n.x) + 0.5f) * s.cell_size, world.nav.cell_center(n),
               (static_cast<float>(n.z) + 0.5f) * s.cell_size};
    }
    start_nav_move(runtime, world.nav.agents, id, state, point);
    return;
  }

  if (party) {
    state.move_applied = true;
    // nav_follow is asked once per party; calling again for the same one does nothing, and a
    // different party starts a new follow.
    if (state.following && state.followed == *party) return;
    state.following = true;
    state.followed = *party;
    if (Status s = nav_follow(world.nav.agents, id, *party, chase.distance); !s) note(runtime, state, s.error().message);
    return;
  }

  // The player: walk to the feet, 1.7 m below the eye.
  state.move_applied = true;
  const Vec3 feet{them.x, them.y - 1.7f, them.z};
  if (d <= chase.distance) {
    stop_goal(world, id, state);
    return;
  }
  if (state.has_goal) {
    // A new path is asked for only when the player has moved more than 1 from the last goal, not
    // at each small step.
    if (ground_distance(state.goal, feet) > 1) start_nav_move(runtime, world.nav.agents, id, state, feet);
    return;
  }
  // Starting needs 0.5 more than stopping, so the AI does not jitter at the edge. With distance 2
  // it stops at 2, stays put at 2.3 and sets off again beyond 2.5.
  if (d > chase.distance + 0.5f) start_nav_move(runtime, world.nav.agents, id, state, feet);
}

}  // namespace hv::engine
