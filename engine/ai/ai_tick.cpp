/*
 * Runs the AIs for one tick. run_ai_tick walks them from the most overdue think clock on, and each
 * one that is due senses a target, takes at most one transition, runs its actions and then steers
 * its movement. Sight rays come from a budget shared by the whole tick; an AI that finds it empty
 * stops before any decision and stays due for the next tick. Grids of tagged entities are built on
 * first need and last one tick. An AI's state is out of `runtime.states` while it thinks, so code
 * called from there does not find it in the map.
 */
#include "engine/ai/ai_tick.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "engine/math/scalar.h"
#include "engine/physics/world_queries.h"
#include "engine/world/entity_table.h"

namespace hv::engine {
namespace {

constexpr float kTagCell = 16;

// z passes through uint32_t so that a negative value cannot spill its sign bits into x: (-1, -2)
// gives 0xFFFFFFFFFFFFFFFE, with x in the upper half.
uint64_t cell_key(int32_t x, int32_t z) { return (uint64_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(z); }
// Floor, not truncation, keeps cells the same size across zero: -0.5 lies in cell -1 and 0.5 in
// cell 0.
int32_t tag_cell(float v) { return saturating_floor_i32(double{v / kTagCell}); }

struct TargetCandidate {
  bool player = false;
  EntityId id = 0;
  Vec3 position;
  Vec3 aim;
  float distance = 0;
};

// Built once per tag and tick, an empty grid included, from positions at that moment. Entities
// moved later in the tick keep their old cell, while the range test in `sense` reads their current
// position.
const TagGrid& tag_grid(AiRuntime& runtime, const EntityTable& entities, uint32_t tag) {
  auto [it, fresh] = runtime.tag_grids.try_emplace(tag);
  if (fresh) {
    const auto records = entities.records();
    const auto ids = entities.ids();
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].tag != tag) continue;
      it->second[cell_key(tag_cell(records[i].position.x), tag_cell(records[i].position.z))].push_back(ids[i]);
    }
  }
  return it->second;
}

// The ids of tagged entities in the cells around `at` within `range`:
// cell by cell when the rectangle is the smaller, else the whole grid.
void tagged_near(const TagGrid& grid, Vec3 at, float range, std::vector<EntityId>& out) {
  // Whole cells are taken, so ids beyond `range` come along and the caller must test distance: x
  // 20 with range 10 covers 10 to 30, which is cells 0 and 1.
  const int32_t x0 = tag_cell(at.x - range), x1 = tag_cell(at.x + range);
  const int32_t z0 = tag_cell(at.z - range), z1 = tag_cell(at.z + range);
  const double cells = (double{static_cast<double>(x1)} - x0 + 1) * (double{static_cast<double>(z1)} - z0 + 1);
  if (static_cast<double>(grid.size()) >= cells) {
    for (int64_t x = x0; x <= x1; ++x) {
      for (int64_t z = z0; z <= z1; ++z) {
        const auto it = grid.find(cell_key(static_cast<int32_t>(x), static_cast<int32_t>(z)));
        if (it != grid.end()) out.insert(out.end(), it->second.begin(), it->second.end());
      }
    }
    return;
  }
  for (const auto& [key, ids] : grid) {
    const auto x = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
    const auto z = static_cast<int32_t>(static_cast<uint32_t>(key));
    if (x >= x0 && x <= x1 && z >= z0 && z <= z1) out.insert(out.end(), ids.begin(), ids.end());
  }
}

// The sensed candidate and how it was sensed, or the AI ran out of rays.
struct Sensed {
  bool out_of_rays = false;
  std::optional<TargetCandidate> found;
  bool sees = false;
  bool hears = false;
};

// Finds the nearest target in range that is seen or heard. One instance serves all AIs of a tick,
// so its buffers are reused and must be emptied before each use.
class Senser {
 public:
  Senser(AiRuntime& runtime, AiWorld& world) : runtime_(runtime), world_(world) {}

