/*
 * Binds the generic component hooks to the navigation agent functions: each lambda picks
 * `w.nav.agents`, and the entity table where needed, out of the world and passes them on, so the
 * row itself holds no state.
 */
#pragma once
// The `nav` row of the component registry: the entity's navigation agent,
// kept by the navigation grid.

#include "engine/desc/component_forms.h"
#include "engine/desc/component_row.h"
#include "engine/nav/nav_agent.h"
#include "engine/world/entity_table.h"

namespace hv::engine {

// World is a template parameter, so its `nav.agents` and `entities` members need to exist only
// where the row is instantiated.
template <class World>
constexpr ComponentRow<World> nav_component_row() {
  return {
      .key = "nav",
      .stage = ComponentStage::Entity,
      .check = [](const World& w, const EntityDesc& d, const ComponentTarget& t) -> Status {
        return check_nav_component(w.nav.agents, w.entities, d.nav, t);
      },
      .apply = [](World& w, EntityId id, const EntityDesc& d) -> Status {
        return parse_nav_component(w.nav.agents, id, d.nav, w.entities);
      },
      .capture = [](const World& w, EntityId id, EntityDesc& d) {
        d.nav = nav_agent_field(w.nav.agents, id, w.entities);
      },
      .to_json = [](const World& w, EntityId id, json::Value& e) {
        nav_component_json(w.nav.agents, id, w.entities, e);
      },
      .clear = [](World& w) { w.nav.agents.clear(); },
  };
}

}  // namespace hv::engine
