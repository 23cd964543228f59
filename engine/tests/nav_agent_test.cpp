#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/nav/agent_steer.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_grid.h"
#include "engine/nav/nav_phase.h"
#include "engine/tests/nav_fixture.h"
#include "engine/world/entity_table.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

using testing::BoxProbe;
using testing::floor_box;
using testing::kDt;

struct NavWorld {
  // Tiles are built at once: the build budget is wall time, and a loaded
  // machine must not make an agent test wait for its tiles.
  NavWorld() {
    probe.boxes.push_back(floor_box(-60, -60, 60, 60));
    grid.build_now = true;
  }

  EntityId agent(Vec3 at, NavField field = {}, std::string name = "walker") {
    EntityRecord r;
    r.position = at;
    const EntityId id = entities.insert(std::move(name), r);
    EXPECT_TRUE(parse_nav_component(grid.agents, id, field, entities));
    return id;
  }
  EntityId thing(Vec3 at, std::string name) {
    EntityRecord r;
    r.position = at;
    return entities.insert(std::move(name), r);
  }
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      events.clear();
      run_nav_phase(grid, entities, probe, {}, false, kDt, events);
      all_events.insert(all_events.end(), events.begin(), events.end());
    }
  }
  NavAgent& of(EntityId id) { return grid.agents.at(id); }
  Vec3 pos(EntityId id) { return entities.get(id)->position; }

  BoxProbe probe;
  NavGrid grid;
  EntityTable entities;
  std::vector<NavEvent> events, all_events;
};

NavField with_target(Vec3 p) {
  NavField f;
  f.target = std::array<float, 3>{p.x, p.y, p.z};
  return f;
}

TEST(NavAgents, ComponentChecksAndTexts) {
  NavWorld w;
  EntityRecord dynamic;
  dynamic.body = BodyKind::Dynamic;
  const EntityId crate = w.entities.insert("crate", dynamic);
  NavField f;
  EXPECT_EQ(parse_nav_component(w.grid.agents, crate, f, w.entities).error().message,
            "nav: an agent moves its transform, so its body must be none or kinematic, not dynamic");
  f.target = FollowDesc{"ghost", 1};
  const EntityId walker = w.thing({}, "w");
  EXPECT_EQ(parse_nav_component(w.grid.agents, walker, f, w.entities).error().message,
            "nav.target: no entity named \"ghost\"");
  EXPECT_TRUE(w.grid.agents.empty());

  EXPECT_EQ(nav_move_to(w.grid.agents, walker, {INFINITY, 0, 0}).error().message,
            "move_to: the position must be finite");
  EXPECT_EQ(nav_move_to(w.grid.agents, walker, {1, 0, 0}).error().message,
            "move_to: the entity has no nav field; add one to its description");
  EXPECT_EQ(nav_follow(w.grid.agents, walker, crate, -1).error().message, "follow: distance must be 0 or more");
  EXPECT_EQ(nav_stop_moving(w.grid.agents, walker).error().message,
            "stop_moving: the entity has no nav field; add one to its description");
  EXPECT_FALSE(nav_agent_state(w.grid.agents, walker));

  // set turning an agent's body dynamic is refused; without a block the
  // agent's own values are checked against the new body.
  ASSERT_TRUE(parse_nav_component(w.grid.agents, walker, NavField{}, w.entities));
  EXPECT_EQ(check_nav_change(w.grid.agents, walker, std::nullopt, BodyKind::Dynamic, w.entities).error().message,
            "nav: an agent moves its transform, so its body must be none or kinematic, not dynamic");
  EXPECT_TRUE(check_nav_change(w.grid.agents, walker, std::nullopt, BodyKind::Kinematic, w.entities));
}