  Sensed sense(EntityId id, const EntityRecord& self, const AiDef& def) {
    const Senses& senses = def.senses;
    const float range = std::max(senses.sight, senses.hearing);
    candidates_.clear();
    seen_.clear();
    auto add_entity = [&](EntityId other) {
      if (other == id || !seen_.insert(other).second) return;
      const EntityRecord* r = world_.entities.get(other);
      if (!r) return;
      const float d = ground_distance(self.position, r->position);
      if (d > range) return;
      candidates_.push_back({false, other, r->position, r->position + Vec3{0, senses.eye, 0}, d});
    };
    bool player_added = false;
    for (const Target& t : senses.targets) {
      switch (t.kind) {
        case Target::Kind::Player: {
          if (player_added) break;
          player_added = true;
          const float d = ground_distance(self.position, world_.player);
          if (d <= range) candidates_.push_back({true, 0, world_.player, world_.player, d});
          break;
        }
        case Target::Kind::Tag:
          ids_.clear();
          tagged_near(tag_grid(runtime_, world_.entities, t.tag), self.position, range, ids_);
          for (EntityId other : ids_) add_entity(other);
          break;
        case Target::Kind::Name:
          if (std::optional<EntityId> other = world_.entities.first_named(t.name)) add_entity(*other);
          break;
      }
    }
    // Nearest first, so the search can stop at the first candidate sensed; at equal distance the
    // target listed earlier in the definition wins.
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const TargetCandidate& a, const TargetCandidate& b) { return a.distance < b.distance; });

    const Vec3 eye = self.position + Vec3{0, senses.eye, 0};
    const Quat& q = self.rotation;
    // The ground part of the direction -z turned by the rotation: no rotation gives (0, -1), a
    // quarter turn about y gives (-1, 0). It is near zero when the entity faces straight up or
    // down, which leaves no heading to test against.
    const float fx = -(2 * (q.x * q.z + q.w * q.y));
    const float fz = -(1 - 2 * (q.x * q.x + q.y * q.y));
    const float facing_len2 = fx * fx + fz * fz;
    for (const TargetCandidate& c : candidates_) {
      const bool heard = senses.hearing > 0 && c.distance <= senses.hearing;
      bool seen = false;
      if (senses.sight > 0 && c.distance <= senses.sight) {
        bool in_view = senses.fov >= 360 || facing_len2 < 0.000001f || c.distance < 0.3f;
        if (!in_view) {
          const float dx = c.position.x - self.position.x, dz = c.position.z - self.position.z;
          const float len = std::sqrt(facing_len2) * std::sqrt(dx * dx + dz * dz);
          const float cosine = len > 0 ? std::clamp((fx * dx + fz * dz) / len, -1.0f, 1.0f) : 1.0f;
          // `fov` is the full angle: with 90, a cosine of 0.8 is about 37 degrees off and passes,
          // as the limit is 45 to each side.
          in_view = approx_acos(cosine) * 180.0f / kPi <= senses.fov / 2;
        }
        if (in_view) {
          // Even a target already heard waits for its ray, since the result must say whether it is
          // seen as well.
          if (runtime_.rays_left == 0) return {true};
          --runtime_.rays_left;
          seen = sight_ray(id, eye, c);
        }
      }
      if (seen || heard) return {false, c, seen, heard};
    }
    return {};
  }

 private:
  bool sight_ray(EntityId id, Vec3 eye, const TargetCandidate& c) {
    const Vec3 line = c.aim - eye;
    const float len = length(line);
    if (len < 0.01f) return true;
    const std::optional<RayHit> hit = cast_ray(world_.physics, eye, line, len, id, false);
    if (!hit) return true;
    if (!c.player && hit->entity == c.id) return true;
    // The player has no entity id to match here, so a hit close to the aim point stands for
    // reaching it: with the player 10 away, a hit at 9.4 passes and one at 9.2 blocks. For
    // entities the margin is 0.05.
    return !hit->terrain && hit->distance >= len - (c.player ? 0.7f : 0.05f);
  }

  AiRuntime& runtime_;
  AiWorld& world_;
  std::vector<TargetCandidate> candidates_;
  std::unordered_set<EntityId> seen_;
  std::vector<EntityId> ids_;
};

