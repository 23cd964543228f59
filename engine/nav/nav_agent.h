#pragma once
// A navigation agent: an entity with the `nav` component, which the
// navigation phase walks along paths towards a point or behind another
// entity. Here: the agent record, applying and checking the component, its
// JSON form, and the operations that give an agent a target or take it away.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/desc/component_row.h"
#include "engine/math/vec.h"
#include "engine/world/component_fields.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class EntityTable;

enum class NavState : uint8_t { Idle, Moving, Arrived, Unreachable };
enum class NavTargetKind : uint8_t { None, Point, Follow };

// "idle", "moving", "arrived", "unreachable".
std::string_view nav_state_name(NavState state);

struct NavAgent {
  std::vector<Vec3> path;
  std::vector<float> remaining;  // per path point: distance along the path to its end
  float speed = 3.5f, accel = 12.0f, radius = 0.4f, turn = 540.0f;
  bool height_known = false;
  float height_offset = 0;  // the entity's height above the floor while it walks
  NavTargetKind target = NavTargetKind::None;
  Vec3 target_point;
  float follow_distance = 0;
  EntityId followed = 0;
  uint64_t waypoint = 0;    // the path point headed for
  uint64_t plan_stamp = 0;  // the grid's change stamp when the path was planned
  Vec3 planned_goal;
  float current_speed = 0;
  bool partial = false;
  bool capped = false;
  bool needs_replan = false;
  NavState state = NavState::Idle;
};

using NavAgents = std::map<EntityId, NavAgent>;

// The ranges of a nav block, first failure first: speed, accel and turn
// above 0 and at most 200, 10000 and 100000; radius 0 to 10; a finite
// target point; a follow distance of 0 or more.
Status validate_nav(const NavField& nav);

// The body rule: agents move their transform themselves.
Status check_nav_body(BodyKind body);

// Applies an entity's nav block: checks it, then creates the agent or
// updates it. A block without a target keeps an agent's walk going.
Status parse_nav_component(NavAgents& agents, EntityId id, const std::optional<NavField>& field,
                           const EntityTable& entities);

// set's check before it changes anything: the new block (or the agent's
// current values) against the body the entity will have.
Status check_nav_change(const NavAgents& agents, EntityId id, const std::optional<NavField>& field,
                        BodyKind body, const EntityTable& entities);

// The nav block of a description on its way to an entity: for a new one
// its values, the body rule and the followed name (which may be its own);
// for an existing one check_nav_change.
Status check_nav_component(const NavAgents& agents, const EntityTable& entities, const std::optional<NavField>& field,
                           const ComponentTarget& target);

// The agent as a nav block: the point target, or the followed entity by its
// current name; no target once arrived or when the followed one has no name.
std::optional<NavField> nav_agent_field(const NavAgents& agents, EntityId id, const EntityTable& entities);
// Adds `nav` to an entity object when the entity has an agent.
void nav_component_json(const NavAgents& agents, EntityId id, const EntityTable& entities, json::Value& object);

Status nav_move_to(NavAgents& agents, EntityId id, Vec3 point);
Status nav_follow(NavAgents& agents, EntityId id, EntityId followed, float distance);
Status nav_stop_moving(NavAgents& agents, EntityId id);
std::optional<NavState> nav_agent_state(const NavAgents& agents, EntityId id);

}  // namespace hv::engine
