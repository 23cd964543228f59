#include "engine/commands/nav_ai_blocks.h"

#include "engine/core/engine.h"
#include "json/text/quote.h"

namespace hv::engine {

Status check_nav_block(const Engine& engine, const EntityDesc& desc, const ComponentTarget& target) {
  const BodyKind body = target.record ? target.record->body : BodyKind::None;
  if (target.existing) return check_nav_change(engine.nav.agents, *target.existing, desc.nav, body, engine.entities);
  if (!desc.nav) return {};
  if (Status s = validate_nav(*desc.nav); !s) return s;
  if (Status s = check_nav_body(body); !s) return s;
  if (desc.nav->target) {
    if (const auto* follow = std::get_if<FollowDesc>(&*desc.nav->target)) {
      // The entity being spawned may follow itself by its own name.
      const bool self = target.new_name && *target.new_name == follow->follow;
      if (!self && !engine.entities.first_named(follow->follow)) {
        return fail("nav.target: no entity named " + json::quote(follow->follow));
      }
    }
  }
  return {};
}

Status check_ai_block(const Engine& engine, const EntityDesc& desc, const ComponentTarget& target) {
  const bool has_nav = desc.nav || (target.existing && engine.nav.agents.contains(*target.existing));
  return check_ai_component(engine.ai, desc.ai, has_nav);
}

Status apply_nav_ai_blocks(Engine& engine, EntityId id, const EntityDesc& desc) {
  if (Status s = parse_nav_component(engine.nav.agents, id, desc.nav, engine.entities); !s) return s;
  return apply_ai_component(engine.ai, id, desc.ai, engine.entities);
}

void add_nav_ai_json(const Engine& engine, EntityId id, json::Value& entity) {
  nav_component_json(engine.nav.agents, id, engine.entities, entity);
  ai_component_json(engine.ai, id, engine.entities, entity);
}

bool has_nav_ai_json(const Engine& engine, EntityId id) {
  return engine.nav.agents.contains(id) || engine.ai.states.contains(id);
}

void capture_nav_ai_fields(const Engine& engine, EntityId id, EntityDesc& desc) {
  desc.nav = nav_agent_field(engine.nav.agents, id, engine.entities);
  if (std::optional<AiFull> ai = ai_state_field(engine.ai, id, engine.entities)) desc.ai = AiField{std::move(*ai)};
}

void clear_nav_ai(Engine& engine) {
  engine.nav.agents.clear();
  engine.ai.clear();
}

}  // namespace hv::engine