Vec3 point_of(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }

void patrol_to(AiRuntime& runtime, AiWorld& world, EntityId id, AiState& s, const Patrol& p) {
  start_nav_move(runtime, world.nav.agents, id, s, point_of(p.points[static_cast<size_t>(s.patrol)]));
}

// Needs at least two points; `move` returns before this for a patrol of one. Outside Loop mode the
// index turns round at both ends: three points give 0, 1, 2, 1, 0, 1.
void advance_patrol(AiRuntime& runtime, AiWorld& world, EntityId id, AiState& s, const Patrol& p) {
  const uint64_t n = p.points.size();
  // A patrol reloaded with fewer points may leave the index beyond them.
  s.patrol %= n;
  if (p.mode == PatrolMode::Loop) {
    s.patrol = (s.patrol + 1) % n;
  } else if (s.forward && s.patrol + 1 < n) {
    ++s.patrol;
  } else {
    s.forward = false;
    if (s.patrol > 0) {
      --s.patrol;
    } else {
      s.forward = true;
      s.patrol = 1;
    }
  }
  patrol_to(runtime, world, id, s, p);
}

void pick_wander_point(AiRuntime& runtime, AiWorld& world, EntityId id, AiState& s, const Wander& w) {
  s.waiting = false;
  const float u1 = runtime.draw();
  const float u2 = runtime.draw();
  const float angle = u1 * 2 * kPi;
  // The square root spreads points evenly over the disc: a draw of 0.25 gives half the radius,
  // which encloses a quarter of the area.
  const float r = w.radius * std::sqrt(u2);
  Vec3 point = s.home + Vec3{std::cos(angle) * r, 0, std::sin(angle) * r};
  const NavSettings& ns = world.nav.settings();
  world.nav.build_now = static_cast<float>(ns.tile_cells) * ns.cell_size >= 2;
  NavResult<std::optional<NavNode>> near = world.nav.nearest_walkable(world.probe, point, 2);
  world.nav.build_now = false;
  // If no walkable cell is found the raw point is used; otherwise the goal is the middle of the
  // cell, so a cell x of 10 with a cell size of 0.5 gives 5.25.
  if (near && *near) {
    const NavNode n = **near;
    point = {(static_cast<float>(n.x) + 0.5f) * ns.cell_size, world.nav.cell_center(n),
             (static_cast<float>(n.z) + 0.5f) * ns.cell_size};
  }
  start_nav_move(runtime, world.nav.agents, id, s, point);
}

