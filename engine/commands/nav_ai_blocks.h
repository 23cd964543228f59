#pragma once
// The `nav` and `ai` blocks of an entity description on their way to an
// entity: their checks (nav at the third step, ai at the fifth), their
// appliers, their part of the entity's JSON and of a captured description,
// and emptying both stores.

#include "engine/commands/components.h"

namespace hv::engine {

// The nav block's values, the body rule and the followed name; for set,
// also an agent's own values against the entity's new body.
Status check_nav_block(const Engine& engine, const EntityDesc& desc, const ComponentTarget& target);
// The ai block against the loaded definitions; the entity has navigation
// when the description gives a nav block or (set) it already has an agent.
Status check_ai_block(const Engine& engine, const EntityDesc& desc, const ComponentTarget& target);
// The agent first, then the AI.
Status apply_nav_ai_blocks(Engine& engine, EntityId id, const EntityDesc& desc);

void add_nav_ai_json(const Engine& engine, EntityId id, json::Value& entity);
bool has_nav_ai_json(const Engine& engine, EntityId id);
void capture_nav_ai_fields(const Engine& engine, EntityId id, EntityDesc& desc);
void clear_nav_ai(Engine& engine);

}  // namespace hv::engine