TEST(NavAgents, ASetOfTheSpeedAloneKeepsTheWalk) {
  NavWorld w;
  const EntityId id = w.agent({1, 0, 1}, with_target({20, 0, 1}));
  w.tick(5);
  ASSERT_EQ(w.of(id).state, NavState::Moving);
  const std::vector<Vec3> path = w.of(id).path;
  ASSERT_FALSE(path.empty());
  NavField faster;
  faster.speed = 5;
  ASSERT_TRUE(parse_nav_component(w.grid.agents, id, faster, w.entities));
  EXPECT_EQ(w.of(id).speed, 5.0f);
  EXPECT_EQ(w.of(id).path, path);
  EXPECT_EQ(w.of(id).state, NavState::Moving);
  // A new target starts over.
  ASSERT_TRUE(parse_nav_component(w.grid.agents, id, with_target({1, 0, 20}), w.entities));
  EXPECT_TRUE(w.of(id).path.empty());
  EXPECT_EQ(w.of(id).target_point, (Vec3{1, 0, 20}));
}

TEST(NavAgents, AReachableGoalEndsArrivedWithOneEventAndNoTarget) {
  NavWorld w;
  const EntityId id = w.agent({1, 0, 1}, with_target({6, 0, 1}));
  w.tick(240);
  EXPECT_EQ(w.of(id).state, NavState::Arrived);
  EXPECT_NEAR(w.pos(id).x, 6, 0.06);
  ASSERT_EQ(w.all_events.size(), 1u);
  EXPECT_EQ(w.all_events[0], (NavEvent{id, true}));
  json::Value obj = json::Value::object();
  nav_component_json(w.grid.agents, id, w.entities, obj);
  EXPECT_EQ(json::to_text(obj), R"({"nav":{"accel":12.0,"radius":0.4000000059604645,"speed":3.5,"turn":540.0}})");
}

TEST(NavAgents, AFailedSearchEndsUnreachableWithOneEvent) {
  NavWorld w;
  const EntityId id = w.agent({1, 0, 1}, with_target({1, 0, 200}));  // beyond the floor
  w.tick(10);
  EXPECT_EQ(w.of(id).state, NavState::Unreachable);
  ASSERT_EQ(w.all_events.size(), 1u);
  EXPECT_EQ(w.all_events[0], (NavEvent{id, false}));
}

TEST(NavAgents, AFollowerArrivesWithinItsDistanceAndWalksAgainBeyondHalfAMetreMore) {
  NavWorld w;
  const EntityId leader = w.thing({10, 0, 0}, "leader");
  NavField f;
  f.target = FollowDesc{"leader", 2};
  const EntityId id = w.agent({0, 0, 0}, f);
  w.tick(300);
  ASSERT_EQ(w.of(id).state, NavState::Arrived);
  const float d = std::fabs(w.pos(id).x - 10);
  EXPECT_LE(d, 2.0f);
  EXPECT_GT(d, 1.5f);
  EXPECT_EQ(w.all_events.size(), 1u);

  // 2.4 m away it stays put, beyond 2.5 m it sets off again.
  w.entities.get_mut(leader)->position.x = w.pos(id).x + 2.4f;
  w.tick();
  EXPECT_EQ(w.of(id).state, NavState::Arrived);
  w.entities.get_mut(leader)->position.x = w.pos(id).x + 2.6f;
  w.tick();
  EXPECT_EQ(w.of(id).state, NavState::Moving);

  // A leader that goes away leaves the follower idle.
  w.entities.swap_remove(leader);
  w.tick();
  EXPECT_EQ(w.of(id).state, NavState::Idle);
  EXPECT_EQ(w.of(id).target, NavTargetKind::None);
}

TEST(NavAgents, AgentsOnOneSpotArePushedAlongX) {
  AgentBuckets buckets;
  buckets.add({1, 3, 0, 3, 0.4f});
  buckets.add({2, 3, 0, 3, 0.4f});
  EXPECT_EQ(separation_push(buckets, 1, 3, 3, 0.4f), (Vec3{2, 0, 0}));
  EXPECT_EQ(separation_push(buckets, 2, 3, 3, 0.4f), (Vec3{2, 0, 0}));

  NavWorld w;
  const EntityId a = w.agent({3, 0, 3});
  const EntityId b = w.agent({3, 0, 3});
  w.tick();
  EXPECT_FLOAT_EQ(w.pos(a).x, 3 + 2 * 0.5f * kDt);
  EXPECT_EQ(w.pos(a), w.pos(b));
}

