/*
 * Moves the navigation agents by one tick. run_nav_phase drops changed tiles and agents without an
 * entity, then takes the agents out of the grid for the length of the phase. With many agents, a
 * first pass on the pool steps those that need neither a new tile nor a new path and hands back
 * the rest. The serial pass finishes these from a rotating start, and agents that find the
 * planning budget spent walk their old path in a last pool pass. Pool passes write just their own
 * agent and result slot; entities are changed by apply on the calling thread.
 */
#include "engine/nav/nav_phase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "engine/math/scalar.h"
#include "engine/nav/agent_steer.h"
#include "engine/world/entity_table.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

enum class Variant : uint8_t {
  Serial,    // may build tiles and search paths
  Parallel,  // the first pass over every agent: asks back for tiles and paths
  Masked,    // the deferred agents: walks the old path
};

// None leaves the entity as it is, though an event may still go out. Redo and NeedsPath send the
// agent to the serial pass, and NeedsPath may be deferred once the planning budget is spent. Moved
// carries a new place for apply.
enum class StepStatus : uint8_t { None, Redo, NeedsPath, Moved };

struct StepResult {
  // Starting as Redo makes the serial pass step every agent when the first pool pass is skipped.
  StepStatus status = StepStatus::Redo;
  Vec3 position;
  Quat rotation;
  std::optional<NavEvent> event;
};

// One agent's step. `grid` is only read unless the variant is Serial, and
// `probe` is only used then.
class AgentStep {
 public:
  AgentStep(Variant variant, NavGrid& grid, const NavProbe* probe, const EntityTable& entities,
            const AgentBuckets& buckets, float dt)
      : variant_(variant), grid_(grid), probe_(probe), entities_(entities), buckets_(buckets), dt_(dt) {}

