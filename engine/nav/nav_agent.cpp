#include "engine/nav/nav_agent.h"

#include <cmath>
#include <string>

#include "engine/desc/component_forms.h"
#include "engine/world/entity_build.h"
#include "engine/world/entity_table.h"
#include "json/text/numbers.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

Status range(std::string_view field, float v, float high) {
  if (std::isfinite(v) && v > 0 && v <= high) return {};
  return fail("nav." + std::string(field) + " must be more than 0 and at most " + json::format_plain(high));
}

BodyKind body_of(const EntityTable& entities, EntityId id) {
  const EntityRecord* record = entities.get(id);
  return record ? record->body : BodyKind::None;
}

// "moving" with a target, "idle" without; the path starts over.
void take_target(NavAgent& agent, NavTargetKind kind) {
  agent.target = kind;
  agent.path.clear();
  agent.remaining.clear();
  agent.waypoint = 0;
  agent.state = kind == NavTargetKind::None ? NavState::Idle : NavState::Moving;
}

// A given block: its values, the body rule and the followed name. An
// entity being spawned may follow itself by its own name.
Status check_given_nav_block(const NavField& field, BodyKind body, const EntityTable& entities,
                             const std::optional<std::string>& own_name) {
  if (Status s = validate_nav(field); !s) return s;
  if (Status s = check_nav_body(body); !s) return s;
  if (!field.target) return {};
  if (const auto* follow = std::get_if<FollowDesc>(&*field.target)) {
    const bool self = own_name && *own_name == follow->follow;
    if (!self && !entities.first_named(follow->follow)) {
      return fail("nav.target: no entity named " + quote(follow->follow));
    }
  }
  return {};
}

Status no_agent(std::string_view op) {
  return fail(std::string(op) + ": the entity has no nav field; add one to its description");
}

}  // namespace

std::string_view nav_state_name(NavState state) {
  switch (state) {
    case NavState::Idle: return "idle";
    case NavState::Moving: return "moving";
    case NavState::Arrived: return "arrived";
    case NavState::Unreachable: return "unreachable";
  }
  return "idle";
}

Status validate_nav(const NavField& nav) {
  if (Status s = range("speed", nav.speed, 200); !s) return s;
  if (Status s = range("accel", nav.accel, 10000); !s) return s;
  if (Status s = range("turn", nav.turn, 100000); !s) return s;
  if (!(std::isfinite(nav.radius) && nav.radius >= 0 && nav.radius <= 10)) return fail("nav.radius must be 0 to 10");
  if (nav.target) {
    if (const auto* point = std::get_if<std::array<float, 3>>(&*nav.target)) {
      for (float c : *point) {
        if (!std::isfinite(c)) return fail("nav.target must be finite numbers");
      }
    } else {
      const FollowDesc& follow = std::get<FollowDesc>(*nav.target);
      if (!(std::isfinite(follow.distance) && follow.distance >= 0)) {
        return fail("nav.target distance must be 0 or more");
      }
    }
  }
  return {};
}

Status check_nav_body(BodyKind body) {
  if (body == BodyKind::None || body == BodyKind::Kinematic) return {};
  return fail("nav: an agent moves its transform, so its body must be none or kinematic, not " +
              std::string(kBodyNames[static_cast<size_t>(body)]));
}

Status parse_nav_component(NavAgents& agents, EntityId id, const std::optional<NavField>& field,
                           const EntityTable& entities) {
  if (!field) return {};
  if (Status s = validate_nav(*field); !s) return s;
  if (Status s = check_nav_body(body_of(entities, id)); !s) return s;

  NavTargetKind kind = NavTargetKind::None;
  Vec3 point;
  EntityId followed = 0;
  float distance = 0;
  if (field->target) {
    if (const auto* p = std::get_if<std::array<float, 3>>(&*field->target)) {
      kind = NavTargetKind::Point;
      point = {(*p)[0], (*p)[1], (*p)[2]};
    } else {
      const FollowDesc& follow = std::get<FollowDesc>(*field->target);
      std::optional<EntityId> found = entities.first_named(follow.follow);
      if (!found) return fail("nav.target: no entity named " + quote(follow.follow));
      kind = NavTargetKind::Follow;
      followed = *found;
      distance = follow.distance;
    }
  }

  NavAgent agent;
  bool had_target = false;
  if (auto it = agents.find(id); it != agents.end()) {
    agent = std::move(it->second);
    had_target = agent.target != NavTargetKind::None;
    agents.erase(it);
  }
  agent.speed = field->speed;
  agent.accel = field->accel;
  agent.radius = field->radius;
  agent.turn = field->turn;
  // A block without a target leaves a walking agent on its way.
  if (field->target || !had_target) {
    take_target(agent, kind);
    agent.target_point = point;
    agent.followed = followed;
    agent.follow_distance = distance;
  }
  agents.emplace(id, std::move(agent));
  return {};
}