TEST(NavAgents, TurnsAreLimitedByTheTurnRate) {
  NavWorld w;
  NavField f = with_target({10, 0, 0});  // facing -z at first, the goal lies along +x
  f.turn = 90;
  const EntityId id = w.agent({0, 0, 0}, f);
  w.tick();
  const Quat q = w.entities.get(id)->rotation;
  const float yaw = 2 * std::atan2(q.y, q.w) * 180 / static_cast<float>(M_PI);
  EXPECT_NEAR(yaw, -1.5f, 1e-3);
}

TEST(NavAgents, HeightOffsetsClampAndStay) {
  struct Case {
    float y;
    float offset;
  };
  for (const Case c : {Case{0.3f, 0.3f}, Case{12, 10}, Case{-3, -2}}) {
    NavWorld w;
    NavSettings tall;  // a ground tolerance that reaches the floor from 12 m
    tall.agent_height = 30;
    tall.ceiling = 200;
    w.grid.set_settings(tall);
    const EntityId id = w.agent({1, c.y, 1}, with_target({8, 0, 1}));
    w.tick(30);
    EXPECT_TRUE(w.of(id).height_known);
    EXPECT_FLOAT_EQ(w.of(id).height_offset, c.offset);
    w.tick(200);
    EXPECT_NEAR(w.pos(id).y, c.offset, 1e-4) << c.y;
  }
}

// An agent whose centre is farther above the floor than a step reaches (a
// capsule 2 m tall standing on it) is placed as a path search places its
// start: on the nearest walkable surface within the snap radius, moved onto
// it when its own cell has none. With none in reach it fails with its event.
TEST(NavAgents, AnAgentIsPlacedWhereAPathSearchWouldStartIt) {
  struct Case {
    std::string name;
    Vec3 at;
    NavState state;
    Vec3 end;
  };
  const std::vector<Case> cases = {
      {"a capsule on the floor", {1, 1, 1}, NavState::Arrived, {8, 1, 1}},
      {"beside the floor's edge", {0.8f, 0, 1.2f}, NavState::Arrived, {8, 0, 1}},
      {"out of reach above it", {1, 5, 1}, NavState::Unreachable, {1, 5, 1}},
  };
  for (const Case& c : cases) {
    NavWorld w;
    w.probe.boxes = {floor_box(1, -60, 60, 60)};
    const EntityId id = w.agent(c.at, with_target({8, 0, 1}));
    w.tick(300);
    EXPECT_EQ(w.of(id).state, c.state) << c.name;
    ASSERT_EQ(w.all_events.size(), 1u) << c.name;
    EXPECT_EQ(w.all_events[0], (NavEvent{id, c.state == NavState::Arrived})) << c.name;
    EXPECT_NEAR(w.pos(id).x, c.end.x, 0.06) << c.name;
    EXPECT_NEAR(w.pos(id).y, c.end.y, 1e-4) << c.name;
    EXPECT_NEAR(w.pos(id).z, c.end.z, 0.06) << c.name;
  }
}