  // An agent handed back by the parallel pass is run again from the top, so whatever is changed in
  // it before such a return must stand being done twice.
  StepResult run(EntityId id, NavAgent& agent) {
    StepResult out;
    const EntityRecord* record = entities_.get(id);
    if (!record) return {StepStatus::None};
    Vec3 pos = record->position;
    // Until the height is known, the entity's own position is tried as the foot.
    float foot = agent.height_known ? pos.y - agent.height_offset : pos.y;

    const NavResult<std::optional<float>> under = ground({pos.x, foot, pos.z});
    if (!under) {
      if (variant_ == Variant::Parallel) return {StepStatus::Redo};
      // The tile is still unbuilt: the agent stands still this tick and plans again later.
      agent.needs_replan = true;
      return {StepStatus::None};
    }
    if (*under) {
      foot = **under;
      if (!agent.height_known) {
        // Learned once and then kept: a body at y 1.9 over a floor at 1.0 rides 0.9 above ground
        // from then on.
        agent.height_offset = std::clamp(pos.y - foot, -2.0f, 10.0f);
        agent.height_known = true;
      }
    } else if (!agent.height_known && sets_off(agent)) {
      // Farther from a floor than a step reaches (the centre of a tall
      // body standing on it): placed as a path search places its start.
      if (variant_ != Variant::Serial) {
        if (variant_ == Variant::Parallel) return {StepStatus::Redo};
        agent.needs_replan = true;
        return {StepStatus::None};
      }
      // This may move pos to another cell, so the push and the goal distance are worked out after
      // it.
      const NavResult<std::optional<float>> placed = place_start(id, agent, pos, out);
      if (!placed) {
        agent.needs_replan = true;
        return {StepStatus::None};
      }
      if (!*placed) return out;
      foot = **placed;
    }
    const Vec3 push = separation_push(buckets_, id, pos.x, pos.z, agent.radius);

    // The goal and how far short of it to stop.
    bool steer = false;
    Vec3 goal;
    float stop = 0;
    if (agent.target == NavTargetKind::Point) {
      goal = agent.target_point;
      steer = true;
    } else if (agent.target == NavTargetKind::Follow) {
      const EntityRecord* leader = entities_.get(agent.followed);
      // Without its leader the agent goes idle, and no event is sent.
      if (!leader) {
        agent.target = NavTargetKind::None;
        agent.path.clear();
        agent.remaining.clear();
        agent.waypoint = 0;
        agent.current_speed = 0;
        agent.state = NavState::Idle;
      } else {
        const float d = ground_distance(pos, leader->position);
        const bool arrived = agent.state == NavState::Arrived;
        // The extra 0.5 m keeps a follower from flickering at the edge. With a distance of 2 it
        // stops at 2 and sets off again beyond 2.5; in between an arrived agent stays put.
        const float limit = agent.follow_distance + (arrived ? 0.5f : 0.0f);
        if (!arrived && d <= limit) {
          agent.state = NavState::Arrived;
          agent.current_speed = 0;
          agent.path.clear();
          agent.remaining.clear();
          out.event = NavEvent{id, true};
        } else if (d > limit) {
          goal = leader->position;
          stop = agent.follow_distance;
          steer = true;
        }
      }
    }
    if (steer && agent.state == NavState::Arrived) {
      // A follower whose leader walked away sets off again.
      agent.state = NavState::Moving;
      // An empty path counts as stale, which forces a new search below.
      agent.path.clear();
      agent.remaining.clear();
    }
    // Idle, arrived and unreachable agents do not steer but are still pushed apart and kept on the
    // floor.
    if (agent.state != NavState::Moving) steer = false;

    Steering s;
    if (steer) {
      if (grid_.path_is_stale(agent, goal.x, goal.z)) {
        if (variant_ == Variant::Parallel) return {StepStatus::NeedsPath};
        // The budget never counts as spent before the tick's first search, so at least one agent
        // can plan however small the budget is.
        if (variant_ == Variant::Serial && !grid_.plan_budget_spent()) {
          search(id, agent, {pos.x, foot, pos.z}, goal, out);
        } else {
          // The old path is walked meanwhile, and the mark keeps it stale until a search runs.
          agent.needs_replan = true;
        }
      }
      if (agent.state == NavState::Moving) {
        s = steer_to_waypoint(agent, pos.x, pos.z, stop, dt_);
        if (s.arrived) {
          agent.current_speed = 0;
          if (agent.target == NavTargetKind::Point) {
            // Partial without capped means the search was not cut short and still found no way to
            // the goal, so the end of the path is as near as the agent gets.
            if (agent.partial && !agent.capped) {
              agent.state = NavState::Unreachable;
              out.event = NavEvent{id, false};
            } else if (!agent.partial) {
              agent.state = NavState::Arrived;
              out.event = NavEvent{id, true};
            }
            // A capped partial path leaves the agent moving: it plans again.
            if (agent.state != NavState::Moving) {
              agent.target = NavTargetKind::None;
              agent.path.clear();
              agent.remaining.clear();
            }
          }
        }
      } else {
        s = {};
      }
    }

    // The new place on the ground plane: with the push, else without it,
    // else where it stands.
    const bool moving = s.step > 0;
    // The push counts in full while walking and by half while standing: 1 m/s over 0.05 s shifts
    // 0.05 m or 0.025 m.
    Vec3 next = moving ? pos + s.direction * s.step + push * dt_ : pos + push * (0.5f * dt_);
    std::optional<float> floor = floor_at(next.x, foot, next.z);
    if (!floor) {
      next = moving ? pos + s.direction * s.step : pos;
      floor = floor_at(next.x, foot, next.z);
      if (!floor) next = pos;
    }

    Quat rotation = record->rotation;
    // A zero direction has no heading, so the agent keeps the way it faces.
    if (!(s.direction == Vec3{})) rotation = turned(rotation, s.direction, agent.turn);

    const float moved = std::sqrt((next.x - pos.x) * (next.x - pos.x) + (next.z - pos.z) * (next.z - pos.z));
    if (s.step > 0.0001f && moved < 0.00001f) {
      // Blocked while it wants to move: plan again next time.
      agent.path.clear();
      agent.remaining.clear();
    }

    const float wanted = floor.value_or(foot) + (agent.height_known ? agent.height_offset : 0.0f);
    // Height follows the floor at 8 m/s plus the step, so a ledge is not a jump in one frame.
    // Standing still at 0.05 s a tick, the reach is 0.4 m and a 2 m difference takes 5 ticks.
    const float reach = 8 * dt_ + s.step;
    float y = pos.y;
    if (std::fabs(wanted - y) <= reach) {
      y = wanted;
    } else if (std::isfinite(wanted)) {
      // A wanted height that is not finite leaves y unchanged.
      y += wanted > y ? reach : -reach;
    }
    out.status = StepStatus::Moved;
    out.position = {next.x, y, next.z};
    out.rotation = rotation;
    return out;
  }

 private:
  // The pool variants carry a null probe and must not build, so they take the read-only query.
  NavResult<std::optional<float>> ground(Vec3 p) {
    if (variant_ == Variant::Serial) return grid_.is_walkable(*probe_, p);
    return grid_.agent_ground(p);
  }
  std::optional<float> floor_at(float x, float foot, float z) {
    NavResult<std::optional<float>> r = ground({x, foot, z});
    // An unbuilt tile and a cell without floor look the same here: the agent does not step there.
    return r ? *r : std::nullopt;
  }

