#pragma once
// The `ai` row of the component registry: the entity's running AI. A
// definition that moves its entity needs navigation, which the entity has
// when its description gives a nav block or it already has an agent.

#include "engine/ai/ai_runtime.h"
#include "engine/desc/component_forms.h"
#include "engine/desc/component_row.h"
#include "engine/world/entity_table.h"

namespace hv::engine {

template <class World>
constexpr ComponentRow<World> ai_component_row() {
  return {
      .key = "ai",
      .stage = ComponentStage::Entity,
      .check = [](const World& w, const EntityDesc& d, const ComponentTarget& t) -> Status {
        const bool has_nav = d.nav || (t.existing && w.nav.agents.contains(*t.existing));
        return check_ai_component(w.ai, d.ai, has_nav);
      },
      .apply = [](World& w, EntityId id, const EntityDesc& d) -> Status {
        return apply_ai_component(w.ai, id, d.ai, w.entities);
      },
      .capture = [](const World& w, EntityId id, EntityDesc& d) {
        if (std::optional<AiFull> ai = ai_state_field(w.ai, id, w.entities)) d.ai = AiField{std::move(*ai)};
        else d.ai.reset();
      },
      .to_json = [](const World& w, EntityId id, json::Value& e) { ai_component_json(w.ai, id, w.entities, e); },
      .clear = [](World& w) { w.ai.clear(); },
  };
}

}  // namespace hv::engine