void move(AiRuntime& runtime, AiWorld& world, EntityId id, AiState& s, const StateDef& state, float elapsed) {
  const std::optional<NavState> agent = nav_agent_state(world.nav.agents, id);
  const bool idle = !state.move || state.move->kind == MoveKind::Idle;
  if (!agent) {
    if (idle) {
      if (!s.move_applied) {
        s.move_applied = true;
        s.has_goal = false;
      }
    } else {
      runtime.note(ai_note_prefix(s) + "moves the entity, which has no nav field");
    }
    return;
  }
  if (idle) {
    if (s.move_applied) return;
    s.move_applied = true;
    s.has_goal = false;
    (void)nav_stop_moving(world.nav.agents, id);
    return;
  }
  const Move& m = *state.move;
  switch (m.kind) {
    case MoveKind::MoveTo:
      if (s.move_applied) return;
      s.move_applied = true;
      start_nav_move(runtime, world.nav.agents, id, s, point_of(m.point));
      return;
    case MoveKind::Patrol: {
      const Patrol& p = m.patrol;
      const uint64_t n = p.points.size();
      if (!s.move_applied) {
        s.move_applied = true;
        s.patrol %= n;
        patrol_to(runtime, world, id, s, p);
        return;
      }
      if (n == 1) return;
      if (s.waiting) {
        s.wait_left -= elapsed;
        if (s.wait_left > 0) return;
        s.waiting = false;
        advance_patrol(runtime, world, id, s, p);
        return;
      }
      // Only an arrival earns the wait; an unreachable point is skipped at once.
      if (*agent == NavState::Arrived && p.wait > 0) {
        s.waiting = true;
        s.wait_left = p.wait;
      } else if (*agent == NavState::Arrived || *agent == NavState::Unreachable) {
        advance_patrol(runtime, world, id, s, p);
      }
      return;
    }
    case MoveKind::Follow:
    case MoveKind::Flee:
      follow_or_flee(runtime, world, id, s, m.chase, m.kind == MoveKind::Flee, elapsed);
      return;
    case MoveKind::Wander:
      if (!s.move_applied) {
        s.move_applied = true;
        s.wait_left = 0;
        pick_wander_point(runtime, world, id, s, m.wander);
        return;
      }
      if (s.waiting) {
        s.wait_left -= elapsed;
        if (s.wait_left > 0) return;
        pick_wander_point(runtime, world, id, s, m.wander);
        return;
      }
      if (*agent == NavState::Arrived || *agent == NavState::Unreachable) {
        // A wander wait of 0 still lasts until the next think, unlike a patrol's, which moves on
        // in the same one.
        s.waiting = true;
        s.wait_left = m.wander.wait;
      }
      return;
    case MoveKind::Idle: return;
  }
}

// One AI's turn; false when it must wait for a sight ray.
void think(AiRuntime& runtime, AiWorld& world, Senser& senser, EntityId id, AiState& s, const AiDef& def) {
  // Time since the last finished think, so ticks spent waiting for a ray are counted too.
  const float elapsed = s.since_think;
  if (s.pending_target) {
    if (std::optional<EntityId> found = world.entities.first_named(*s.pending_target)) {
      s.target_kind = AiTargetKind::Entity;
      s.target_id = *found;
    }
    s.pending_target.reset();
  }
  const EntityRecord* self = world.entities.get(id);
  const Sensed sensed = senser.sense(id, *self, def);
  // Leaves `since_think` and `think_in` alone, so the AI comes up next tick with a lower clock and
  // sorts ahead of AIs that are less overdue.
  if (sensed.out_of_rays) return;
  if (sensed.found) {
    s.target_kind = sensed.found->player ? AiTargetKind::Player : AiTargetKind::Entity;
    s.target_id = sensed.found->player ? 0 : sensed.found->id;
    s.sees = sensed.sees;
    s.hears = sensed.hears;
    s.lost = 0;
  } else {
    s.sees = false;
    s.hears = false;
    if (s.target_kind != AiTargetKind::None) s.lost += elapsed;
    if (s.target_kind == AiTargetKind::Entity && !world.entities.get(s.target_id)) s.target_kind = AiTargetKind::None;
  }
  s.has_distance = false;
  if (s.target_kind == AiTargetKind::Player) {
    s.distance = ground_distance(self->position, world.player);
    s.has_distance = true;
  } else if (s.target_kind == AiTargetKind::Entity) {
    if (const EntityRecord* t = world.entities.get(s.target_id)) {
      s.distance = ground_distance(self->position, t->position);
      s.has_distance = true;
    }
  }
  s.time_in_state += elapsed;
  const StateDef* state = &def.states.at(s.state);
  if (s.enter_pending) {
    s.enter_pending = false;
    run_ai_actions(runtime, world, id, s, state->enter);
  }

  bool moved_on = false;
  for (const Transition& rule : state->go) {
    if (!evaluate_ai_condition(runtime, world, id, s, rule.condition, elapsed)) continue;
    run_ai_actions(runtime, world, id, s, state->exit);
    const std::string reason(kCondNames[static_cast<size_t>(rule.condition.kind)]);
    s.last = AiTransition{s.state, rule.to, reason};
    world.events.push_back(AiEvent{id, s.state, rule.to, reason});
    s.state = rule.to;
    restart_state(s);
    // Other transitions carry the target into the new state; this one drops it before the enter
    // actions run.
    if (rule.condition.kind == CondKind::Lost) {
      s.target_kind = AiTargetKind::None;
      s.lost = 0;
    }
    state = &def.states.at(s.state);
    s.enter_pending = false;
    run_ai_actions(runtime, world, id, s, state->enter);
    moved_on = true;
    break;
  }
  if (!moved_on && state->every) {
    s.every_in -= elapsed;
    if (s.every_in <= 0) {
      // The period restarts from this think without catching up: a period of 1 with thinks 0.4
      // apart leaves 0.6, 0.2, -0.2, so the actions run every 1.2.
      s.every_in = *state->every;
      run_ai_actions(runtime, world, id, s, state->actions);
    }
  }
  // `state` is the new state after a transition, so its movement starts in the same think.
  move(runtime, world, id, s, *state, elapsed);
  s.since_think = 0;
  s.think_in = def.think;
}

}  // namespace