TEST(NavAgents, SteeringSlowsToStopAndSkipsCloseWaypoints) {
  NavAgent a;
  a.speed = 4;
  a.accel = 2;
  a.current_speed = 2.1f;
  a.path = {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}};
  a.waypoint = 1;
  // 1 m left: the stopping speed is 2 (the square root of 2 x 2 x 1).
  Steering s = steer_to_waypoint(a, 0, 0, 0, 0.1f);
  EXPECT_FLOAT_EQ(a.current_speed, 2.0f);
  EXPECT_EQ(s.direction, (Vec3{1, 0, 0}));
  EXPECT_FLOAT_EQ(s.step, 0.2f);
  ASSERT_EQ(a.remaining.size(), 3u);
  EXPECT_FLOAT_EQ(a.remaining[0], 1.0f);
  // A stop distance of 0.2 m or less takes nothing off.
  a.current_speed = 2.1f;
  steer_to_waypoint(a, 0, 0, 0.2f, 0.1f);
  EXPECT_FLOAT_EQ(a.current_speed, 2.0f);

  // A step never passes the waypoint.
  NavAgent c;
  c.speed = 4;
  c.accel = 1000;
  c.current_speed = 4;
  c.path = {{0, 0, 0}, {0.3f, 0, 0}};
  c.waypoint = 1;
  EXPECT_FLOAT_EQ(steer_to_waypoint(c, 0, 0, 0, 0.1f).step, 0.3f);

  // Waypoints closer than max(speed x dt / 2, 0.05) are passed over.
  NavAgent b;
  b.speed = 6;
  b.path = {{0, 0, 0}, {0.04f, 0, 0}, {0.049f, 0, 0}, {3, 0, 0}};
  b.waypoint = 1;
  steer_to_waypoint(b, 0, 0, 0, kDt);
  EXPECT_EQ(b.waypoint, 3u);
  b.waypoint = 4;
  EXPECT_TRUE(steer_to_waypoint(b, 0, 0, 0, kDt).arrived);
}

TEST(NavAgents, StalePathsFollowTheGoalAndTheChangeLog) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(-100, -100, 100, 100));
  NavGrid grid;
  NavAgent a;
  a.path = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  a.waypoint = 1;
  a.planned_goal = {2, 0, 0};
  a.plan_stamp = grid.change_stamp();
  EXPECT_FALSE(grid.path_is_stale(a, 3, 0));    // moved by exactly 1 m
  EXPECT_TRUE(grid.path_is_stale(a, 3.01f, 0));
  // A change far away leaves the path alone.
  grid.build_tile(probe, 10, 10);
  const Aabb far{{80, 0, 80}, {81, 1, 81}};
  grid.invalidate({&far, 1}, false);
  EXPECT_FALSE(grid.path_is_stale(a, 2, 0));
  // After 64 more changes its oldest unseen record is gone.
  for (int i = 0; i < 64; ++i) {
    grid.build_tile(probe, 10, 10);
    grid.invalidate({&far, 1}, false);
  }
  EXPECT_TRUE(grid.path_is_stale(a, 2, 0));
}

TEST(NavAgents, ACrowdPlansOneSearchPerTickStartingFromAnotherAgentEachTick) {
  NavWorld w;
  NavSettings s;
  s.plan_budget_ms = 0;  // one search fills the budget
  w.grid.set_settings(s);
  w.grid.build_now = true;
  for (int32_t tx = -1; tx <= 3; ++tx) {
    for (int32_t tz = -1; tz <= 3; ++tz) w.grid.ensure_tile(w.probe, tx, tz);
  }
  w.grid.build_now = false;
  std::vector<EntityId> ids;
  for (int i = 0; i < 300; ++i) {
    ids.push_back(w.agent({1.0f + (i % 20) * 1.0f, 0, 1.0f + (i / 20) * 1.0f}, with_target({10, 0, 25})));
  }
  std::set<EntityId> planned;
  for (int tick = 1; tick <= 3; ++tick) {
    w.tick();
    EXPECT_EQ(w.grid.plans_last_tick, 1u);
    for (EntityId id : ids) {
      if (!w.of(id).path.empty()) planned.insert(id);
    }
    // The agent at position `turn mod n` of the id order went first.
    EXPECT_TRUE(planned.contains(ids[static_cast<size_t>(w.grid.turn % ids.size())])) << tick;
    EXPECT_EQ(planned.size(), static_cast<size_t>(tick));
  }
  // The ones still waiting keep wanting a path.
  EXPECT_TRUE(w.of(ids[100]).needs_replan);
}

}  // namespace
}  // namespace hv::engine