Status check_nav_change(const NavAgents& agents, EntityId id, const std::optional<NavField>& field, BodyKind body,
                        const EntityTable& entities) {
  if (field) return check_given_nav_block(*field, body, entities, std::nullopt);
  // Without a block the agent's current values meet the new body.
  const auto it = agents.find(id);
  if (it == agents.end()) return {};
  NavField current;
  current.speed = it->second.speed;
  current.accel = it->second.accel;
  current.radius = it->second.radius;
  current.turn = it->second.turn;
  if (Status s = validate_nav(current); !s) return s;
  return check_nav_body(body);
}

Status check_nav_component(const NavAgents& agents, const EntityTable& entities, const std::optional<NavField>& field,
                           const ComponentTarget& target) {
  const BodyKind body = target.record ? target.record->body : BodyKind::None;
  if (target.existing) return check_nav_change(agents, *target.existing, field, body, entities);
  if (!field) return {};
  return check_given_nav_block(*field, body, entities, target.new_name);
}

std::optional<NavField> nav_agent_field(const NavAgents& agents, EntityId id, const EntityTable& entities) {
  const auto it = agents.find(id);
  if (it == agents.end()) return std::nullopt;
  const NavAgent& a = it->second;
  NavField field;
  field.speed = a.speed;
  field.accel = a.accel;
  field.radius = a.radius;
  field.turn = a.turn;
  if (a.target == NavTargetKind::Point) {
    field.target = std::array<float, 3>{a.target_point.x, a.target_point.y, a.target_point.z};
  } else if (a.target == NavTargetKind::Follow) {
    // A followed entity that has no name (or is gone) cannot be written.
    const std::string_view name = entities.name(a.followed);
    if (!name.empty()) field.target = FollowDesc{std::string(name), a.follow_distance};
  }
  return field;
}

void nav_component_json(const NavAgents& agents, EntityId id, const EntityTable& entities, json::Value& object) {
  if (!object.is_object()) return;
  if (std::optional<NavField> field = nav_agent_field(agents, id, entities)) {
    object.set("nav", nav_field_to_value(*field));
  }
}

Status nav_move_to(NavAgents& agents, EntityId id, Vec3 point) {
  if (!(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z))) {
    return fail("move_to: the position must be finite");
  }
  const auto it = agents.find(id);
  if (it == agents.end()) return no_agent("move_to");
  take_target(it->second, NavTargetKind::Point);
  it->second.target_point = point;
  return {};
}

Status nav_follow(NavAgents& agents, EntityId id, EntityId followed, float distance) {
  if (!(std::isfinite(distance) && distance >= 0)) return fail("follow: distance must be 0 or more");
  const auto it = agents.find(id);
  if (it == agents.end()) return no_agent("follow");
  take_target(it->second, NavTargetKind::Follow);
  it->second.followed = followed;
  it->second.follow_distance = distance;
  return {};
}

Status nav_stop_moving(NavAgents& agents, EntityId id) {
  const auto it = agents.find(id);
  if (it == agents.end()) return no_agent("stop_moving");
  take_target(it->second, NavTargetKind::None);
  it->second.current_speed = 0;
  return {};
}

std::optional<NavState> nav_agent_state(const NavAgents& agents, EntityId id) {
  const auto it = agents.find(id);
  if (it == agents.end()) return std::nullopt;
  return it->second.state;
}

}  // namespace hv::engine