// Evaluates a polynomial for |x| and mirrors negatives as pi minus the result: 1 gives 0 and -1
// gives pi. The max keeps an input slightly beyond 1 from taking the root of a negative number.
float approx_acos(float x) {
  const double a = std::fabs(double{x});
  const double p = 1.5707963050 +
                   a * (-0.2145988016 +
                        a * (0.0889789874 +
                             a * (-0.0501743046 + a * (0.0308918810 + a * (-0.0170881256 +
                                                                           a * (0.0066700901 + a * -0.0012624911))))));
  const double r = std::sqrt(std::max(1.0 - a, 0.0)) * p;
  return static_cast<float>(x < 0 ? 3.14159265358979323846 - r : r);
}

void run_ai_tick(AiRuntime& runtime, AiWorld& world) {
  runtime.rays_left = kSightRaysPerTick;
  runtime.rays_used = 0;
  std::erase_if(runtime.states, [&](const auto& entry) { return !world.entities.get(entry.first); });
  runtime.tag_grids.clear();
  if (runtime.states.empty()) return;

  struct Turn {
    float think_in;
    EntityId id;
  };
  std::vector<Turn> order;
  order.reserve(runtime.states.size());
  for (const auto& [id, s] : runtime.states) order.push_back({s.think_in, id});
  std::sort(order.begin(), order.end(), [](const Turn& a, const Turn& b) {
    // Total order of floats: NaNs last, so an AI with a broken clock cannot
    // reorder the rest.
    const bool an = std::isnan(a.think_in), bn = std::isnan(b.think_in);
    if (an != bn) return bn;
    if (!an && a.think_in != b.think_in) return a.think_in < b.think_in;
    return a.id < b.id;
  });

  Senser senser(runtime, world);
  for (const Turn& turn : order) {
    // Taken out of the map so that actions changing `states` cannot disturb `s`. The node must go
    // back on every path, including that of an AI without a definition, which stays with its
    // clocks stopped.
    auto node = runtime.states.extract(turn.id);
    if (node.empty()) continue;
    AiState& s = node.mapped();
    const auto def_it = runtime.defs.find(s.def);
    if (def_it == runtime.defs.end()) {
      runtime.note("ai: AI " + s.def + " is not defined (file removed?)");
    } else {
      const SharedAiDef def = def_it->second;  // held for this think
      // A reloaded definition may lack the current state; the AI then starts over without an
      // event.
      if (!def->states.contains(s.state)) {
        s.state = def->start;
        restart_state(s);
        s.enter_pending = true;
      }
      s.since_think += world.dt;
      s.think_in -= world.dt;
      // Written as a negation so that a NaN clock counts as due; a finished think then sets it
      // afresh.
      if (!(s.think_in > 0)) think(runtime, world, senser, turn.id, s, *def);
    }
    runtime.states.insert(std::move(node));
  }
  runtime.rays_used = kSightRaysPerTick - runtime.rays_left;
}

}  // namespace hv::engine