  // The result is a pure turn about the vertical axis; any pitch or roll of the entity is dropped.
  Quat turned(Quat q, Vec3 dir, float turn_rate) const {
    // The facing is the rotation applied to (0, 0, -1), on the ground plane.
    const float fx = -(2 * (q.x * q.z + q.w * q.y));
    const float fz = -(1 - 2 * (q.x * q.x + q.y * q.y));
    const float current = std::atan2(-fx, -fz);
    const float desired = std::atan2(-dir.x, -dir.z);
    float diff = desired - current;
    // Wraps the difference to the short way round. From 170 to -170 degrees it is -340, which
    // becomes 20.
    diff = std::fmod(diff + kPi, 2 * kPi);
    if (diff < 0) diff += 2 * kPi;
    diff -= kPi;
    // The rate is in degrees per second: 360 at 0.05 s allows 18 degrees a tick.
    const float limit = turn_rate * kPi / 180.0f * dt_;
    diff = std::clamp(diff, -limit, limit);
    const float yaw = current + diff;
    return {0, std::sin(yaw / 2), 0, std::cos(yaw / 2)};
  }

  // An agent that has a target and may walk towards it.
  static bool sets_off(const NavAgent& agent) {
    return agent.target != NavTargetKind::None &&
           (agent.state == NavState::Moving || agent.state == NavState::Arrived);
  }

  // The floor an agent that stands on none starts from: the nearest walkable
  // surface within the snap radius, the agent moved onto its cell when its
  // own cell is another, and its height above it kept. With none in reach
  // the agent is unreachable and says so (nothing, `out` carrying the event).
  NavResult<std::optional<float>> place_start(EntityId id, NavAgent& agent, Vec3& pos, StepResult& out) {
    NavResult<std::optional<NavNode>> node = grid_.nearest_walkable(*probe_, pos, grid_.settings().snap_radius);
    // The search met an unbuilt tile or failed otherwise; the caller marks the agent to plan
    // again.
    if (!node) return nav_fail(node.error());
    if (!*node) {
      agent.state = NavState::Unreachable;
      agent.path.clear();
      agent.remaining.clear();
      out.status = StepStatus::None;
      out.event = NavEvent{id, false};
      return std::optional<float>();
    }
    const float cs = grid_.settings().cell_size;
    if (grid_.cell_of(pos.x) != (*node)->x || grid_.cell_of(pos.z) != (*node)->z) {
      // The middle of the cell: cell 3 with 0.5 m cells gives 1.75.
      pos.x = (static_cast<float>((*node)->x) + 0.5f) * cs;
      pos.z = (static_cast<float>((*node)->z) + 0.5f) * cs;
    }
    // The node was found just now, so its tile is built and the height is real, not the 0 given
    // for a missing one.
    const float floor = grid_.cell_center(**node);
    agent.height_offset = std::clamp(pos.y - floor, -2.0f, 10.0f);
    agent.height_known = true;
    return std::optional<float>(floor);
  }

  void search(EntityId id, NavAgent& agent, Vec3 from, Vec3 goal, StepResult& out) {
    const auto start = std::chrono::steady_clock::now();
    ++grid_.plans_now;
    // Taken before the search replaces the path and its flags; the test for no progress needs the
    // old ones.
    const bool used_up = agent.waypoint >= agent.path.size();
    const bool old_partial = agent.partial, old_capped = agent.capped;
    agent.needs_replan = false;
    NavResult<NavPath> found = grid_.find_path(*probe_, from, goal);
    if (!found) {
      if (found.error().building_tiles()) {
        // The old path stays in place and can be walked until the tiles are there.
        agent.needs_replan = true;
      } else {
        agent.state = NavState::Unreachable;
        agent.path.clear();
        agent.remaining.clear();
        out.event = NavEvent{id, false};
      }
    } else {
      agent.path = std::move(found->points);
      compute_remaining(agent);
      // Steering starts at the second point, so a path of one point counts as used up at once.
      agent.waypoint = agent.path.empty() ? 0 : 1;
      agent.planned_goal = goal;
      agent.plan_stamp = grid_.change_stamp();
      agent.partial = found->partial;
      agent.capped = found->capped;
      const bool no_way = agent.partial && !agent.capped && agent.path.size() < 2;
      // A capped path was walked to its end and the new one ends within a cell of where the agent
      // stands. Without this test it would search again forever.
      const bool no_progress = used_up && old_partial && old_capped && !agent.path.empty() &&
                               ground_distance(agent.path.back(), from) <= grid_.settings().cell_size;
      if (no_way || no_progress) {
        agent.state = NavState::Unreachable;
        agent.path.clear();
        agent.remaining.clear();
        out.event = NavEvent{id, false};
      }
    }
    // Failed searches are charged too; plan_budget_spent compares this sum with the budget.
    grid_.plan_ms_now += std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
  }

  Variant variant_;
  NavGrid& grid_;
  const NavProbe* probe_;
  const EntityTable& entities_;
  const AgentBuckets& buckets_;
  float dt_;
};

void apply(const StepResult& r, EntityId id, EntityTable& entities, std::vector<NavEvent>& events) {
  // The event goes out even without a move, as when place_start finds no floor.
  if (r.event) events.push_back(*r.event);
  if (r.status != StepStatus::Moved) return;
  if (EntityRecord* e = entities.get_mut(id)) {
    e->position = r.position;
    e->rotation = r.rotation;
  }
}

}  // namespace

void run_nav_phase(NavGrid& grid, EntityTable& entities, const NavProbe& probe, std::span<const Aabb> changed,
                   bool everything, float dt, std::vector<NavEvent>& events) {
  // Comes first so that this tick's stale checks already see the new change records.
  grid.invalidate(changed, everything);
  std::erase_if(grid.agents, [&](const auto& entry) { return !entities.get(entry.first); });

  const size_t n = grid.agents.size();
  ++grid.turn;
  // With 5 agents and turn 7 the order is 2, 3, 4, 0, 1. Moving the start each tick lets different
  // agents reach the planning budget first.
  const size_t start = n == 0 ? 0 : static_cast<size_t>(grid.turn % n);
  grid.plans_now = 0;
  grid.plan_ms_now = 0;

  NavAgents agents = std::move(grid.agents);
  grid.agents.clear();
  std::vector<EntityId> ids;
  std::vector<NavAgent*> records;
  ids.reserve(n);
  records.reserve(n);
  AgentBuckets buckets;
  for (auto& [id, agent] : agents) {
    ids.push_back(id);
    // Pointers into the map stay valid because nothing is added or erased until the agents go back
    // to the grid.
    records.push_back(&agent);
    if (const EntityRecord* e = entities.get(id)) {
      // Neighbours are taken where they stood before the phase, so pushes do not depend on the
      // order of stepping.
      buckets.add({id, e->position.x, e->position.y, e->position.z, agent.radius});
    }
  }

  std::vector<StepResult> results(n);
  const auto parallel = [&](Variant variant, const std::vector<uint8_t>* mask) {
    AgentStep step(variant, grid, nullptr, entities, buckets, dt);
    hv::global_pool().parallel_for(n, 32, [&](size_t begin, size_t end) {
      AgentStep local = step;
      for (size_t i = begin; i < end; ++i) {
        if (mask && !(*mask)[i]) continue;
        results[i] = local.run(ids[i], *records[i]);
      }
    });
  };
  if (n > kSerialAgentLimit) parallel(Variant::Parallel, nullptr);

  std::vector<uint8_t> deferred(n, 0);
  bool any_deferred = false;
  AgentStep serial(Variant::Serial, grid, &probe, entities, buckets, dt);
  for (size_t k = 0; k < n; ++k) {
    const size_t i = (start + k) % n;
    // Redo agents are not deferred, since they may need a tile that the read-only pass cannot
    // build.
    if (results[i].status == StepStatus::NeedsPath && grid.plan_budget_spent()) {
      deferred[i] = 1;
      any_deferred = true;
      continue;
    }
    if (results[i].status == StepStatus::Redo || results[i].status == StepStatus::NeedsPath) {
      results[i] = serial.run(ids[i], *records[i]);
    }
    apply(results[i], ids[i], entities, events);
  }
  if (any_deferred) {
    // Runs after the serial pass, when no more tiles are built or entities written while the pool
    // reads them.
    parallel(Variant::Masked, &deferred);
    for (size_t k = 0; k < n; ++k) {
      const size_t i = (start + k) % n;
      if (deferred[i]) apply(results[i], ids[i], entities, events);
    }
  }
  grid.agents = std::move(agents);
  // Last, so the queries of this phase had first call on the build budget and the tiles they
  // queued can still be built now.
  grid.build_tiles(probe);
}

}  // namespace hv::engine
